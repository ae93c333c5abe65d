// The plug-in's life: the device scan at construction, the parameter record
// the host reads, connecting a camera with its mode table and pixel size,
// and the filter-wheel slots.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "camera_plugin.h"

namespace {

using Life = CameraPlugIn;

// The choice list of a parameter record split into two parallel vectors, texts[i] paired with
// ids[i], so a test can compare all names and all ids each as one vector.
struct Choices {
    std::vector<std::string> texts;
    std::vector<int> ids;
};

// Copies the first count entries of list in their order; a count of 0 gives two empty vectors and
// reads nothing from list.
Choices choices(const ParameterChoice* list, int count)
{
    Choices c;
    for (int i = 0; i < count; ++i) {
        c.texts.emplace_back(list[i].text);
        c.ids.push_back(list[i].id);
    }
    return c;
}

struct Record {
    PlugInParameters p;
    Choices cameras, wheels;
};

// Asks the plug-in for its record through GetParameters, ignoring the three int16_t outputs, then
// copies the camera and wheel lists using the counts the record itself reports.
Record parameters(CCCDPlug* plugin)
{
    Record r{};
    int16_t a, b, c;
    plugin->GetParameters(&r.p, &a, &b, &c);
    r.cameras = choices(r.p.cameras, r.p.camera_count);
    r.wheels = choices(r.p.wheels, r.p.wheel_count);
    return r;
}

// The list index of a camera, by its display name.
int id_of(CCCDPlug* plugin, const std::string& name)
{
    Record r = parameters(plugin);
    for (size_t i = 0; i < r.cameras.texts.size(); ++i)
        if (r.cameras.texts[i] == name)
            return r.cameras.ids[i];
    // The test is marked failed but goes on; -1 is also the id of the lone "None" entry, which
    // OpenCamera refuses with PLUGIN_BAD_ARGUMENT.
    ADD_FAILURE() << name << " is not offered";
    return -1;
}

// What the library lists for a domain: the names before the ";".
std::vector<std::string> listed(zeb_domain domain)
{
    std::vector<std::string> names;
    char** list = nullptr;
    EXPECT_EQ(ZEBList(domain, &list), 0);
    // The loop stops at the first null entry, and takes nothing if list stays null.
    for (int i = 0; list && list[i]; ++i)
        names.push_back(std::string(list[i]).substr(0, std::string(list[i]).find(';')));
    // The names are copied into std::string before the list goes back to the library, so they
    // outlive it.
    ZEBFreeList(list);
    return names;
}

// The eight serial ports offered for wheels, whose ids are 0 to 7 in this order.
const std::vector<std::string> serial_wheels = {"COM1", "COM2", "COM3", "COM4",
                                                "COM5", "COM6", "COM7", "COM8"};

// zebcam0 has two mode names and no pixel field; zebpro1 gives its pixel size in metres, which the
// pixel-size test expects converted.
const char two_cameras[] = R"({"time_scale": 0, "usb": [
  {"name": "zebcam0", "product_id": 10, "release": "0x0220", "serial": "ZC10-0001",
   "camera": {"hwrev": "0x0201", "array": [120, 80], "visible": [4, 2, 100, 60],
              "modes": ["A", "B"]}},
  {"name": "zebpro1", "product_id": 2, "release": "0x0210", "serial": "ZP02-0002",
   "camera": {"array": [796, 520], "visible": [14, 4, 768, 512], "pixel": [0.000009, 0.000020]}}
]})";

TEST_F(Life, ConstructionListsUsbCamerasThenSerialWheelsWithoutProbing)
{
    Make(two_cameras);
    Record r = parameters(p);
    // In the library's order; both are there.
    const std::vector<std::string> usb = listed(ZEB_IFACE_USB | ZEB_TYPE_CAMERA);
    ASSERT_EQ(usb.size(), 2u);
    EXPECT_EQ(r.cameras.texts, usb);
    EXPECT_EQ(r.cameras.ids, (std::vector<int>{0, 1}));
    // Every serial port is offered, whether or not a wheel is there.
    EXPECT_EQ(r.wheels.texts, serial_wheels);
    EXPECT_EQ(r.wheels.ids, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7}));

    const std::vector<std::string> trace = Trace();
    auto at = std::find(trace.begin(), trace.end(), "[CCCDPlug::Scan] Enter");
    // At least seven lines from the Enter: the Enter itself, the four fixed lines checked next,
    // and one "Device:" line per camera.
    ASSERT_GE(trace.end() - at, 7);
    EXPECT_EQ(std::vector<std::string>(at + 1, at + 5),
              (std::vector<std::string>{"Scan complete", "DevCount: 0", "DevCount: 1",
                                        "Number of devices: 2"}));
    // rfind with position 0 returns 0 only when the line starts with the library's name followed
    // by ";".
    EXPECT_EQ((at + 5)->rfind("Device: " + usb[0] + ";", 0), 0u) << *(at + 5);
    EXPECT_EQ((at + 6)->rfind("Device: " + usb[1] + ";", 0), 0u) << *(at + 6);
}

TEST_F(Life, OnThe95FamilyTheParallelPortsAreTheThreeFixedNamesAfterTheUsbCameras)
{
    TestClock::platform = 1;
    SetPlugInSystem(&TestClock::system);
    Make(two_cameras);
    // The platform changes after construction, yet the record still holds the LPT entries: the
    // list is built once, by the scan at construction.
    TestClock::platform = 2;
    Record r = parameters(p);
    std::vector<std::string> expected = listed(ZEB_IFACE_USB | ZEB_TYPE_CAMERA);
    expected.insert(expected.end(), {"LPT1", "LPT2", "LPT3"});
    EXPECT_EQ(r.cameras.texts, expected);
    EXPECT_EQ(r.cameras.ids, (std::vector<int>{0, 1, 2, 3, 4}));
    // The device name is the part before the ";": what ZEBOpen is given.
    const std::vector<std::string> trace = Trace();
    EXPECT_NE(std::find(trace.begin(), trace.end(), "Device: 0x3BC;LPT3"), trace.end());
    // With two USB cameras first, id 2 is LPT1; no camera answers there, so the open fails, but
    // the log shows which address was passed.
    int id = 2;
    EXPECT_EQ(p->OpenCamera(0, &id), PLUGIN_DEVICE_ERROR);
    EXPECT_TRUE(log.contains("0x378")) << "ZEBOpen was not given the port's address";
}

TEST_F(Life, NoCameraGivesTheSingleChoiceNoneAndItsIdIsRefused)
{
    Make(R"({"usb": []})");
    Record r = parameters(p);
    EXPECT_EQ(r.cameras.texts, std::vector<std::string>{"None"});
    EXPECT_EQ(r.cameras.ids, std::vector<int>{-1});
    EXPECT_EQ(r.wheels.texts, serial_wheels) << "never None for the wheels";
    // With only the "None" entry, its own id -1 is refused along with 0 and the out-of-range 15
    // and 16.
    for (int id : {-1, 0, 15, 16}) {
        int choice = id;
        EXPECT_EQ(p->OpenCamera(0, &choice), PLUGIN_BAD_ARGUMENT) << id;
    }
}

TEST_F(Life, TwoModeNamesGiveFourEntriesAndTheListIsTheirNames)
{
    Make(two_cameras);
    char modes[256];
    p->GetReadoutModes(modes, sizeof modes);
    EXPECT_STREQ(modes, "Normal") << "before any camera";

    int id = id_of(p, "zebcam0");
    ASSERT_EQ(p->OpenCamera(0, &id), PLUGIN_OK);
    p->GetReadoutModes(modes, sizeof modes);
    // Each mode name gives two entries, the plain one and its "(RBI Flood)" twin, joined by
    // newlines: two names make four entries.
    EXPECT_STREQ(modes, "A\nA (RBI Flood)\nB\nB (RBI Flood)");
    EXPECT_TRUE(p->ModesRequested());
    EXPECT_EQ(p->ModeCount(), 4);
    // The first entry is selected on an empty store.
    EXPECT_EQ(p->CurrentMode(), 0);

    // Entries 1 and 3 are the flood twins of camera modes 0 and 1: choosing
    // 3 sets the camera to mode 1 and stores the plain name.
    EXPECT_EQ(p->SetCameraMode(3), 1);
    EXPECT_EQ(settings.read("CameraMode"), "B (RBI Flood)");
    // Its plain twin touches neither the camera nor the store.
    settings.write("CameraMode", "kept");
    // The log is cleared so that Requests sees only what SetCameraMode(2) sends; no request with
    // that prefix may appear.
    log.clear();
    EXPECT_EQ(p->SetCameraMode(2), 0);
    EXPECT_EQ(settings.read("CameraMode"), "kept");
    EXPECT_TRUE(Requests("00 0e").empty()) << "the camera's mode was set again";
}

TEST_F(Life, ACameraWithoutModesHasTheSingleEntryDefault)
{
    Make(camera_json(0, 4, 2, 100, 60, R"(, "modes": [])"));
    int id = 0;
    ASSERT_EQ(p->OpenCamera(0, &id), PLUGIN_OK);
    char modes[64];
    p->GetReadoutModes(modes, sizeof modes);
    // An empty "modes" array still leaves the host one entry to choose.
    EXPECT_STREQ(modes, "Default");
}

TEST_F(Life, PixelSizesInMetresAreStoredInMicrometres)
{
    Make(two_cameras);
    double w = 0, h = 0;
    // Before any camera is open, the call returns 1 and reports 9.0 micrometres.
    EXPECT_EQ(p->GetPixelSize(&w, &h, 0), 1);
    EXPECT_EQ(w, 9.0) << "before any camera";

    int id = id_of(p, "zebpro1");  // reports 0.000009 x 0.000020
    ASSERT_EQ(p->OpenCamera(0, &id), PLUGIN_OK);
    p->GetPixelSize(&w, &h, 0);
    // 0.000009 m times 1e6 is 9 and 0.000020 m is 20; the tolerance absorbs the rounding of the
    // double product.
    EXPECT_NEAR(w, 9.0, 1e-6);
    EXPECT_NEAR(h, 20.0, 1e-6);

    id = id_of(p, "zebcam0");  // reports 9 x 9 (micrometres)
    // Opening zebcam0 while zebpro1 is open replaces the pixel size with the new camera's.
    ASSERT_EQ(p->OpenCamera(0, &id), PLUGIN_OK);
    p->GetPixelSize(&w, &h, 0);
    EXPECT_EQ(w, 9.0);
    EXPECT_EQ(h, 9.0);
}

TEST_F(Life, OpeningTheSameCameraTwiceClosesAndReopensIt)
{
    Make(two_cameras);
    int id = id_of(p, "zebcam0");
    ASSERT_EQ(p->OpenCamera(0, &id), PLUGIN_OK);
    ClearTrace();
    ASSERT_EQ(p->OpenCamera(0, &id), PLUGIN_OK);
    const std::vector<std::string> trace = Trace();
    EXPECT_NE(std::find(trace.begin(), trace.end(), "[CCCDPlug::CloseCamera] Enter"), trace.end());
    int w = 0, h = 0, x = 0, y = 0;
    int16_t o[5];
    p->GetCameraStats(&w, &h, &x, &y, &o[0], &o[1], &o[2], &o[3], &o[4]);
    // 100 x 60 is the visible area from the JSON, not the 120 x 80 array.
    EXPECT_EQ(w, 100);
    EXPECT_EQ(h, 60);
    p->CloseCamera();
    // One open handle at most: after the close nothing answers.
    EXPECT_EQ(p->SetTemperature(1, 0, 0.0), 0);
}

TEST_F(Life, SetCameraModeWithTheCurrentIndexOnlyLogs)
{
    Make(two_cameras);
    int id = id_of(p, "zebcam0");
    ASSERT_EQ(p->OpenCamera(0, &id), PLUGIN_OK);
    ClearTrace();
    log.clear();
    // Entry 0 is already current, so the call returns 0, logs the comparison 0/0 and sends no
    // request to the camera.
    EXPECT_EQ(p->SetCameraMode(p->CurrentMode()), 0);
    EXPECT_EQ(Trace(), (std::vector<std::string>{"[CCCDPlug::SetCameraMode] Enter",
                                                 "Current/Desired mode: 0/0",
                                                 "[CCCDPlug::SetCameraMode] Exit"}));
    EXPECT_TRUE(Requests().empty());
}

TEST_F(Life, TheSavedModeIsSelectedAtOpen)
{
    Make(two_cameras);
    // In the table A, A (RBI Flood), B, B (RBI Flood), the saved name matches entry 3.
    settings.write("CameraMode", "B (RBI Flood)");
    int id = id_of(p, "zebcam0");
    ASSERT_EQ(p->OpenCamera(0, &id), PLUGIN_OK);
    EXPECT_EQ(p->CurrentMode(), 3);
    // Opening again selects it afresh from the new table.
    ASSERT_EQ(p->OpenCamera(0, &id), PLUGIN_OK);
    EXPECT_EQ(p->CurrentMode(), 3);
}

}  // namespace
