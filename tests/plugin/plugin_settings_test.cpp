// The plug-in's settings: text values in the user's key, and what
// LoadSettings makes of them.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "plugin_support.h"

namespace {

// Each test gets a fresh UserSettings, so the plug-in's key is empty when the test starts and is
// removed when it ends.
class Settings : public ::testing::Test {
protected:
    UserSettings settings;
};

TEST_F(Settings, IntegersAreTheSignedDecimalNumberAtTheStartOfTheText)
{
    // Each case pairs stored text with what GetRegistryInt returns. "12abc" stops at the first
    // non-digit, " 42" skips the leading space and "+7" accepts the sign. "0x10" gives 0 because
    // only decimal digits count, so the 'x' ends the number after its 0.
    struct Case {
        const char* stored;
        int read;
    } cases[] = {
        {"12abc", 12}, {"abc", 0}, {"-5", -5}, {" 42", 42}, {"+7", 7}, {"", 0}, {"0x10", 0},
    };
    // A name that is present but holds no number, such as "abc" or "", reads as 0 rather than the
    // default 99.
    for (const Case& c : cases) {
        settings.write("RBIFlushes", c.stored);
        EXPECT_EQ(CCCDPlug::GetRegistryInt("RBIFlushes", 99), c.read) << '"' << c.stored << '"';
    }
    // Only a name absent from the key yields the default.
    EXPECT_EQ(CCCDPlug::GetRegistryInt("Missing", -17), -17);
}

TEST_F(Settings, TextOfMoreThan255BytesReadsAsTheDefault)
{
    // 255 bytes is the longest text returned as stored. One more byte makes the whole value read
    // as the default, not a truncated copy.
    settings.write("Debug Path", std::string(255, 'p'));
    EXPECT_EQ(CCCDPlug::GetRegistryString("Debug Path", "default"), std::string(255, 'p'));
    settings.write("Debug Path", std::string(256, 'p'));
    EXPECT_EQ(CCCDPlug::GetRegistryString("Debug Path", "default"), "default");
    EXPECT_EQ(CCCDPlug::GetRegistryString("Nothing", "NULL"), "NULL");
}

TEST_F(Settings, PutStoresTextAndDecimalIntegers)
{
    // Both Put calls report success as 1. The integer lands in the key as its decimal text, sign
    // included, and reads back unchanged.
    EXPECT_EQ(CCCDPlug::PutRegistryString("CameraMode", "High Gain"), 1);
    EXPECT_EQ(CCCDPlug::PutRegistryInt("RBIExposure", -250), 1);
    EXPECT_EQ(settings.read("CameraMode"), "High Gain");
    EXPECT_EQ(settings.read("RBIExposure"), "-250");
    EXPECT_EQ(CCCDPlug::GetRegistryInt("RBIExposure", 0), -250);
}

TEST_F(Settings, LoadSettingsFromAnEmptyStoreGivesTheDefaultsAndTheFirstMode)
{
    PlugIn plugin;
    // The modes are added before LoadSettings, which picks the current mode from this list. With
    // nothing stored, camera_mode holds "BadMode", which names no mode here, so index 0 is
    // current.
    plugin->AddMode("Normal", 0, 0);
    plugin->AddMode("Normal (RBI Flood)", 0, 1);
    plugin->LoadSettings();
    CCCDPlug::Settings s = plugin->CurrentSettings();
    EXPECT_EQ(s.rbi_exposure, 5000);
    EXPECT_EQ(s.rbi_flushes, 5);
    EXPECT_EQ(s.overscan_enable, 0);
    EXPECT_EQ(s.overscan_width, 0);
    EXPECT_EQ(s.overscan_height, 0);
    EXPECT_EQ(s.camera_mode, "BadMode");
    EXPECT_EQ(plugin->CurrentMode(), 0);
}

TEST_F(Settings, LoadSettingsHoldsValuesToTheirLimits)
{
    struct Case {
        const char *exposure, *flushes, *enable, *width, *height;
        // Exposure above 60000 is held at 60000 and below 0 at 0, and flushes are held to 0..16.
        // Non-numeric text reads as its leading digits or 0. Enable is cleared when width and
        // height both end up 0, negative sizes included.
        int want_exposure, want_flushes, want_enable, want_width, want_height;
    } cases[] = {
        {"70000", "40", "1", "10", "0", 60000, 16, 1, 10, 0},
        {"-5", "-1", "1", "0", "0", 0, 0, 0, 0, 0},            // enabled with no size: off
        {"60000", "16", "1", "-4", "-3", 60000, 16, 0, 0, 0},  // negative sizes are 0: off
        {"0", "0", "1", "0", "6", 0, 0, 1, 0, 6},
        {"12abc", "abc", "0", "8", "8", 12, 0, 0, 8, 8},
    };
    // One plug-in serves every case: each LoadSettings rereads all five values, so nothing carries
    // over from the previous case.
    PlugIn plugin;
    for (const Case& c : cases) {
        settings.write("RBIExposure", c.exposure);
        settings.write("RBIFlushes", c.flushes);
        settings.write("OverscanEnable", c.enable);
        settings.write("OverscanWidth", c.width);
        settings.write("OverscanHeight", c.height);
        plugin->LoadSettings();
        CCCDPlug::Settings s = plugin->CurrentSettings();
        SCOPED_TRACE(std::string(c.exposure) + " " + c.flushes + " " + c.enable + " " + c.width +
                     " " + c.height);
        EXPECT_EQ(s.rbi_exposure, c.want_exposure);
        EXPECT_EQ(s.rbi_flushes, c.want_flushes);
        EXPECT_EQ(s.overscan_enable, c.want_enable);
        EXPECT_EQ(s.overscan_width, c.want_width);
        EXPECT_EQ(s.overscan_height, c.want_height);
    }
}

TEST_F(Settings, LoadSettingsSelectsTheStoredModeByItsExactName)
{
    PlugIn plugin;
    for (const char* name : {"A", "A (RBI Flood)", "B", "B (RBI Flood)"})
        plugin->AddMode(name, name[0] - 'A', std::string(name).size() > 1);
    settings.write("CameraMode", "B (RBI Flood)");
    plugin->LoadSettings();
    EXPECT_EQ(plugin->CurrentMode(), 3);
    settings.write("CameraMode", "b");  // letter case counts: no entry, the first
    plugin->LoadSettings();
    EXPECT_EQ(plugin->CurrentMode(), 0);
}

#ifndef _WIN32
// The file is replaced whole (a new file renamed over it), never rewritten in
// place: a reader that opened it before the write still reads the old
// values, and no temporary file stays behind.
TEST_F(Settings, AWriteReplacesTheFileWhole)
{
    ASSERT_EQ(CCCDPlug::PutRegistryString("CameraMode", "old"), 1);
    const std::string folder = settings.directory() + "/corvane-instrumentation";
    // The stream is opened before the second write, so after the replacement it still refers to
    // the file holding "old".
    std::ifstream before(folder + "/ccdplugzeb.conf");
    ASSERT_TRUE(before);
    ASSERT_EQ(CCCDPlug::PutRegistryString("CameraMode", "new"), 1);
    std::string old_content((std::istreambuf_iterator<char>(before)), {});
    EXPECT_EQ(old_content, "cameramode=old\n");
    EXPECT_EQ(read_file(folder + "/ccdplugzeb.conf"), "cameramode=new\n");
    // Only regular files are counted; a leftover temporary file would make this 2.
    int files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        files += entry.is_regular_file();
    EXPECT_EQ(files, 1);
}
#endif

}  // namespace
