// The plug-in's trace lines: their form, the scopes' Enter and Exit lines,
// the 1023-character rule, appending, and CHECK_ZEB.
#include <gtest/gtest.h>
#include <libzeb.h>

#include <cstdio>
#include <regex>
#include <stdexcept>
#include <string>

#include "platform/platform.h"
#include "plugin/trace.h"
#include "plugin_support.h"

namespace {

// SetUp points tracing at trace.log in a new TempDir, so each test starts without that file.
// lines() rereads the whole file on each call.
class Trace : public ::testing::Test {
protected:
    void SetUp() override { StartTrace(path.c_str()); }
    std::vector<std::string> lines() const { return read_lines(path); }

    TempDir dir;
    const std::string path = dir.file("trace.log");
};

// "[%10.5f:%08x]" and the message: the seconds right-aligned in ten
// characters, the thread id in eight lower-case hexadecimal digits.
std::string message_of(const std::string& line, double* seconds, std::string* thread)
{
    // Group 1 is the seconds, group 2 the thread id and group 3 the message. The width of 10 is
    // checked separately because the pattern allows any number of spaces. For "[
    // 1.50000:00001a2b]DevCount: 2" this gives 1.5, "00001a2b" and "DevCount: 2".
    static const std::regex form(R"(^\[( *[0-9]+\.[0-9]{5}):([0-9a-f]{8})\](.*)$)");
    std::smatch m;
    if (!std::regex_match(line, m, form) || m[1].length() != 10)
        return "(malformed: " + line + ")";
    *seconds = std::stod(m[1]);
    *thread = m[2];
    return m[3];
}

std::string this_thread()
{
    char id[16];
    // Formatted the way the trace formats it, so the two strings compare directly.
    std::snprintf(id, sizeof id, "%08x", unsigned(zp::thread_id()));
    return id;
}

TEST_F(Trace, LinesCarryTimeAndThreadAndTheMessageAsWritten)
{
    {
        // A named scope adds "[name] Enter" when built and "[name] Exit" when destroyed, around
        // its Print lines.
        CFuncTrace trace("CCCDPlug::Scan");
        trace.Print("DevCount: %d", 2);
        trace.Print("Scan complete");
    }
    const std::vector<std::string> expected = {"[CCCDPlug::Scan] Enter", "DevCount: 2",
                                               "Scan complete", "[CCCDPlug::Scan] Exit"};
    std::vector<std::string> got = lines();
    ASSERT_EQ(got.size(), expected.size());
    double previous = 0;
    for (size_t i = 0; i < got.size(); ++i) {
        double seconds = -1;
        std::string thread;
        EXPECT_EQ(message_of(got[i], &seconds, &thread), expected[i]);
        EXPECT_EQ(thread, this_thread());
        EXPECT_GE(seconds, previous) << "times never go back";
        previous = seconds;
    }
}

TEST_F(Trace, AnUnnamedScopeWritesOnlyItsOwnLines)
{
    {
        // Without a name, the scope writes neither an Enter nor an Exit line.
        CFuncTrace trace;
        trace.Print("Exposure idle");
    }
    std::vector<std::string> got = lines();
    ASSERT_EQ(got.size(), 1u);
    double seconds;
    std::string thread;
    EXPECT_EQ(message_of(got[0], &seconds, &thread), "Exposure idle");
}

// This helper returns from inside the scope, and throws() leaves by an exception, so in both the
// Exit line has to come from the destructor.
int leaves_early(bool early)
{
    CFuncTrace trace("CCCDPlug::OpenCamera");
    if (early)
        return -3;
    trace.Print("not reached");
    return 0;
}

void throws()
{
    CFuncTrace trace("GrabFrameThread");
    throw std::runtime_error("out");
}

TEST_F(Trace, ExitIsWrittenOnEveryWayOut)
{
    EXPECT_EQ(leaves_early(true), -3);
    EXPECT_THROW(throws(), std::runtime_error);
    std::vector<std::string> messages;
    for (const std::string& line : lines()) {
        double seconds;
        std::string thread;
        messages.push_back(message_of(line, &seconds, &thread));
    }
    EXPECT_EQ(messages, (std::vector<std::string>{
                            "[CCCDPlug::OpenCamera] Enter", "[CCCDPlug::OpenCamera] Exit",
                            "[GrabFrameThread] Enter", "[GrabFrameThread] Exit"}));
}

TEST_F(Trace, MessagesOver1023CharactersAreDroppedNotCut)
{
    CFuncTrace trace;
    // Neither message is written at all; the file stays empty.
    trace.Print("%s", std::string(2000, 'a').c_str());
    trace.Print("%s", std::string(1024, 'b').c_str());
    EXPECT_TRUE(lines().empty());

    // 1023 characters pass; the line as a whole is then cut to 1023.
    trace.Print("%s", std::string(1023, 'c').c_str());
    // The 21-character prefix plus 1023 characters makes 1044. The cut keeps the prefix and 1002
    // 'c's and drops the newline.
    std::string content = read_file(path);
    EXPECT_EQ(content.size(), 1023u);
    EXPECT_EQ(content.find('\n'), std::string::npos);
    EXPECT_EQ(content.substr(content.size() - 10), std::string(10, 'c'));
}

TEST_F(Trace, AnExistingFileIsAppendedTo)
{
    // The earlier content survives, so "first" is got[1] and "second" is got[2].
    write_file(path, "earlier run\n");
    CFuncTrace trace;
    trace.Print("first");
    trace.Print("second");
    std::vector<std::string> got = lines();
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0], "earlier run");
    double seconds;
    std::string thread;
    EXPECT_EQ(message_of(got[2], &seconds, &thread), "second");
}

TEST_F(Trace, AnUnopenableFileLosesThatLineOnly)
{
    // The directory does not exist, so opening fails and only "lost" is missing. Switching back
    // makes "kept" land in the original file.
    StartTrace(dir.file("missing/trace.log").c_str());
    CFuncTrace trace;
    trace.Print("lost");
    StartTrace(path.c_str());
    trace.Print("kept");
    ASSERT_EQ(lines().size(), 1u);
}

TEST_F(Trace, CheckZebLogsAFailingCallWithItsSourceText)
{
    CFuncTrace trace("GrabFrameThread");
    int error = 0;
    // A handle of -1 is expected to be refused, which produces the failing call below.
    const zeb_handle dev = -1;
    char version[64];
    CHECK_ZEB(trace, error, ZEBGetLibVersion(version, sizeof version));
    EXPECT_EQ(error, 0);
    // The captured line is the one holding the CHECK_ZEB call, which the failure message must
    // name.
    const int line = __LINE__ + 1;
    CHECK_ZEB(trace, error, ZEBSetHBin(dev, 2));
    EXPECT_EQ(error, ZEB_ERR_INVALID);

    std::vector<std::string> got = lines();
    // got[0] is the scope's Enter line.
    ASSERT_EQ(got.size(), 2u) << "one line for the failure, none for the success";
    double seconds;
    std::string thread;
    EXPECT_EQ(message_of(got[1], &seconds, &thread),
              "ZEBSetHBin(dev, 2) failed in plugin_trace_test.cpp, line " + std::to_string(line));
}

}  // namespace
