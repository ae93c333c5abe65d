// What holds only in a fresh process: the trace switch and the time origin
// are process-wide and never reset, so CTest runs each of these groups in a
// process of its own (tests/plugin/CMakeLists.txt).
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "plugin/trace.h"
#include "plugin_support.h"

namespace {

const char kRestart[] =
    "Debugging will be enabled the next time you run Tarvex.\n"
    "You will need to restart Tarvex/CCD for this setting to take effect.\n"
    "Be sure to disable this feature when done.";

// "[%10.5f:%08x]": the seconds of a line.
double seconds_of(const std::string& line) { return std::stod(line.substr(1, 10)); }

// The plug-in's lines of the shared file (the library's log writes there too).
std::vector<std::string> trace_lines(const std::string& path)
{
    std::vector<std::string> lines;
    for (const std::string& line : read_lines(path))
        if (line.size() >= 21 && line[0] == '[' && line[20] == ']')
            lines.push_back(line);
    return lines;
}

TEST(FreshTraceOff, TracingStartsOnlyInTheNextPlugInObject)
{
    UserSettings settings;
    ScriptedUi ui;
    TempDir dir;
    const std::string path = dir.file("zeb.log");
    {
        PlugIn plugin;
        CFuncTrace trace("CCCDPlug::Test");
        trace.Print("%s", "nothing is formatted or written");
        EXPECT_FALSE(TraceEnabled());

        ui.script = [&](CAdvancedSettingsDialog& d, FakeControls& c) {
            c.checked[IDC_ENABLE_DEBUGGING] = true;
            c.text[IDC_DEBUG_PATH] = path;
            return d.Command(c, IDC_OK) == CAdvancedSettingsDialog::Outcome::ok;
        };
        plugin->ShowAdvancedFeatures(nullptr, 0, nullptr);
        EXPECT_EQ(ui.boxes, std::vector<std::string>{kRestart});
        EXPECT_FALSE(TraceEnabled());
        EXPECT_FALSE(std::filesystem::exists(path)) << "no file while debugging is off";
    }
    PlugIn next;
    EXPECT_TRUE(TraceEnabled());
    std::vector<std::string> lines = trace_lines(path);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0].substr(21), "[CCCDPlug::CCCDPlug] Enter");
}

TEST(FreshFirstLine, TimesCountFromThePlugInsCreation)
{
    UserSettings settings;
    TempDir dir;
    const std::string path = dir.file("zeb.log");
    settings.write("Debug", "1");
    settings.write("Debug Path", path);
    {
        PlugIn plugin;
        int width = 0, height = 0;
        plugin->GetArraySize(&width, &height);
        plugin->CloseCamera();
    }
    std::vector<std::string> lines = trace_lines(path);
    ASSERT_GE(lines.size(), 6u);
    EXPECT_EQ(lines[0].substr(21), "[CCCDPlug::CCCDPlug] Enter");
    EXPECT_LT(seconds_of(lines[0]), 0.5) << lines[0];
    for (size_t i = 1; i < lines.size(); ++i)
        EXPECT_GE(seconds_of(lines[i]), seconds_of(lines[i - 1])) << lines[i];
}

}  // namespace
