// Once the log has been pointed at the default path, it stays there for the
// life of the process; this program therefore runs on its own.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

#include "libzeb/base/debug_log.h"
#include "libzeb/include/libzeb.h"
#include "support/log_capture.h"
#include "support/temp_dir.h"

namespace {

TEST(DebugLatch, DefaultPathInAnyCaseFreezesTheLog)
{
    TempDir dir;
    const auto previous = std::filesystem::current_path();
    std::filesystem::current_path(dir.path());  // on Linux the name is a plain file here
    const char* latched = "c:\\ZebDbg.txt";
    std::remove(latched);

    ZEBLibAttach();
    LogCapture log;
    EXPECT_EQ(ZEBSetDebugLevel(latched, 7), 0);
    EXPECT_TRUE(log.has("INFO", "Changing debug level to 7."));

    log.clear();
    EXPECT_EQ(ZEBSetDebugLevel(nullptr, 0), 0);
    EXPECT_EQ(ZEBSetDebugLevel(dir.file("other.log").c_str(), 7), 0);
    EXPECT_TRUE(log.lines().empty()) << log.lines().front().raw;

    zeb_debug(ZEB_LOG_WARN, "still logged to the default file");
    const std::string content = read_file(latched);
    EXPECT_NE(content.find("still logged to the default file"), std::string::npos);
    EXPECT_EQ(content.find("Changing debug level to 0."), std::string::npos);
    EXPECT_EQ(content.find("Disabling debugging."), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(dir.file("other.log")));

    std::remove(latched);
    std::filesystem::current_path(previous);
}

}  // namespace
