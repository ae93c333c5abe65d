// Listing devices: by name per domain, by walking the USB devices, and the
// process-wide device list.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "libzeb/base/memory.h"
#include "libzeb/core/device_table.h"
#include "libzeb/core/drivers.h"
#include "libzeb/core/usb_discovery.h"
#include "libzeb/include/libzeb.h"
#include "sim/sim.h"
#include "support/library_session.h"
#include "support/simulated_devices.h"

namespace {

// Stand-in drivers: the model text is "model of <serial>".
int named_open(zeb_handle h)
{
    // The serial is read before the driver's open runs, so the model shows it; a device without
    // serial text gets "model of ?".
    zeb_device* d = zeb_devices[h];
    std::string model = std::string("model of ") + (d->serial ? d->serial : "?");
    d->model = zeb_mem_strdup(model.c_str());
    return 0;
}
const zeb_driver test_driver = {named_open, zeb_raw_close, zeb_raw_command};

class DeviceLists : public LibrarySession {
protected:
    void SetUp() override
    {
        LibrarySession::SetUp();
        for (auto type : {ZEB_TYPE_CAMERA, ZEB_TYPE_FILTERWHEEL, ZEB_TYPE_FOCUSER})
            zeb_set_driver_for_type(int32_t(type), &test_driver);
    }
    void TearDown() override
    {
        ZEBDeleteList();
        for (auto type : {ZEB_TYPE_CAMERA, ZEB_TYPE_FILTERWHEEL, ZEB_TYPE_FOCUSER})
            zeb_set_driver_for_type(int32_t(type), nullptr);
        // Listing opens devices only for a moment.
        for (auto* slot : zeb_devices)
            EXPECT_EQ(slot, nullptr);
        LibrarySession::TearDown();
    }
};

// Copies a null-terminated list of strings; a null list gives no entries.
std::vector<std::string> entries(char** list)
{
    std::vector<std::string> out;
    for (char** e = list; e && *e; ++e)
        out.emplace_back(*e);
    return out;
}

// Builds one simulated USB device as JSON. An empty name or serial leaves that key out, and extra
// is pasted in before the closing brace, so it must begin with a comma.
std::string usb(const std::string& name, int product, const std::string& serial,
                const std::string& extra = "")
{
    std::string d = R"({"product_id": )" + std::to_string(product);
    if (!name.empty())
        d += R"(, "name": ")" + name + "\"";
    if (!serial.empty())
        d += R"(, "serial": ")" + serial + "\"";
    return d + extra + "}";
}

// Joins the devices with commas under the "usb" key; an empty vector gives an empty bus.
std::string bus(const std::vector<std::string>& devices)
{
    std::string all;
    for (const auto& d : devices)
        all += (all.empty() ? "" : ",") + d;
    return R"({"usb": [)" + all + "]}";
}

TEST_F(DeviceLists, CamerasByNameTryEveryFamilyInOrder)
{
    SimulatedDevices devices(bus({usb("vunqcam-2", 10, "V2"), usb("zebcam1", 10, "C1"),
                                  usb("zebpro0", 2, "P0"), usb("zebfil0", 7, "F0")}));
    char** list = nullptr;
    ASSERT_EQ(ZEBList(0x0102, &list), 0);
    // Entries are "name;model" in the order the families are tried, not in bus order: zebpro0
    // comes before zebcam1 and vunqcam-2, and the wheel zebfil0 is left out of the camera domain.
    EXPECT_EQ(entries(list), (std::vector<std::string>{"zebpro0;model of P0", "zebcam1;model of C1",
                                                       "vunqcam-2;model of V2"}));
    EXPECT_EQ(ZEBFreeList(list), 0);
    EXPECT_TRUE(log.has("INFO", "List() domain 0102"));
    // Attempts are counted from the "Trying to open file <" log lines.
    int attempts = 0;
    for (const auto& m : log.messages("INFO"))
        attempts += m.rfind("Trying to open file <", 0) == 0;
    EXPECT_EQ(attempts, 80) << "five families, 0 to 15 each";
}

TEST_F(DeviceLists, WheelsAndFocusersHaveTheirOwnFamilies)
{
    SimulatedDevices devices(bus({usb("zebfil3", 7, "F3"), usb("zebfoc0", 6, "A0")}));
    char** list = nullptr;
    ASSERT_EQ(ZEBList(0x0202, &list), 0);
    EXPECT_EQ(entries(list), std::vector<std::string>{"zebfil3;model of F3"});
    ZEBFreeList(list);
    ASSERT_EQ(ZEBList(0x0302, &list), 0);
    EXPECT_EQ(entries(list), std::vector<std::string>{"zebfoc0;model of A0"});
    ZEBFreeList(list);
}

TEST_F(DeviceLists, NothingFoundMeansNoList)
{
    SimulatedDevices devices(bus({}));
    // A non-null start value shows that ZEBList writes null when nothing is found, in both the
    // name domain and the by-port domain.
    char** list = reinterpret_cast<char**>(1);
    EXPECT_EQ(ZEBList(0x0102, &list), 0);
    EXPECT_EQ(list, nullptr);
    EXPECT_EQ(ZEBList(0x8102, &list), 0);
    EXPECT_EQ(list, nullptr);
    EXPECT_EQ(ZEBFreeList(nullptr), 0);
}

TEST_F(DeviceLists, UnservedDomainsAreRefused)
{
    SimulatedDevices devices(bus({}));
    // Each of these domains is refused and leaves the list null.
    for (zeb_domain d : {0x8101u, 0x8203u, 0x0104u, 0x0F02u, 0x0201u, 0x0103u, 0x0002u}) {
        char** list = nullptr;
        EXPECT_EQ(ZEBList(d, &list), ZEB_ERR_INVALID) << std::hex << d;
        EXPECT_EQ(list, nullptr);
    }
}

TEST_F(DeviceLists, ByPortListsSerialNumbersOfCamerasOnly)
{
    // By port, the USB devices are walked. The camera with serial C-10 is listed by its serial and
    // the one without serial text by its path. The product-7 device is rejected, the "otherusb"
    // device is only logged, never opened, and the one under KWYCAMUSB is listed.
    SimulatedDevices devices(bus({usb("", 10, "C-10"), usb("", 7, "W-7"), usb("", 2, ""),
                                  usb("", 0x105, "C-105", R"(, "service": "otherusb")"),
                                  usb("", 0x10F, "C-10F", R"(, "service": "KWYCAMUSB")")}));
    char** list = nullptr;
    ASSERT_EQ(ZEBList(0x8102, &list), 0);
    const std::string path2 =
        "\\\\?\\usb#vid_c0ec&pid_0002#sim2#{A5DCBF10-6530-11D2-901F-00C04FB951ED}";
    EXPECT_EQ(entries(list), (std::vector<std::string>{"C-10;model of C-10", path2 + ";model of ?",
                                                       "C-10F;model of C-10F"}));
    ZEBFreeList(list);
    // "Searching by port." is logged at FAIL and is the only FAIL line.
    EXPECT_EQ(log.messages("FAIL"), std::vector<std::string>{"Searching by port."});
    EXPECT_TRUE(log.has("INFO", "Found USB PID: 0x0007"));
    EXPECT_TRUE(log.has("INFO", "Not the device we are looking for."));
    EXPECT_TRUE(log.has("INFO", "Adding C-10"));
    EXPECT_TRUE(log.contains("[otherusb]"));
    EXPECT_FALSE(log.has("INFO", "Found USB PID: 0x0105")) << "other services are not opened";
}

TEST_F(DeviceLists, AtMostSixteenEntries)
{
    std::vector<std::string> cams;
    // Of 17 cameras found by serial, only the first 16, S0 to S15, are listed.
    for (int i = 0; i < 17; ++i)
        cams.push_back(usb("", 10, "S" + std::to_string(i)));
    SimulatedDevices devices(bus(cams));
    char** list = nullptr;
    ASSERT_EQ(ZEBList(0x8102, &list), 0);
    auto found = entries(list);
    ASSERT_EQ(found.size(), 16u);
    EXPECT_EQ(found.back(), "S15;model of S15");
    ZEBFreeList(list);

    std::vector<std::string> named;
    for (int i = 0; i < 16; ++i)
        named.push_back(usb("zebpro" + std::to_string(i), 2, "P" + std::to_string(i)));
    // Sixteen zebpro devices fill the list before the zebcam family is tried, so zebcam0 is
    // dropped.
    named.push_back(usb("zebcam0", 10, "X"));
    SimulatedDevices more(bus(named));
    ASSERT_EQ(ZEBList(0x0102, &list), 0);
    found = entries(list);
    ASSERT_EQ(found.size(), 16u);
    EXPECT_EQ(found.back(), "zebpro15;model of P15");
    ZEBFreeList(list);
}

TEST_F(DeviceLists, SerialLookupFiltersByProductAndTakesTheFirst)
{
    SimulatedDevices devices(bus({usb("", 7, "SAME"), usb("", 2, "SAME"), usb("", 10, "SAME"),
                                  usb("", 10, "HIDDEN", R"(, "serial_index": 0)")}));
    char* path = nullptr;
    // In the camera domain the product-7 device is skipped, and the product-2 device, which comes
    // before the product-10 one on the bus, is taken. "same" matches "SAME" regardless of case.
    zeb_usb_find_by_serial(&path, "same", 0x0102);
    ASSERT_NE(path, nullptr);
    EXPECT_EQ(std::string(path),
              "\\\\?\\usb#vid_c0ec&pid_0002#SAME#{A5DCBF10-6530-11D2-901F-00C04FB951ED}");
    zeb_mem_free(path);
    // The wheel domain takes the product-7 device; the focuser domain matches none.
    zeb_usb_find_by_serial(&path, "same", 0x0202);
    ASSERT_NE(path, nullptr);
    EXPECT_NE(std::string(path).find("pid_0007"), std::string::npos);
    zeb_mem_free(path);
    zeb_usb_find_by_serial(&path, "same", 0x0302);
    EXPECT_EQ(path, nullptr);
    zeb_usb_find_by_serial(&path, "HIDDEN", 0x0102);
    EXPECT_EQ(path, nullptr) << "a device without serial-number index 3 has no serial text";
}

TEST_F(DeviceLists, CreateListSearchesEveryInterfaceInOrder)
{
    SimulatedDevices devices(bus({usb("zebcam0", 10, "C0"), usb("zebpro3", 2, "P3")}));
    // Domain 0x0100 searches the three interfaces in turn, and each entry keeps the domain it was
    // found in.
    ASSERT_EQ(ZEBCreateList(0x0100), 0);
    std::vector<std::string> searched;
    for (const auto& m : log.messages("INFO"))
        if (m.rfind("Searching for domain", 0) == 0)
            searched.push_back(m);
    EXPECT_EQ(searched, (std::vector<std::string>{"Searching for domain 0x0101.",
                                                  "Searching for domain 0x0102.",
                                                  "Searching for domain 0x0103."}));
    zeb_domain domain = 0;
    char file[32], model[32];
    // ListFirst starts the walk and ListNext moves on; zebpro3 comes before zebcam0, matching the
    // family order seen above.
    ASSERT_EQ(ZEBListFirst(&domain, file, sizeof file, model, sizeof model), 0);
    EXPECT_EQ(domain, 0x0102u);
    EXPECT_STREQ(file, "zebpro3");
    EXPECT_STREQ(model, "model of P3");
    ASSERT_EQ(ZEBListNext(&domain, file, sizeof file, model, sizeof model), 0);
    EXPECT_STREQ(file, "zebcam0");
    // Past the end the call returns ZEB_ERR_NO_MORE, sets domain to 0, and empties both strings.
    EXPECT_EQ(ZEBListNext(&domain, file, sizeof file, model, sizeof model), ZEB_ERR_NO_MORE);
    EXPECT_EQ(domain, 0u);
    EXPECT_STREQ(file, "");
    EXPECT_STREQ(model, "");
    // A walk starts again from the head.
    ASSERT_EQ(ZEBListFirst(&domain, file, 5, model, sizeof model), 0);
    EXPECT_STREQ(file, "zebp") << "cut to the buffer's length - 1";
}

TEST_F(DeviceLists, ByPortDomainIsKeptInTheList)
{
    // A serial containing semicolons is used as the entry's name.
    SimulatedDevices devices(bus({usb("", 10, "C;with;semicolons")}));
    ASSERT_EQ(ZEBCreateList(0x8102), 0);
    zeb_domain domain = 0;
    char file[32], model[64];
    ASSERT_EQ(ZEBListFirst(&domain, file, sizeof file, model, sizeof model), 0);
    EXPECT_EQ(domain, 0x8102u);
    EXPECT_STREQ(file, "C") << "only the first ';' splits";
    // The model gets everything after the first ';', including the rest of the serial.
    EXPECT_STREQ(model, "with;semicolons;model of C;with;semicolons");
}

TEST_F(DeviceLists, EmptyListAndDeletedList)
{
    SimulatedDevices devices(bus({usb("zebcam0", 10, "C0")}));
    // Before any list exists, ListFirst answers ZEB_ERR_NO_MORE and sets domain to 0.
    zeb_domain domain = 7;
    char file[8] = "x", model[8] = "y";
    EXPECT_EQ(ZEBListFirst(&domain, file, sizeof file, model, sizeof model), ZEB_ERR_NO_MORE);
    EXPECT_EQ(domain, 0u);
    ASSERT_EQ(ZEBCreateList(0x0102), 0);
    EXPECT_EQ(ZEBDeleteList(), 0);
    EXPECT_EQ(ZEBListFirst(&domain, file, sizeof file, model, sizeof model), ZEB_ERR_NO_MORE);
    // A list survives nothing of detach: after it, a new list starts cleanly.
    ASSERT_EQ(ZEBCreateList(0x0102), 0);
    // Detach and attach drop the list, and a list created afterwards walks normally.
    ZEBLibDetach();
    ZEBLibAttach();
    EXPECT_EQ(ZEBListFirst(&domain, file, sizeof file, model, sizeof model), ZEB_ERR_NO_MORE);
    ASSERT_EQ(ZEBCreateList(0x0102), 0);
    EXPECT_EQ(ZEBListFirst(&domain, file, sizeof file, model, sizeof model), 0);
}

}  // namespace
