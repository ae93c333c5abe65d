// The Advanced Features dialog's behaviour on controls kept in memory (each
// view runs the same), and what ShowAdvancedFeatures does with its OK.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "plugin_support.h"
#include "support/library_session.h"

namespace {

using Outcome = CAdvancedSettingsDialog::Outcome;

// The shutter calls the dialog makes, through its device-call seam.
std::vector<std::pair<zeb_handle, int32_t>> shutter_calls;
// Stands in for the device call, so the shutter tests need no camera and can check each handle and
// code in the order sent.
int32_t ZEBAPI record_shutter(zeb_handle h, int32_t code)
{
    shutter_calls.emplace_back(h, code);
    return -22;  // the result is not looked at
}

// Known values for every control, with camera left at the dialog's own default, which Initialise
// treats as no camera open. "high" is chosen so that only a case-blind prefix match finds "High
// Speed" at index 2.
CAdvancedSettingsDialog filled_dialog()
{
    CAdvancedSettingsDialog d;
    d.camera_modes = {"Normal", "Normal (RBI Flood)", "High Speed", "High Speed (RBI Flood)"};
    d.camera_mode = "high";
    d.trigger_mode = 2;
    d.rbi_exposure = 5000;
    d.rbi_flushes = 5;
    d.overscan_enable = 0;
    d.overscan_width = 12;
    d.overscan_height = 4;
    d.debug = 0;
    d.debug_path = "/tmp/zeb.log";
    d.control_shutter = record_shutter;
    // shutter_calls is shared by every test, so clearing it here keeps one test's calls out of the
    // next.
    shutter_calls.clear();
    return d;
}

TEST(AdvancedDialog, InitialisationFillsEveryControl)
{
    CAdvancedSettingsDialog d = filled_dialog();
    FakeControls c;
    d.Initialise(c);
    EXPECT_EQ(c.items[IDC_CAMERA_MODE], d.camera_modes);
    EXPECT_EQ(c.selection[IDC_CAMERA_MODE], 2) << "the first that begins with the name, any case";
    EXPECT_EQ(c.items[IDC_TRIGGERING],
              (std::vector<std::string>{"Normal", "Trigger Low to High", "Trigger High to Low"}));
    EXPECT_EQ(c.selection[IDC_TRIGGERING], 2);
    EXPECT_EQ(c.text[IDC_FLOOD_TIME], "5000");
    EXPECT_EQ(c.text[IDC_RBI_FLUSHES], "5");
    EXPECT_EQ(c.text[IDC_OVERSCAN_WIDTH], "12");
    EXPECT_EQ(c.text[IDC_OVERSCAN_HEIGHT], "4");
    EXPECT_FALSE(c.Checked(IDC_OVERSCAN_ENABLE));
    // overscan_enable 0 from filled_dialog leaves both size fields disabled from the start.
    EXPECT_FALSE(c.is_enabled(IDC_OVERSCAN_WIDTH));
    EXPECT_FALSE(c.is_enabled(IDC_OVERSCAN_HEIGHT));
    EXPECT_FALSE(c.Checked(IDC_ENABLE_DEBUGGING));
    EXPECT_EQ(c.text[IDC_DEBUG_PATH], "/tmp/zeb.log");
    EXPECT_FALSE(c.is_enabled(IDC_SHUTTER)) << "no camera open";
}

TEST(AdvancedDialog, CameraModeSelection)
{
    // "NULL" and "High Speed X" begin no mode and fall back to index 0; the empty name begins
    // every mode, so the first wins; "Normal (RBI" begins only index 1, and case is ignored for
    // index 3.
    struct Case {
        const char* name;
        int selected;
    } cases[] = {{"NULL", 0},
                 {"", 0},
                 {"Normal (RBI", 1},
                 {"HIGH SPEED (rbi flood)", 3},
                 {"High Speed X", 0}};
    for (const Case& k : cases) {
        CAdvancedSettingsDialog d = filled_dialog();
        d.camera_mode = k.name;
        FakeControls c;
        d.Initialise(c);
        EXPECT_EQ(c.selection[IDC_CAMERA_MODE], k.selected) << '"' << k.name << '"';
    }
}

TEST(AdvancedDialog, EnableTurnsTheOverscanSizeOnAndOff)
{
    CAdvancedSettingsDialog d = filled_dialog();
    FakeControls c;
    d.Initialise(c);
    // The handler reads the box's state, so the test sets it first, as a user's click would.
    c.checked[IDC_OVERSCAN_ENABLE] = true;
    EXPECT_EQ(click(d, c, IDC_OVERSCAN_ENABLE), Outcome::stay_open);
    EXPECT_TRUE(c.is_enabled(IDC_OVERSCAN_WIDTH));
    EXPECT_TRUE(c.is_enabled(IDC_OVERSCAN_HEIGHT));
    c.checked[IDC_OVERSCAN_ENABLE] = false;
    click(d, c, IDC_OVERSCAN_ENABLE);
    EXPECT_FALSE(c.is_enabled(IDC_OVERSCAN_WIDTH));
    EXPECT_FALSE(c.is_enabled(IDC_OVERSCAN_HEIGHT));
}

// Any handle set on the dialog enables the button; both calls carry that same handle, open then
// close.
TEST(AdvancedDialog, ShutterButtonOpensThenCloses)
{
    CAdvancedSettingsDialog d = filled_dialog();
    d.camera = 3;
    FakeControls c;
    d.Initialise(c);
    EXPECT_TRUE(c.is_enabled(IDC_SHUTTER));
    EXPECT_EQ(c.text[IDC_SHUTTER], "Open Shutter");
    click(d, c, IDC_SHUTTER);
    EXPECT_EQ(c.text[IDC_SHUTTER], "Close Shutter");
    EXPECT_EQ(d.shutter_state, 1);
    click(d, c, IDC_SHUTTER);
    EXPECT_EQ(c.text[IDC_SHUTTER], "Open Shutter");
    EXPECT_EQ(d.shutter_state, 0);
    EXPECT_EQ(shutter_calls, (std::vector<std::pair<zeb_handle, int32_t>>{{3, ZEB_SHUTTER_OPEN},
                                                                          {3, ZEB_SHUTTER_CLOSE}}));
}

TEST(AdvancedDialog, ShutterLabelFollowsAHeldShutter)
{
    CAdvancedSettingsDialog d = filled_dialog();
    d.camera = 0;
    // A state held from before Initialise sets the label, with no shutter call made.
    d.shutter_state = 1;
    FakeControls c;
    d.Initialise(c);
    EXPECT_EQ(c.text[IDC_SHUTTER], "Close Shutter");
}

TEST(AdvancedDialog, ShutterWithoutCameraOnlyDisablesTheButton)
{
    CAdvancedSettingsDialog d = filled_dialog();
    FakeControls c;
    d.Initialise(c);
    // Forced on, as though the button were clickable; the click then only turns it off, with no
    // call and no change of state.
    c.enabled[IDC_SHUTTER] = true;
    click(d, c, IDC_SHUTTER);
    EXPECT_FALSE(c.is_enabled(IDC_SHUTTER));
    EXPECT_TRUE(shutter_calls.empty());
    EXPECT_EQ(d.shutter_state, 0);
}

TEST(AdvancedDialog, BrowseAsksForALogFileToSaveAndTakesItsPath)
{
    CAdvancedSettingsDialog d = filled_dialog();
    FakeControls c;
    d.Initialise(c);
    click(d, c, IDC_BROWSE);  // cancelled: the path stays
    EXPECT_EQ(c.text[IDC_DEBUG_PATH], "/tmp/zeb.log");
    // Even the cancelled choice was asked with the .log extension and this filter.
    EXPECT_EQ(c.save_extension, ".log");
    EXPECT_EQ(c.save_filter, "ZEB Log Files (*.log)|*.log|All Files (*.*)|*.*||");
    c.save_choice = "/home/me/camera.log";
    click(d, c, IDC_BROWSE);
    EXPECT_EQ(c.text[IDC_DEBUG_PATH], "/home/me/camera.log");
}

TEST(AdvancedDialog, OkRefusesValuesOutOfRangeAndStaysOnTheField)
{
    // Flood time takes 0 to 60000, flushes 0 to 16, overscan sizes 0 to 8191; empty text, words,
    // or a number too large to parse get the plain "Enter an integer." message. Each case is one
    // refused OK on a fresh dialog.
    struct Case {
        int field;
        const char* text;
        const char* message;
    } cases[] = {
        {IDC_FLOOD_TIME, "60001", "Enter an integer between 0 and 60000."},
        {IDC_FLOOD_TIME, "-1", "Enter an integer between 0 and 60000."},
        {IDC_FLOOD_TIME, "5 s", "Enter an integer."},
        {IDC_RBI_FLUSHES, "17", "Enter an integer between 0 and 16."},
        {IDC_RBI_FLUSHES, "", "Enter an integer."},
        {IDC_OVERSCAN_WIDTH, "8192", "Enter an integer between 0 and 8191."},
        {IDC_OVERSCAN_HEIGHT, "abc", "Enter an integer."},
        {IDC_OVERSCAN_HEIGHT, "99999999999", "Enter an integer."},
    };
    for (const Case& k : cases) {
        CAdvancedSettingsDialog d = filled_dialog();
        FakeControls c;
        d.Initialise(c);
        c.text[k.field] = k.text;
        // Labels any failure with the case's text, since the loop shares one test.
        SCOPED_TRACE(k.text);
        EXPECT_EQ(click(d, c, IDC_OK), Outcome::stay_open);
        EXPECT_EQ(c.messages, std::vector<std::string>{k.message});
        EXPECT_EQ(c.focus, k.field);
        EXPECT_EQ(d.rbi_exposure, 5000) << "nothing taken from a refused OK";
    }
}

// Accepts the edges: spaces around " 60000 ", a signed "+0", and 8191 and 0 at the ends of the
// overscan range. The camera mode is stored as the chosen item's text, the trigger as its index.
TEST(AdvancedDialog, OkTakesEveryValue)
{
    CAdvancedSettingsDialog d = filled_dialog();
    FakeControls c;
    d.Initialise(c);
    c.selection[IDC_CAMERA_MODE] = 1;
    c.selection[IDC_TRIGGERING] = 1;
    c.text[IDC_FLOOD_TIME] = " 60000 ";
    c.text[IDC_RBI_FLUSHES] = "+0";
    c.checked[IDC_OVERSCAN_ENABLE] = true;
    c.text[IDC_OVERSCAN_WIDTH] = "8191";
    c.text[IDC_OVERSCAN_HEIGHT] = "0";
    c.checked[IDC_ENABLE_DEBUGGING] = true;
    c.text[IDC_DEBUG_PATH] = "C:\\logs\\zeb.log";
    EXPECT_EQ(click(d, c, IDC_OK), Outcome::ok);
    EXPECT_TRUE(c.messages.empty());
    EXPECT_EQ(d.camera_mode, "Normal (RBI Flood)");
    EXPECT_EQ(d.trigger_mode, 1);
    EXPECT_EQ(d.rbi_exposure, 60000);
    EXPECT_EQ(d.rbi_flushes, 0);
    EXPECT_EQ(d.overscan_enable, 1);
    EXPECT_EQ(d.overscan_width, 8191);
    EXPECT_EQ(d.overscan_height, 0);
    EXPECT_EQ(d.debug, 1);
    EXPECT_EQ(d.debug_path, "C:\\logs\\zeb.log");
    // After the OK the dialog still answers its other buttons: Cancel closes, and the debug box
    // leaves it open.
    EXPECT_EQ(click(d, c, IDC_CANCEL), Outcome::cancel);
    EXPECT_EQ(click(d, c, IDC_ENABLE_DEBUGGING), Outcome::stay_open);
}

// ---- ShowAdvancedFeatures (slot 27) -------------------------------------

class ShowAdvancedFeatures : public ::testing::Test {
protected:
    // Fresh per test: settings holds what the plug-in stores and reads, and ui runs each dialog
    // through its script, counting dialogs and recording message boxes.
    UserSettings settings;
    ScriptedUi ui;
};

// Expected once for every OK with debugging ticked, whether or not it was ticked before.
const char kRestart[] =
    "Debugging will be enabled the next time you run Tarvex.\n"
    "You will need to restart Tarvex/CCD for this setting to take effect.\n"
    "Be sure to disable this feature when done.";

TEST_F(ShowAdvancedFeatures, OkStoresEveryValueAndLoadsThem)
{
    // Stored values reach the dialog as they are, even a mode named in none of the plug-in's
    // modes, as "Fast" is.
    settings.write("CameraMode", "Fast");
    settings.write("Debug Path", "/var/log/zeb.log");
    PlugIn plugin;
    plugin->AddMode("Normal", 0, 0);
    plugin->AddMode("Normal (RBI Flood)", 0, 1);
    ui.script = [](CAdvancedSettingsDialog& d, FakeControls& c) {
        EXPECT_EQ(d.camera, -1);
        EXPECT_EQ(d.camera_mode, "Fast");
        EXPECT_EQ(d.debug_path, "/var/log/zeb.log");
        EXPECT_EQ(d.rbi_exposure, 5000);
        EXPECT_EQ(d.camera_modes, (std::vector<std::string>{"Normal", "Normal (RBI Flood)"}));
        EXPECT_FALSE(c.is_enabled(IDC_SHUTTER));
        c.selection[IDC_CAMERA_MODE] = 1;
        c.selection[IDC_TRIGGERING] = 2;
        c.text[IDC_FLOOD_TIME] = "60001";
        // The first OK is refused and the dialog stays open, so the second OK with valid values is
        // the one that counts.
        EXPECT_EQ(click(d, c, IDC_OK), Outcome::stay_open);
        c.text[IDC_FLOOD_TIME] = "2500";
        c.text[IDC_RBI_FLUSHES] = "3";
        c.checked[IDC_OVERSCAN_ENABLE] = true;
        c.text[IDC_OVERSCAN_WIDTH] = "10";
        c.text[IDC_OVERSCAN_HEIGHT] = "4";
        return click(d, c, IDC_OK) == Outcome::ok;
    };
    const HostText note{"host note\n"};
    plugin->ShowAdvancedFeatures(nullptr, 0, &note);

    // Every value is written as text, including those the script left alone.
    EXPECT_EQ(settings.read("RBIExposure"), "2500");
    EXPECT_EQ(settings.read("RBIFlushes"), "3");
    EXPECT_EQ(settings.read("OverscanEnable"), "1");
    EXPECT_EQ(settings.read("OverscanWidth"), "10");
    EXPECT_EQ(settings.read("OverscanHeight"), "4");
    EXPECT_EQ(settings.read("CameraMode"), "Normal (RBI Flood)");
    // Debugging was never ticked, so "0" is stored and the path read at start is written back
    // unchanged.
    EXPECT_EQ(settings.read("Debug"), "0");
    EXPECT_EQ(settings.read("Debug Path"), "/var/log/zeb.log");
    EXPECT_TRUE(ui.boxes.empty()) << "no restart message without debugging";

    // The stored values are taken into the plug-in's current settings at once, with the trigger
    // from the chosen index 2.
    CCCDPlug::Settings s = plugin->CurrentSettings();
    EXPECT_EQ(s.rbi_exposure, 2500);
    EXPECT_EQ(s.rbi_flushes, 3);
    EXPECT_EQ(s.overscan_enable, 1);
    EXPECT_EQ(s.trigger_mode, 2);
    EXPECT_EQ(plugin->CurrentMode(), 1) << "the stored mode is selected at once";
}

TEST_F(ShowAdvancedFeatures, CancelChangesNothing)
{
    PlugIn plugin;
    // The script's return stands for the dialog's result, so Cancel yields false.
    ui.script = [](CAdvancedSettingsDialog& d, FakeControls& c) {
        c.text[IDC_FLOOD_TIME] = "100";
        c.selection[IDC_TRIGGERING] = 1;
        return click(d, c, IDC_CANCEL) == Outcome::ok;
    };
    plugin->ShowAdvancedFeatures(nullptr, 0, nullptr);
    EXPECT_EQ(ui.dialogs, 1);
    // "(missing)" is what read gives for a key never written: Cancel stored nothing.
    EXPECT_EQ(settings.read("RBIExposure"), "(missing)");
    EXPECT_EQ(plugin->CurrentSettings().trigger_mode, 0);
}

TEST_F(ShowAdvancedFeatures, EveryOkWithDebuggingTickedShowsTheRestartMessage)
{
    PlugIn plugin;
    ui.script = [](CAdvancedSettingsDialog& d, FakeControls& c) {
        c.checked[IDC_ENABLE_DEBUGGING] = true;
        c.text[IDC_DEBUG_PATH] = "zeb.log";
        return click(d, c, IDC_OK) == Outcome::ok;
    };
    plugin->ShowAdvancedFeatures(nullptr, 0, nullptr);
    EXPECT_EQ(settings.read("Debug"), "1");
    EXPECT_EQ(settings.read("Debug Path"), "zeb.log");
    plugin->ShowAdvancedFeatures(nullptr, 0, nullptr);  // ticked already: said again
    EXPECT_EQ(ui.boxes, (std::vector<std::string>{kRestart, kRestart}));

    ui.script = [](CAdvancedSettingsDialog& d, FakeControls& c) {
        EXPECT_TRUE(c.Checked(IDC_ENABLE_DEBUGGING));
        c.checked[IDC_ENABLE_DEBUGGING] = false;
        return click(d, c, IDC_OK) == Outcome::ok;
    };
    // Unticking stores "0" and shows no message, so the count stays at two.
    plugin->ShowAdvancedFeatures(nullptr, 0, nullptr);
    EXPECT_EQ(settings.read("Debug"), "0");
    EXPECT_EQ(ui.boxes.size(), 2u);
}

// Making the plug-in alone checks the stored debug path; the inner scope ends the plug-in before
// the checks.
TEST_F(ShowAdvancedFeatures, AnInvalidDebugPathDisablesDebuggingWithAMessage)
{
    TempDir dir;
    settings.write("Debug", "1");
    settings.write("Debug Path", dir.file("no/such/folder/zeb.log"));
    {
        PlugIn plugin;
    }
    EXPECT_EQ(ui.boxes,
              std::vector<std::string>{"Debug Path Setting is invalid, debugging disabled."});
    // The missing folders are not created on the way.
    EXPECT_FALSE(std::filesystem::exists(dir.file("no")));
}

// The shutter through the library as it is today, on a simulated camera: the
// dialog sends the calls whatever they answer, and keeps its state.
class ShutterOnTheLibrary : public LibrarySession {
protected:
    // One USB camera, zebcam0, for the dialog to open its shutter on.
    void SetUp() override
    {
        LibrarySession::SetUp();
        simulate(R"({"usb": [{"name": "zebcam0", "product_id": 10, "release": "0x0120",
            "camera": {"array": [100, 80], "visible": [2, 2, 96, 76], "pixel": [9.0, 9.0]}}]})");
    }
};

TEST_F(ShutterOnTheLibrary, TheDialogCallsTheCameraAndKeepsItsState)
{
    zeb_handle camera = -1;
    ASSERT_EQ(ZEBOpen(&camera, "zebcam0", ZEB_IFACE_USB | ZEB_TYPE_CAMERA), 0);
    CAdvancedSettingsDialog d;
    d.camera = camera;
    FakeControls c;
    d.Initialise(c);
    click(d, c, IDC_SHUTTER);
    click(d, c, IDC_SHUTTER);
    // Two clicks bring the state back to 0 whatever the library answered.
    EXPECT_EQ(d.shutter_state, 0);
    EXPECT_EQ(c.text[IDC_SHUTTER], "Open Shutter");
    ZEBClose(camera);
}

}  // namespace
