/*
 * Tests the debug log: the word each level prints, and where lines go (the debugger channel seen
 * through the session's capture `log`, a file set with ZEBSetDebugLevel, or both). It also checks
 * what is written when a file is opened, appended to, switched or closed. The DebugLog fixture
 * gives each test a temporary directory and turns logging off in TearDown. file_lines and
 * file_messages read a log file back as raw lines and as parsed messages. The last test runs
 * without a session and checks that a line is made only when something takes it.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <regex>
#include <string>

#include "libzeb/base/debug_log.h"
#include "libzeb/base/memory.h"
#include "libzeb/include/libzeb.h"
#include "support/library_session.h"
#include "support/temp_dir.h"

namespace {

class DebugLog : public LibrarySession {
protected:
    void TearDown() override
    {
        // The debug file is closed in every TearDown, before the base session ends, so one test's
        // file never catches the next test's lines.
        ZEBSetDebugLevel(nullptr, 0);
        LibrarySession::TearDown();
    }
    TempDir dir;
};

// Splits the file at '\n', keeping the newline on each line, and keeps a final line that has no
// newline; an empty file gives no lines.
std::vector<std::string> file_lines(const std::string& path)
{
    std::vector<std::string> lines;
    std::string content = read_file(path), line;
    for (char c : content) {
        line += c;
        if (c == '\n') {
            lines.push_back(line);
            line.clear();
        }
    }
    if (!line.empty())
        lines.push_back(line);
    return lines;
}

// The message part of each line in a log file.
std::vector<std::string> file_messages(const std::string& path)
{
    std::vector<std::string> messages;
    for (const auto& raw : file_lines(path)) {
        LogLine line;
        // Every line must parse; a failure shows the raw line.
        EXPECT_TRUE(parse_log_line(raw, line)) << raw;
        messages.push_back(line.message);
    }
    return messages;
}

TEST_F(DebugLog, LevelChoosesTheLineWord)
{
    // Levels 1, 2 and 4 have their own words. Every other value, 0 and 100 included, prints "
    // ALL", padded to four characters like the others.
    struct Case {
        int level;
        const char* word;
    } cases[] = {{1, "INFO"}, {2, "WARN"}, {4, "FAIL"},   {3, " ALL"},
                 {5, " ALL"}, {7, " ALL"}, {100, " ALL"}, {0, " ALL"}};
    // Four characters before the point and three after, e.g. "   2.345".
    const std::regex stamp(R"(^[ 0-9]{3}[0-9]\.[0-9]{3}$)");
    for (const auto& c : cases) {
        log.clear();
        zeb_debug(c.level, "message %d", c.level);
        auto lines = log.lines();
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0].word, c.word) << "level " << c.level;
        EXPECT_EQ(lines[0].message, "message " + std::to_string(c.level));
        EXPECT_TRUE(std::regex_match(lines[0].stamp, stamp)) << lines[0].stamp;
        // The whole line is the word, the stamp in angle brackets, ": ", the message and a
        // newline.
        EXPECT_EQ(lines[0].raw, std::string(c.word) + "<" + lines[0].stamp + ">: message " +
                                    std::to_string(c.level) + "\n");
    }
}

TEST_F(DebugLog, WithoutAFileLinesGoOnlyToTheDebugger)
{
    zeb_debug(ZEB_LOG_WARN, "nowhere but the debugger");
    EXPECT_TRUE(log.has("WARN", "nowhere but the debugger"));
    // No file is set, so the temporary directory stays empty.
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

TEST_F(DebugLog, MovingFromOneFileToAnother)
{
    const std::string a = dir.file("a.log"), b = dir.file("b.log");
    EXPECT_EQ(ZEBSetDebugLevel(a.c_str(), 7), 0);
    zeb_debug(ZEB_LOG_INFO, "into A");
    EXPECT_EQ(ZEBSetDebugLevel(b.c_str(), 7), 0);

    // A holds its two header lines (a *** stamp line and the banner), the message, the level
    // change logged while A was still open, and the closing line written as the log moved to B.
    auto in_a = file_messages(a);
    ASSERT_EQ(in_a.size(), 5u);
    EXPECT_TRUE(
        std::regex_match(in_a[0], std::regex(R"(\*\*\* \d\d/\d\d/\d\d \d\d:\d\d:\d\d \*\*\*)")))
        << in_a[0];
    EXPECT_TRUE(std::regex_match(
        in_a[1], std::regex(R"(Software Development Library for Windows 1\.99 - Compiled )"
                            R"([A-Z][a-z]{2} [ 0-9][0-9] [0-9]{4} \d\d:\d\d:\d\d)")))
        << in_a[1];
    EXPECT_EQ(in_a[2], "into A");
    EXPECT_EQ(in_a[3], "Changing debug level to 7.");
    EXPECT_EQ(in_a[4], "Closing debug file.");

    auto in_b = file_messages(b);
    // So far B holds only its own header.
    ASSERT_EQ(in_b.size(), 2u);
    EXPECT_EQ(in_b[0].substr(0, 4), "*** ");
    EXPECT_EQ(in_b[1].substr(0, 46), "Software Development Library for Windows 1.99 ");

    // Turning logging off writes the change, disable and close lines into B. "after closing" then
    // reaches only the capture, and A is untouched.
    EXPECT_EQ(ZEBSetDebugLevel(nullptr, 0), 0);
    zeb_debug(ZEB_LOG_INFO, "after closing");
    in_b = file_messages(b);
    ASSERT_EQ(in_b.size(), 5u);
    EXPECT_EQ(in_b[2], "Changing debug level to 0.");
    EXPECT_EQ(in_b[3], "Disabling debugging.");
    EXPECT_EQ(in_b[4], "Closing debug file.");
    EXPECT_EQ(file_messages(a).size(), 5u);
    EXPECT_TRUE(log.has("INFO", "after closing"));
}

TEST_F(DebugLog, HeaderUsesLevelSevenAndTimeRestartsAtZero)
{
    // This line is logged before any file exists, so it does not appear in the file.
    zeb_debug(ZEB_LOG_INFO, "before");
    const std::string a = dir.file("a.log");
    ZEBSetDebugLevel(a.c_str(), 5);
    auto lines = file_lines(a);
    // At level 5 the new file holds just the two header lines, marked " ALL" as level 7 would be.
    // A stamp under 0.5 shows that the clock restarts when the file opens.
    ASSERT_EQ(lines.size(), 2u);
    LogLine header;
    ASSERT_TRUE(parse_log_line(lines[0], header));
    EXPECT_EQ(header.word, " ALL");
    EXPECT_LT(std::stod(header.stamp), 0.5);
}

TEST_F(DebugLog, ExistingFileIsAppendedTo)
{
    const std::string a = dir.file("a.log");
    write_file(a, "earlier content\n");
    ZEBSetDebugLevel(a.c_str(), 1);
    zeb_debug(ZEB_LOG_WARN, "appended");
    auto lines = file_lines(a);
    // The old content stays first, followed by the two header lines and then the warning.
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0], "earlier content\n");
    EXPECT_NE(lines[3].find("WARN<"), std::string::npos);
    EXPECT_NE(lines[3].find(">: appended\n"), std::string::npos);
}

TEST_F(DebugLog, OverlongMessageIsCutForTheDebuggerAndKeptOutOfTheFile)
{
    const std::string a = dir.file("a.log");
    ZEBSetDebugLevel(a.c_str(), 7);
    log.clear();
    const std::string big(2000, 'm');
    zeb_debug(ZEB_LOG_INFO, "%s", big.c_str());
    zeb_debug(ZEB_LOG_INFO, "short one");
    auto raw = log.lines();
    ASSERT_EQ(raw.size(), 2u);
    // The 2000 characters reach the debugger cut to 1023 and are left out of the file, which holds
    // only the header and "short one".
    EXPECT_EQ(raw[0].raw.size(), 1023u);
    EXPECT_EQ(raw[0].raw.substr(0, 5), "INFO<");
    auto in_file = file_messages(a);
    ASSERT_EQ(in_file.size(), 3u);
    EXPECT_EQ(in_file[2], "short one");
}

TEST_F(DebugLog, NoPathMeansDebuggerOnly)
{
    // A null path with a nonzero level still sends the level change and the banner to the
    // debugger, but it creates no file.
    EXPECT_EQ(ZEBSetDebugLevel(nullptr, 7), 0);
    EXPECT_TRUE(log.has("INFO", "Changing debug level to 7."));
    EXPECT_TRUE(log.contains("Software Development Library for Windows 1.99 - Compiled"));
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

TEST_F(DebugLog, UnwritableFileCostsOnlyTheFileCopy)
{
    const std::string missing = dir.file("no-such-dir/x.log");
    // The parent directory does not exist, so the file cannot be opened, yet lines still reach the
    // debugger.
    ZEBSetDebugLevel(missing.c_str(), 7);
    zeb_debug(ZEB_LOG_FAIL, "still visible");
    EXPECT_TRUE(log.has("FAIL", "still visible"));
    EXPECT_FALSE(std::filesystem::exists(missing));
}

TEST_F(DebugLog, DetachForgetsTheFile)
{
    const std::string a = dir.file("a.log");
    ZEBSetDebugLevel(a.c_str(), 7);
    // After detach the file holds only its header, later lines go only to the debugger, and no
    // allocation remains counted.
    ZEBLibDetach();
    zeb_debug(ZEB_LOG_INFO, "after detach");
    EXPECT_TRUE(log.has("INFO", "after detach"));
    EXPECT_EQ(file_messages(a).size(), 2u);
    EXPECT_EQ(zeb_mem_get_stats().count, 0u);
}

// Where nobody takes a line (no debugger channel on Linux unless asked
// for, no capture, no file) none is made; a file alone, or a capture alone,
// is enough to take every line as before.
TEST(DebugLogTakers, ALineIsMadeExactlyWhenSomethingTakesIt)
{
    // zeb_debug_swap_path returns the previous path, so nullptr here shows that no file is set at
    // the start.
    ASSERT_EQ(zeb_debug_swap_path(nullptr), nullptr);
#if !defined(_WIN32)
    // Off Windows, the debugger channel is on only when ZEB_DEBUG_OUTPUT is "stderr"; otherwise
    // nothing takes a line yet.
    const char* asked = std::getenv("ZEB_DEBUG_OUTPUT");
    if (!asked || std::string(asked) != "stderr") {
        EXPECT_FALSE(zeb_debug_wanted());
    }
#else
    EXPECT_TRUE(zeb_debug_wanted());
#endif
    TempDir dir;
    const std::string path = dir.file("only.log");
    // Setting the path directly writes no header, unlike ZEBSetDebugLevel, so the file ends up
    // with one line.
    zeb_debug_swap_path(path.c_str());
    EXPECT_TRUE(zeb_debug_wanted());
    zeb_debug(ZEB_LOG_WARN, "to the file %d", 1);
    zeb_debug_swap_path(nullptr);
    const std::vector<std::string> lines = file_lines(path);
    ASSERT_EQ(lines.size(), 1u);
    LogLine line;
    ASSERT_TRUE(parse_log_line(lines[0], line)) << lines[0];
    EXPECT_EQ(line.word, "WARN");
    EXPECT_EQ(line.message, "to the file 1");
    {
        // A capture alone makes lines wanted. Once the capture goes out of scope, the file has
        // gained nothing.
        LogCapture log;
        EXPECT_TRUE(zeb_debug_wanted());
        zeb_debug(ZEB_LOG_INFO, "to the capture");
        EXPECT_TRUE(log.has("INFO", "to the capture"));
    }
    EXPECT_EQ(file_lines(path).size(), 1u);
}

}  // namespace
