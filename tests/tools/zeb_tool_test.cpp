// The zeb command line, run as a user runs it.
#include <gtest/gtest.h>

#include <string>

#include "support/environment.h"
#include "support/process.h"
#include "support/temp_dir.h"

namespace {

class ZebTool : public ::testing::Test {
protected:
    void SetUp() override { set_environment("ZEB_SIM", "default"); }
    void TearDown() override { set_environment("ZEB_SIM", ""); }
    MachineSettings settings;  // none: product-2 cameras report their own areas
    TempDir dir;
};

TEST_F(ZebTool, ListShowsTheSimulatedDevices)
{
    RunResult r = run_program("zeb", {"list"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out,
              "DOMAIN  NAME      MODEL\n"
              "0x0101  ccdpar0   KAF-0260C0-2\n"
              "0x0102  zebpro0   ZP-1600\n"
              "0x0102  zebpro1   ZP-0400\n"
              "0x0102  zebcam0   ZC-3200\n"
              "0x0202  zebfil0   Filter Wheel (7 position)\n"
              "0x0202  zebfil1   ZFW-10 Filter Wheel\n"
              "0x0203  \\\\?\\COM1  ZFW-5 Filter Wheel\n"
              "0x0302  zebfoc0   ZFC-60 Focuser\n"
              "0x0303  \\\\?\\COM2  ZEB Focuser\n"
              "9 devices\n");
    EXPECT_EQ(r.err, "");
    r = run_program("zeb", {"list", "--domain", "parallel-camera"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out,
              "DOMAIN  NAME     MODEL\n"
              "0x0101  ccdpar0  KAF-0260C0-2\n"
              "1 device\n");
}

TEST_F(ZebTool, ListByPortNamesCamerasBySerialNumber)
{
    RunResult r = run_program("zeb", {"list", "--by-port"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out,
              "DOMAIN  NAME       MODEL\n"
              "0x8102  ZC10-0001  ZC-3200\n"
              "0x8102  ZP02-0001  ZP-1600\n"
              "0x8102  ZP02-0002  ZP-0400\n"
              "3 devices\n");
}

TEST_F(ZebTool, ListWithNothingAttached)
{
    write_file(dir.file("none.json"), R"({"usb": []})");
    set_environment("ZEB_SIM", dir.file("none.json"));
    RunResult r = run_program("zeb", {"list"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "No devices found.\n");
}

TEST_F(ZebTool, InfoShowsWhatACameraTellsAboutItself)
{
    RunResult r = run_program("zeb", {"info", "zebcam0"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out,
              "Device        zebcam0 (domain 0x0102)\n"
              "Opened        \\\\.\\zebcam0\n"
              "Model         ZC-3200\n"
              "Sensor        KAF-3200ME\n"
              "Serial        ZC10-0001\n"
              "Product id    10\n"
              "Serial number 1001\n"
              "Firmware      0x0220\n"
              "Hardware      0x0201\n"
              "Array         (0, 0)-(2267, 1510)  2267 x 1510 pixels\n"
              "Visible       (46, 34)-(2230, 1506)  2184 x 1472 pixels\n"
              "Pixel size    6.8 x 6.8 microns\n"
              "Capabilities  video, TDI, background flush, end exposure, software trigger, set "
              "point\n"
              "Camera modes  0: Normal, 1: Fast Readout, 2: Low Noise\n");
}

TEST_F(ZebTool, InfoShowsAParallelPortCamera)
{
    // A parallel port's name needs no domain.
    for (const auto& args : {std::vector<std::string>{"info", "ccdpar0"},
                             std::vector<std::string>{"info", "CCDPAR0", "--domain", "0x0101"}}) {
        RunResult r = run_program("zeb", args);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, "Device        " + args[1] +
                             " (domain 0x0101)\n"
                             "Opened        \\\\.\\" +
                             args[1] +
                             "\n"
                             "Model         KAF-0260C0-2\n"
                             "Serial        none\n"
                             "Product id    0\n"
                             "Serial number 3001\n"
                             "Firmware      0x0003\n"
                             "Hardware      0x0002\n"
                             "Array         (0, 0)-(534, 520)  534 x 520 pixels\n"
                             "Visible       (12, 4)-(524, 516)  512 x 512 pixels\n"
                             "Pixel size    20 x 20 microns\n"
                             "Capabilities  set point\n"
                             "Camera modes  0: Default Mode\n");
    }
    // Asked as a USB camera, it is not one.
    RunResult r = run_program("zeb", {"info", "ccdpar0", "--domain", "usb-camera"});
    EXPECT_NE(r.status, 0);
}

TEST_F(ZebTool, InfoFindsACameraBySerialNumber)
{
    RunResult r = run_program("zeb", {"info", "ZP02-0001"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("Model         ZP-1600\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("Visible       (14, 4)-(1550, 1028)  1536 x 1024 pixels\n"),
              std::string::npos);
    EXPECT_NE(r.out.find("Capabilities  none\n"), std::string::npos);
    EXPECT_NE(r.out.find("Camera modes  0: Default Mode\n"), std::string::npos);
    EXPECT_NE(r.out.find("Opened        \\\\?\\usb#vid_c0ec&pid_0002#ZP02-0001#{"),
              std::string::npos);
    EXPECT_EQ(r.out.find("Sensor"), std::string::npos) << "product 2 names itself only once";
}

// What the camera reports and what its firmware adds, in words.
TEST_F(ZebTool, InfoNamesTheCapabilities)
{
    struct Case {
        int product;
        const char* release;
        const char* reported;
        const char* line;
    } cases[] = {
        {10, "0x0100", "0", "Capabilities  set point\n"},
        {10, "0x0100", "0x00010000", "Capabilities  video, set point\n"},
        {10, "0x0110", "0", "Capabilities  TDI, background flush, set point\n"},
        {10, "0x0120", "0",
         "Capabilities  TDI, background flush, end exposure, software trigger, set point\n"},
        {10, "0x0100", "0xFF000000", "Capabilities  set point\n"},
        {2, "0x0210", "0x00010003", "Capabilities  set point\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.release) + " " + c.reported);
        const std::string camera =
            std::string(R"("camera": {"hwrev": "0x0201", "capabilities": ")") + c.reported +
            R"(", "array": [10, 10], "visible": [0, 0, 10, 10]})";
        write_file(dir.file("cam.json"), R"({"usb": [{"name": "zebcam0", "product_id": )" +
                                             std::to_string(c.product) + R"(, "release": ")" +
                                             c.release + "\", " + camera + "}]}");
        set_environment("ZEB_SIM", dir.file("cam.json"));
        RunResult r = run_program("zeb", {"info", "zebcam0"});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_NE(r.out.find(c.line), std::string::npos) << r.out;
    }
}

// The modes a camera names, numbered from 0; cameras without modes of their
// own have "Default Mode" only.
TEST_F(ZebTool, InfoListsTheCameraModes)
{
    struct Case {
        int product;
        const char* release;
        const char* camera;
        const char* line;
    } cases[] = {
        {2, "0x0210", "", "Camera modes  0: Default Mode\n"},
        {10, "0x0100", "", "Camera modes  0: Default Mode\n"},
        {10, "0x0150", "", "Camera modes  0: Normal, 1: Fast Readout, 2: Low Noise\n"},
        {10, "0x0150", R"(, "modes": ["Only"])", "Camera modes  0: Only\n"},
        {10, "0x0150", R"(, "modes": [])",
         "Camera modes  not reported: -22 (invalid argument, or not served by this device)\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.release) + c.camera);
        write_file(dir.file("cam.json"),
                   R"({"usb": [{"name": "zebcam0", "product_id": )" + std::to_string(c.product) +
                       R"(, "release": ")" + c.release +
                       R"(", "camera": {"hwrev": "0x0201", "array": [10, 10])" + c.camera + "}}]}");
        set_environment("ZEB_SIM", dir.file("cam.json"));
        RunResult r = run_program("zeb", {"info", "zebcam0"});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_NE(r.out.find(c.line), std::string::npos) << r.out;
    }
}

// A camera that stops answering part way through the list: what it named,
// then why the list ends there.
TEST_F(ZebTool, InfoSaysWhyTheModeListEnded)
{
    // The open reads three replies, the first mode name a fourth.
    write_file(dir.file("cam.json"), R"({"usb": [{"name": "zebcam0", "product_id": 10,
        "release": "0x0150", "camera": {"hwrev": "0x0201", "modes": ["A", "B"]},
        "faults": [{"on": "bulk_in", "after": 4, "count": 0, "mute": true}]}]})");
    set_environment("ZEB_SIM", dir.file("cam.json"));
    RunResult r = run_program("zeb", {"info", "zebcam0"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("Camera modes  0: A, then -5 ("), std::string::npos) << r.out;
}

// The capabilities come from the library, not from its log: a log file that
// cannot be written changes nothing.
TEST_F(ZebTool, InfoDoesNotDependOnTheLog)
{
    RunResult r = run_program("zeb", {"--log", dir.file("no/such/dir/zeb.log"), "info", "zebcam0"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find(
                  "Capabilities  video, TDI, background flush, end exposure, software trigger, set "
                  "point\n"),
              std::string::npos)
        << r.out;
}

TEST_F(ZebTool, FailuresSayWhatWentWrong)
{
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string err;
    } cases[] = {
        {{"info", "zebcam7"},
         1,
         "zeb: cannot open zebcam7 in domain 0x0102: -19 (no such device)\n"},
        {{"info", "zebcam0", "--domain", "0x0402"},
         1,
         "zeb: cannot open zebcam0 in domain 0x0402: -22 (invalid argument, or not served by this "
         "device)\n"},
        {{"info"}, 2, "zeb: which device? (see zeb info --help)\n"},
        {{"list", "--domain", "sideways"}, 2, ""},
        {{"frobnicate"}, 2, "zeb: no command frobnicate (see zeb --help)\n"},
        {{}, 2, ""},
    };
    for (const auto& c : cases) {
        RunResult r = run_program("zeb", c.args);
        EXPECT_EQ(r.status, c.status) << r.err;
        if (!c.err.empty()) {
            EXPECT_EQ(r.err, c.err);
        } else {
            EXPECT_NE(r.err, "");
        }
        EXPECT_EQ(r.out, "");
    }
}

// Without --domain, info looks for a device where its name says; every
// name zeb list prints opens.
TEST_F(ZebTool, InfoFindsEveryListedDevice)
{
    const struct {
        const char* name;
        const char* domain;
        const char* model;
    } cases[] = {
        {"zebfil0", "0x0202", "Filter Wheel (7 position)"},
        {"zebfoc0", "0x0302", "ZFC-60 Focuser"},
        {"\\\\?\\COM1", "0x0203", "ZFW-5 Filter Wheel"},
        {"\\\\?\\COM2", "0x0303", "ZEB Focuser"},
        {"COM2", "0x0303", "ZEB Focuser"},
        {"zebcam0", "0x0102", "ZC-3200"},
        {"ccdpar0", "0x0101", "KAF-0260C0-2"},
    };
    for (const auto& c : cases) {
        RunResult r = run_program("zeb", {"info", c.name});
        EXPECT_EQ(r.status, 0) << c.name << ": " << r.err;
        EXPECT_EQ(r.out.substr(0, r.out.find("Opened")),
                  std::string("Device        ") + c.name + " (domain " + c.domain + ")\n");
        EXPECT_NE(r.out.find(std::string("Model         ") + c.model + "\n"), std::string::npos)
            << r.out;
    }
}

// A device asked for as what it is not says what it is.
TEST_F(ZebTool, ADeviceOfAnotherKindSaysWhatItIs)
{
    const struct {
        std::vector<std::string> args;
        const char* err;
    } cases[] = {
        {{"wheel", "zebcam0"}, "zeb: zebcam0 is a camera, not a filter wheel\n"},
        {{"wheel", "COM2"}, "zeb: COM2 is a focuser, not a filter wheel\n"},
        {{"cool", "zebfoc0"}, "zeb: zebfoc0 is a focuser, not a camera\n"},
        {{"focus", "zebfoc9"}, "zeb: cannot open zebfoc9 in domain 0x0302: -19 (no such device)\n"},
    };
    for (const auto& c : cases) {
        RunResult r = run_program("zeb", c.args);
        EXPECT_EQ(r.status, 1) << c.args[1];
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(r.out, "");
    }
}

TEST_F(ZebTool, HelpAnswersForEveryCommand)
{
    struct Case {
        std::vector<std::string> args;
        std::string first_line;
    } cases[] = {
        {{"--help"}, "Usage: zeb [--log FILE] COMMAND [ARGUMENTS]"},
        {{"help"}, "Usage: zeb [--log FILE] COMMAND [ARGUMENTS]"},
        {{"list", "--help"}, "Usage: zeb list [--by-port] [--domain DOMAIN]"},
        {{"help", "info"}, "Usage: zeb info DEVICE [--domain DOMAIN]"},
        {{"info", "-h"}, "Usage: zeb info DEVICE [--domain DOMAIN]"},
    };
    for (const auto& c : cases) {
        RunResult r = run_program("zeb", c.args);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out.substr(0, r.out.find('\n')), c.first_line);
    }
    RunResult r = run_program("zeb", {"--help"});
    EXPECT_NE(r.out.find("ZEB_SIM=default"), std::string::npos);
    EXPECT_NE(r.out.find("130 when interrupted"), std::string::npos) << r.out;
}

TEST_F(ZebTool, LogOptionKeepsTheLibraryLog)
{
    const std::string log = dir.file("zeb.log");
    RunResult r = run_program("zeb", {"--log", log, "info", "zebcam0"});
    EXPECT_EQ(r.status, 0) << r.err;
    const std::string text = read_file(log);
    EXPECT_NE(text.find(">: Device has following capabilities:\n"), std::string::npos);
    EXPECT_NE(text.find(">: Closing device index: 0 \n"), std::string::npos);
    EXPECT_NE(r.out.find("Capabilities  video, TDI"), std::string::npos);
}

}  // namespace
