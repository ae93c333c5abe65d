// zeb-alpaca driven as Alpaca clients drive it: discovery, the management
// API, a camera exposing (its image in both encodings, pixel for pixel),
// cooling, a wheel and a focuser moving, every error number the server
// answers with, malformed requests, two clients at once, and devices that
// stop answering.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <set>
#include <thread>

#include "alpaca/alpaca_client.h"
#include "alpaca/alpaca_server.h"
#include "sim/sky/sky.h"
#include "support/environment.h"
#include "support/process.h"
#include "support/temp_dir.h"

namespace {

using namespace std::chrono_literals;
using nlohmann::json;

int error_of(const json& answer)
{
    return answer.is_object() ? answer.value("ErrorNumber", -1) : -2;
}

// The answer to one datagram sent to the discovery port, or "".
std::string discover(int port, const std::string& message)
{
    const int s = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(uint16_t(port));
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    sendto(s, message.data(), message.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
    pollfd p{s, POLLIN, 0};
    std::string reply;
    if (poll(&p, 1, 3000) == 1) {
        char buffer[256];
        const ssize_t got = recv(s, buffer, sizeof buffer, 0);
        if (got > 0)
            reply.assign(buffer, size_t(got));
    }
    close(s);
    return reply;
}

// A camera whose every pixel is known (the simulator's test pattern), on a
// clock a hundred times faster than real time.  The array is 640 x 480, its
// visible area (16, 8)-(616, 458): 600 x 450 pixels.
const char pattern_camera[] = R"({
  "time_scale": 0.01,
  "usb": [{
    "name": "zebcam0", "product_id": 10, "release": "0x0220", "serial": "ZC10-0077",
    "camera": {"hwrev": "0x0201", "name": "ZC-TEST", "sensor": "KAF-TEST",
               "array": [640, 480], "visible": [16, 8, 600, 450], "pixel": [9, 9],
               "capabilities": "0x00010003", "sky": {"pattern": "test"}}
  }]
})";

class AlpacaApi : public ::testing::Test {
protected:
    void start(const std::string& simulation, const std::vector<std::string>& args = {})
    {
        server_ = std::make_unique<AlpacaServer>(simulation, args);
        ASSERT_GT(server_->port(), 0) << server_->log();
        client_ = std::make_unique<AlpacaClient>(server_->port());
    }
    std::string described(const std::string& json)
    {
        write_file(dir_.file("devices.json"), json);
        return dir_.file("devices.json");
    }
    void TearDown() override
    {
        if (!server_)
            return;
        const std::string log = server_->log();
        // The client goes first, as clients do: a connection kept alive
        // would hold the server's stop for its keep-alive time (5 s).
        client_.reset();
        // It stops cleanly when asked (and, under the sanitizers, leaks
        // nothing and trips nothing).
        EXPECT_EQ(server_->stop(), 0) << log;
        if (HasFailure())
            std::cerr << "Server log:\n" << server_->log();
    }
    // Connects `path` ("camera/2") and waits for it, with Connect and
    // Connecting as Platform 7 clients do.
    void connect(const std::string& path)
    {
        client_->ok(path + "/connect");
        ASSERT_TRUE(eventually([&] { return client_->value(path + "/connecting") == false; }, 20s));
        ASSERT_EQ(client_->value(path + "/connected"), true) << server_->log();
    }
    // Exposes and waits for the image, as clients poll ImageReady.
    void expose(const std::string& camera, double seconds, bool light)
    {
        client_->ok(camera + "/startexposure",
                    {{"Duration", std::to_string(seconds)}, {"Light", light ? "true" : "false"}});
        ASSERT_TRUE(eventually([&] { return client_->value(camera + "/imageready") == true; }, 60s))
            << server_->log();
    }

    TempDir dir_;
    std::unique_ptr<AlpacaServer> server_;
    std::unique_ptr<AlpacaClient> client_;
};

TEST_F(AlpacaApi, ManagementAndDiscoveryTellWhatIsServed)
{
    ASSERT_NO_FATAL_FAILURE(start("default"));
    auto versions = client_->raw_get("/management/apiversions?ClientTransactionID=9");
    ASSERT_TRUE(versions);
    EXPECT_EQ(versions->get_header_value("Content-Type").rfind("application/json", 0), 0u);
    const json v = json::parse(versions->body);
    EXPECT_EQ(v["Value"], json::array({1}));
    EXPECT_EQ(v["ClientTransactionID"], 9);
    EXPECT_GT(v["ServerTransactionID"].get<unsigned>(), 0u);

    const json d = json::parse(client_->raw_get("/management/v1/description")->body)["Value"];
    EXPECT_EQ(d["ServerName"], "zeb-alpaca");
    EXPECT_EQ(d["Manufacturer"], "Corvane Instrumentation");

    const json devices =
        json::parse(client_->raw_get("/management/v1/configureddevices")->body)["Value"];
    std::map<std::string, std::set<int>> numbers;
    std::set<std::string> ids;
    for (const auto& e : devices) {
        numbers[e["DeviceType"]].insert(e["DeviceNumber"].get<int>());
        ids.insert(e["UniqueID"].get<std::string>());
    }
    // The default simulator: four cameras, three wheels, two focusers,
    // numbered from 0, each with its own id.
    EXPECT_EQ(numbers["Camera"], (std::set<int>{0, 1, 2, 3}));
    EXPECT_EQ(numbers["FilterWheel"], (std::set<int>{0, 1, 2}));
    EXPECT_EQ(numbers["Focuser"], (std::set<int>{0, 1}));
    EXPECT_EQ(ids.size(), devices.size());

    // Discovery: the port, to the datagram clients send; nothing to others.
    EXPECT_EQ(json::parse(discover(server_->discovery_port(), "alpacadiscovery1")),
              json({{"AlpacaPort", server_->port()}}));
    EXPECT_EQ(discover(server_->discovery_port(), "hello"), "");

    // The ids come from the devices themselves: the same at the next start.
    client_.reset();
    EXPECT_EQ(server_->stop(), 0) << server_->log();
    AlpacaServer again("default");
    ASSERT_GT(again.port(), 0) << again.log();
    AlpacaClient other(again.port());
    std::set<std::string> ids_again;
    const json listed = json::parse(other.raw_get("/management/v1/configureddevices")->body);
    for (const auto& e : listed["Value"])
        ids_again.insert(e["UniqueID"].get<std::string>());
    EXPECT_EQ(ids_again, ids);
    server_.reset();
}

TEST_F(AlpacaApi, AnExposureArrivesInBothEncodingsPixelForPixel)
{
    ASSERT_NO_FATAL_FAILURE(start(described(pattern_camera)));
    const std::string camera = "camera/0";
    ASSERT_NO_FATAL_FAILURE(connect(camera));
    EXPECT_EQ(client_->value(camera + "/cameraxsize"), 600);
    EXPECT_EQ(client_->value(camera + "/cameraysize"), 450);
    EXPECT_EQ(client_->value(camera + "/pixelsizex"), 9.0);
    EXPECT_EQ(client_->value(camera + "/sensorname"), "KAF-TEST");
    EXPECT_EQ(client_->value(camera + "/interfaceversion"), 4);
    EXPECT_EQ(client_->value(camera + "/camerastate"), 0);
    EXPECT_EQ(client_->value(camera + "/imageready"), false);
    const int max_bin = client_->value(camera + "/maxbinx").get<int>();
    EXPECT_GE(max_bin, 2);

    // A binned sub-frame: 2 x 3 binning, 101 x 53 binned pixels from
    // (10, 20) binned.
    client_->ok(camera + "/binx", {{"BinX", "2"}});
    client_->ok(camera + "/biny", {{"BinY", "3"}});
    client_->ok(camera + "/startx", {{"StartX", "10"}});
    client_->ok(camera + "/starty", {{"StartY", "20"}});
    client_->ok(camera + "/numx", {{"NumX", "101"}});
    client_->ok(camera + "/numy", {{"NumY", "53"}});
    // 200 simulated seconds: two real ones.
    client_->ok(camera + "/startexposure", {{"Duration", "200"}, {"Light", "true"}});
    const json state = client_->get(camera + "/camerastate");
    EXPECT_GE(state["Value"].get<int>(), 1) << "under way, not idle";
    EXPECT_TRUE(eventually([&] { return client_->value(camera + "/imageready") == true; }, 60s))
        << server_->log();
    EXPECT_EQ(client_->value(camera + "/camerastate"), 0);
    EXPECT_EQ(client_->value(camera + "/percentcompleted"), 100);
    EXPECT_EQ(client_->value(camera + "/lastexposureduration"), 200.0);
    EXPECT_TRUE(
        std::regex_match(client_->value(camera + "/lastexposurestarttime").get<std::string>(),
                         std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3})")));

    // What the sensor holds there: the visible area starts at (16, 8).
    auto truth = [](int x, int y) {
        return sim::test_pattern_value(16 + (10 + x) * 2, 8 + (20 + y) * 3, 2, 3);
    };
    // JSON: Value[x][y].
    auto r = client_->raw_get("/api/v1/camera/0/imagearray?ClientTransactionID=41");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->get_header_value("Content-Type").rfind("application/json", 0), 0u);
    const json j = json::parse(r->body);
    EXPECT_EQ(j["Type"], 2);
    EXPECT_EQ(j["Rank"], 2);
    EXPECT_EQ(j["ErrorNumber"], 0);
    EXPECT_EQ(j["ClientTransactionID"], 41);
    ASSERT_EQ(j["Value"].size(), 101u);
    size_t wrong = 0;
    for (int x = 0; x < 101; ++x) {
        ASSERT_EQ(j["Value"][size_t(x)].size(), 53u);
        for (int y = 0; y < 53; ++y)
            wrong += j["Value"][size_t(x)][size_t(y)].get<int>() != truth(x, y);
    }
    EXPECT_EQ(wrong, 0u) << "pixels differing from the sensor's";

    // ImageBytes: metadata, then 16-bit samples with y running fastest.
    auto b = client_->raw_get("/api/v1/camera/0/imagearray?ClientTransactionID=42",
                              {{"Accept", "application/imagebytes"}});
    ASSERT_TRUE(b);
    EXPECT_EQ(b->get_header_value("Content-Type"), "application/imagebytes");
    ASSERT_EQ(b->body.size(), 44u + 101u * 53u * 2u);
    int32_t m[11];
    std::memcpy(m, b->body.data(), sizeof m);
    EXPECT_EQ(m[0], 1);   // metadata version
    EXPECT_EQ(m[1], 0);   // error
    EXPECT_EQ(m[2], 42);  // client transaction
    EXPECT_GT(m[3], 0);
    EXPECT_EQ(m[4], 44);  // data start
    EXPECT_EQ(m[5], 2);   // the image's elements: Int32
    EXPECT_EQ(m[6], 8);   // sent as UInt16
    EXPECT_EQ(m[7], 2);   // rank
    EXPECT_EQ(m[8], 101);
    EXPECT_EQ(m[9], 53);
    EXPECT_EQ(m[10], 0);
    wrong = 0;
    for (int x = 0; x < 101; ++x)
        for (int y = 0; y < 53; ++y) {
            uint16_t v;
            std::memcpy(&v, b->body.data() + 44 + (size_t(x) * 53 + size_t(y)) * 2, 2);
            wrong += v != truth(x, y);
        }
    EXPECT_EQ(wrong, 0u) << "pixels differing from the sensor's";

    // The whole sensor, unbinned, as a dark frame; a bias frame takes 0 s.
    client_->ok(camera + "/binx", {{"BinX", "1"}});
    client_->ok(camera + "/biny", {{"BinY", "1"}});
    client_->ok(camera + "/startx", {{"StartX", "0"}});
    client_->ok(camera + "/starty", {{"StartY", "0"}});
    client_->ok(camera + "/numx", {{"NumX", "600"}});
    client_->ok(camera + "/numy", {{"NumY", "450"}});
    ASSERT_NO_FATAL_FAILURE(expose(camera, 0, false));
    b = client_->raw_get("/api/v1/camera/0/imagearray", {{"Accept", "application/imagebytes"}});
    ASSERT_EQ(b->body.size(), 44u + 600u * 450u * 2u);
    wrong = 0;
    for (int x = 0; x < 600; x += 7)
        for (int y = 0; y < 450; ++y) {
            uint16_t v;
            std::memcpy(&v, b->body.data() + 44 + (size_t(x) * 450 + size_t(y)) * 2, 2);
            wrong += v != sim::test_pattern_value(16 + x, 8 + y, 1, 1);
        }
    EXPECT_EQ(wrong, 0u);
}

TEST_F(AlpacaApi, AnAbortedExposureLeavesNoImageAndTheNextOneComes)
{
    ASSERT_NO_FATAL_FAILURE(start(described(pattern_camera)));
    ASSERT_NO_FATAL_FAILURE(connect("camera/0"));
    EXPECT_EQ(client_->value("camera/0/canabortexposure"), true);
    // 1000 simulated seconds: 10 real ones.
    client_->ok("camera/0/startexposure", {{"Duration", "1000"}, {"Light", "true"}});
    EXPECT_EQ(client_->value("camera/0/imageready"), false);
    // Another exposure while one runs is refused.
    EXPECT_EQ(
        error_of(client_->put("camera/0/startexposure", {{"Duration", "1"}, {"Light", "true"}})),
        0x40B);
    client_->ok("camera/0/abortexposure");
    EXPECT_EQ(client_->value("camera/0/camerastate"), 0);
    EXPECT_EQ(client_->value("camera/0/imageready"), false);
    EXPECT_EQ(error_of(client_->get("camera/0/imagearray")), 0x40B);
    ASSERT_NO_FATAL_FAILURE(expose("camera/0", 1, true));

    // This camera's firmware can end an exposure early: the image comes,
    // with the time it really took.
    EXPECT_EQ(client_->value("camera/0/canstopexposure"), true);
    client_->ok("camera/0/startexposure", {{"Duration", "1000"}, {"Light", "true"}});
    std::this_thread::sleep_for(100ms);
    client_->ok("camera/0/stopexposure");
    EXPECT_TRUE(eventually([&] { return client_->value("camera/0/imageready") == true; }, 60s));
    const double took = client_->value("camera/0/lastexposureduration").get<double>();
    EXPECT_GT(took, 0);
    EXPECT_LT(took, 1000);
}

// The server holds the camera's device lock from the start of an exposure
// to its last row: another program that wants the camera meanwhile waits
// for the image instead of reprogramming the camera in the middle.
TEST_F(AlpacaApi, AnotherProgramWaitsForTheCameraUntilTheImageIsIn)
{
    const std::string devices = described(pattern_camera);
    ASSERT_NO_FATAL_FAILURE(start(devices));
    ASSERT_NO_FATAL_FAILURE(connect("camera/0"));
    // 300 simulated seconds: three real ones.
    client_->ok("camera/0/startexposure", {{"Duration", "300"}, {"Light", "true"}});
    set_environment("ZEB_SIM", devices);
    const RunResult other = run_program("zeb", {"info", "zebcam0"});
    set_environment("ZEB_SIM", "");
    EXPECT_EQ(other.status, 0) << other.err;
    EXPECT_EQ(client_->value("camera/0/imageready"), true)
        << "zeb had the camera before the image was in";
}

TEST_F(AlpacaApi, TheCameraCools)
{
    ASSERT_NO_FATAL_FAILURE(start("default"));
    const int n = number_of(*client_, "Camera", "zebcam0");
    ASSERT_GE(n, 0);
    const std::string camera = "camera/" + std::to_string(n);
    ASSERT_NO_FATAL_FAILURE(connect(camera));
    EXPECT_EQ(client_->value(camera + "/cansetccdtemperature"), true);
    EXPECT_EQ(client_->value(camera + "/cangetcoolerpower"), true);
    EXPECT_EQ(client_->value(camera + "/cooleron"), false);
    // No set point yet.
    EXPECT_EQ(error_of(client_->get(camera + "/setccdtemperature")), 0x402);
    EXPECT_EQ(error_of(client_->put(camera + "/cooleron", {{"CoolerOn", "true"}})), 0x40B);
    EXPECT_EQ(
        error_of(client_->put(camera + "/setccdtemperature", {{"SetCCDTemperature", "-300"}})),
        0x401);
    const double ambient = client_->value(camera + "/ccdtemperature").get<double>();
    client_->ok(camera + "/setccdtemperature", {{"SetCCDTemperature", "-10"}});
    client_->ok(camera + "/cooleron", {{"CoolerOn", "true"}});
    EXPECT_EQ(client_->value(camera + "/setccdtemperature"), -10.0);
    EXPECT_EQ(client_->value(camera + "/cooleron"), true);
    EXPECT_TRUE(eventually(
        [&] {
            return client_->value(camera + "/ccdtemperature").get<double>() < ambient - 0.1 &&
                   client_->value(camera + "/coolerpower").get<double>() > 0;
        },
        20s))
        << "from " << ambient;
    // DeviceState tells the same in one call.
    std::set<std::string> names;
    for (const auto& item : client_->value(camera + "/devicestate"))
        names.insert(item["Name"].get<std::string>());
    for (const char* name :
         {"CameraState", "CCDTemperature", "CoolerPower", "ImageReady", "TimeStamp"})
        EXPECT_TRUE(names.count(name)) << name;
    client_->ok(camera + "/cooleron", {{"CoolerOn", "false"}});
    EXPECT_EQ(client_->value(camera + "/cooleron"), false);
}

TEST_F(AlpacaApi, AWheelMovesAndShowsMinusOneOnTheWay)
{
    ASSERT_NO_FATAL_FAILURE(start("default"));
    const int n = number_of(*client_, "FilterWheel", "zebfil1");
    ASSERT_GE(n, 0);
    const std::string wheel = "filterwheel/" + std::to_string(n);
    ASSERT_NO_FATAL_FAILURE(connect(wheel));
    EXPECT_EQ(client_->value(wheel + "/interfaceversion"), 3);
    const json names = client_->value(wheel + "/names");
    ASSERT_EQ(names.size(), 10u);
    EXPECT_EQ(names[0], "Filter 1");
    EXPECT_EQ(client_->value(wheel + "/focusoffsets"), json(std::vector<int>(10, 0)));
    // Just opened, the library does not know the slot: the wheel homes and
    // goes to slot 0, -1 on the way.
    EXPECT_TRUE(eventually([&] { return client_->value(wheel + "/position") == 0; }, 30s));
    const int to = 5;
    client_->ok(wheel + "/position", {{"Position", std::to_string(to)}});
    // The request came back at once, the wheel is on its way (600 steps a
    // second over five slots of 120 steps: about a second).
    EXPECT_EQ(client_->value(wheel + "/position"), -1);
    EXPECT_EQ(error_of(client_->put(wheel + "/position", {{"Position", "1"}})), 0x40B);
    EXPECT_TRUE(eventually([&] { return client_->value(wheel + "/position") == to; }, 30s));
    EXPECT_EQ(error_of(client_->put(wheel + "/position", {{"Position", "10"}})), 0x401);
    EXPECT_EQ(error_of(client_->put(wheel + "/position", {{"Position", "-1"}})), 0x401);
}

TEST_F(AlpacaApi, AFocuserMovesToWhereItIsSent)
{
    ASSERT_NO_FATAL_FAILURE(start("default"));
    const int n = number_of(*client_, "Focuser", "zebfoc0");
    ASSERT_GE(n, 0);
    const std::string focuser = "focuser/" + std::to_string(n);
    ASSERT_NO_FATAL_FAILURE(connect(focuser));
    EXPECT_EQ(client_->value(focuser + "/absolute"), true);
    EXPECT_EQ(client_->value(focuser + "/maxstep"), 60000);
    EXPECT_EQ(client_->value(focuser + "/temperature"), 12.5);
    EXPECT_EQ(client_->value(focuser + "/position"), 30000);
    // 1000 steps a second: two seconds on the way.
    client_->ok(focuser + "/move", {{"Position", "32000"}});
    EXPECT_EQ(client_->value(focuser + "/ismoving"), true);
    EXPECT_EQ(error_of(client_->put(focuser + "/move", {{"Position", "100"}})), 0x40B);
    EXPECT_TRUE(eventually([&] { return client_->value(focuser + "/ismoving") == false; }, 30s));
    EXPECT_EQ(client_->value(focuser + "/position"), 32000);
    EXPECT_EQ(error_of(client_->put(focuser + "/move", {{"Position", "60001"}})), 0x401);
    EXPECT_EQ(error_of(client_->put(focuser + "/halt", {})), 0x400);
}

TEST_F(AlpacaApi, EachRefusalHasItsErrorNumber)
{
    ASSERT_NO_FATAL_FAILURE(start(described(pattern_camera)));
    struct Case {
        const char* what;
        std::function<json()> request;
        int error;
    } before[] = {
        {"not connected", [&] { return client_->get("camera/0/cameraxsize"); }, 0x407},
        {"not connected (put)",
         [&] {
             return client_->put("camera/0/binx", {{"BinX", "1"}});
         },
         0x407},
        {"not implemented", [&] { return client_->get("camera/0/gains"); }, 0x400},
    };
    for (auto& c : before)
        EXPECT_EQ(error_of(c.request()), c.error) << c.what;
    ASSERT_NO_FATAL_FAILURE(connect("camera/0"));
    Case after[] = {
        {"not implemented", [&] { return client_->get("camera/0/electronsperadu"); }, 0x400},
        {"not implemented (put)",
         [&] {
             return client_->put("camera/0/gain", {{"Gain", "1"}});
         },
         0x400},
        {"invalid value",
         [&] {
             return client_->put("camera/0/binx", {{"BinX", "99"}});
         },
         0x401},
        {"invalid value (frame)",
         [&] {
             return client_->put("camera/0/numx", {{"NumX", "0"}});
         },
         0x401},
        {"invalid value (duration)",
         [&] {
             return client_->put("camera/0/startexposure", {{"Duration", "-1"}, {"Light", "true"}});
         },
         0x401},
        {"value not set", [&] { return client_->get("camera/0/lastexposureduration"); }, 0x402},
        {"value not set (start)", [&] { return client_->get("camera/0/lastexposurestarttime"); },
         0x402},
        {"invalid operation (no image)", [&] { return client_->get("camera/0/imagearray"); },
         0x40B},
        {"action not implemented",
         [&] {
             return client_->put("camera/0/action", {{"Action", "x"}, {"Parameters", ""}});
         },
         0x40C},
    };
    for (auto& c : after) {
        const json answer = c.request();
        EXPECT_EQ(error_of(answer), c.error) << c.what;
        EXPECT_NE(answer.value("ErrorMessage", ""), "") << c.what;
        EXPECT_FALSE(answer.contains("Value")) << c.what;
    }
    // The frame too large for the binning comes up when the exposure starts.
    client_->ok("camera/0/binx", {{"BinX", "2"}});
    EXPECT_EQ(
        error_of(client_->put("camera/0/startexposure", {{"Duration", "1"}, {"Light", "true"}})),
        0x401);
    // An ImageBytes client gets its error in the metadata.
    auto b =
        client_->raw_get("/api/v1/camera/0/imagearray", {{"Accept", "application/imagebytes"}});
    ASSERT_TRUE(b);
    EXPECT_EQ(b->get_header_value("Content-Type"), "application/imagebytes");
    ASSERT_GT(b->body.size(), 44u);
    int32_t error = 0;
    std::memcpy(&error, b->body.data() + 4, 4);
    EXPECT_EQ(error, 0x40B);
    EXPECT_NE(b->body.substr(44).find("no image"), std::string::npos) << b->body.substr(44);
}

TEST_F(AlpacaApi, MalformedRequestsGet400AndTheServerStaysUp)
{
    ASSERT_NO_FATAL_FAILURE(start(described(pattern_camera)));
    ASSERT_NO_FATAL_FAILURE(connect("camera/0"));
    struct Case {
        const char* what;
        std::function<httplib::Result()> request;
    } cases[] = {
        {"a parameter missing", [&] { return client_->raw_put("/api/v1/camera/0/binx", ""); }},
        {"not a number", [&] { return client_->raw_put("/api/v1/camera/0/binx", "BinX=two"); }},
        {"a number too large",
         [&] { return client_->raw_put("/api/v1/camera/0/binx", "BinX=99999999999"); }},
        {"a form key in the wrong case",
         [&] { return client_->raw_put("/api/v1/camera/0/binx", "binx=2"); }},
        {"not a boolean",
         [&] {
             return client_->raw_put("/api/v1/camera/0/startexposure", "Duration=1&Light=yes");
         }},
        {"a number with a comma",
         [&] {
             return client_->raw_put("/api/v1/camera/0/startexposure", "Duration=1,5&Light=true");
         }},
        {"no such member", [&] { return client_->raw_get("/api/v1/camera/0/canslew"); }},
        {"no such device", [&] { return client_->raw_get("/api/v1/camera/7/connected"); }},
        {"no such type", [&] { return client_->raw_get("/api/v1/telescope/0/connected"); }},
        {"a path in capitals", [&] { return client_->raw_get("/api/v1/Camera/0/Connected"); }},
        {"another API version", [&] { return client_->raw_get("/api/v2/camera/0/connected"); }},
        {"no such management member",
         [&] { return client_->raw_get("/management/v1/configureddevice"); }},
        {"a read-only member set",
         [&] { return client_->raw_put("/api/v1/camera/0/cameraxsize", "CameraXSize=3"); }},
        {"a method read", [&] { return client_->raw_get("/api/v1/camera/0/startexposure"); }},
    };
    for (auto& c : cases) {
        auto r = c.request();
        ASSERT_TRUE(r) << c.what;
        EXPECT_EQ(r->status, 400) << c.what;
        EXPECT_EQ(r->get_header_value("Content-Type").rfind("text/plain", 0), 0u) << c.what;
        EXPECT_FALSE(r->body.empty()) << c.what;
    }
    // Query keys come in any case; the transaction id comes back.
    for (const char* key : {"ClientTransactionID", "clienttransactionid", "CLIENTTRANSACTIONID"}) {
        auto r = client_->raw_get(std::string("/api/v1/camera/0/binx?") + key + "=77");
        ASSERT_TRUE(r);
        EXPECT_EQ(json::parse(r->body)["ClientTransactionID"], 77) << key;
    }
    // A body beyond any request's size is refused whole.
    auto big = client_->raw_put("/api/v1/camera/0/binx", "BinX=1&x=" + std::string(200000, 'a'));
    ASSERT_TRUE(big);
    EXPECT_EQ(big->status, 413);
    // Bytes that are no HTTP at all.
    {
        const int s = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(uint16_t(server_->port()));
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ASSERT_EQ(::connect(s, reinterpret_cast<sockaddr*>(&to), sizeof to), 0);
        const std::string junk = "\x01\x02 GARBAGE \xff\r\n\r\n";
        (void)!write(s, junk.data(), junk.size());
        char buffer[256];
        pollfd p{s, POLLIN, 0};
        poll(&p, 1, 3000);
        (void)!read(s, buffer, sizeof buffer);
        close(s);
    }
    // Still serving.
    EXPECT_EQ(client_->value("camera/0/binx"), 1);
}

TEST_F(AlpacaApi, TwoClientsAtOnceNeitherWaitsForTheOther)
{
    ASSERT_NO_FATAL_FAILURE(start("default"));
    const int cam = number_of(*client_, "Camera", "zebcam0");
    const int foc = number_of(*client_, "Focuser", "zebfoc0");
    ASSERT_GE(cam, 0);
    ASSERT_GE(foc, 0);
    const std::string camera = "camera/" + std::to_string(cam);
    const std::string focuser = "focuser/" + std::to_string(foc);
    ASSERT_NO_FATAL_FAILURE(connect(camera));
    ASSERT_NO_FATAL_FAILURE(connect(focuser));
    // One client takes a 4-second exposure and polls for it.
    client_->ok(camera + "/startexposure", {{"Duration", "4"}, {"Light", "true"}});
    std::atomic<bool> image_ready{false};
    std::thread first([&] {
        AlpacaClient own(server_->port());
        image_ready = eventually([&] { return own.value(camera + "/imageready") == true; }, 60s);
    });
    // Meanwhile the other reads the camera's temperature and moves the
    // focuser, and is answered while the exposure still runs.
    AlpacaClient second(server_->port());
    int answered_while_exposing = 0;
    second.ok(focuser + "/move", {{"Position", "30500"}});
    for (int i = 0; i < 20 && !image_ready; ++i) {
        const json t = second.get(camera + "/ccdtemperature");
        const json p = second.get(focuser + "/position");
        if (error_of(t) == 0 && error_of(p) == 0 && !image_ready)
            ++answered_while_exposing;
    }
    first.join();
    EXPECT_TRUE(image_ready) << server_->log();
    EXPECT_GE(answered_while_exposing, 5);
    EXPECT_TRUE(eventually([&] { return second.value(focuser + "/position") == 30500; }, 30s));
}

// A camera and a wheel that stop answering: a clear error, and the server
// goes on serving the others.
TEST_F(AlpacaApi, ADeviceThatStopsAnsweringIsAClearError)
{
    ASSERT_NO_FATAL_FAILURE(start(described(R"({
  "time_scale": 0.01,
  "usb": [{
    "name": "zebcam0", "product_id": 10, "release": "0x0220", "serial": "ZC10-0078",
    "camera": {"hwrev": "0x0201", "name": "ZC-TEST", "array": [320, 240],
               "visible": [0, 0, 320, 240], "pixel": [9, 9], "sky": {"pattern": "test"}},
    "faults": [{"on": "bulk_in", "after": 30, "unplug": true}]
  }, {
    "name": "zebfoc0", "product_id": 6, "serial": "ZF06-0009",
    "focuser": {"hwtype": 255, "firmware": "0x8042", "name": "ZFC-60 Focuser", "extent": 60000,
                "position": 30000, "rate": 1000, "temperatures": [12.5]}
  }]
})")));
    ASSERT_NO_FATAL_FAILURE(connect("camera/0"));
    ASSERT_NO_FATAL_FAILURE(connect("focuser/0"));
    // Each reading is a request; from the 31st the camera is gone.
    json answer;
    for (int i = 0; i < 60; ++i) {
        answer = client_->get("camera/0/ccdtemperature");
        if (error_of(answer) != 0)
            break;
    }
    EXPECT_EQ(error_of(answer), 0x505);
    EXPECT_NE(answer.value("ErrorMessage", "").find("zebcam0: could not read the temperature: -5"),
              std::string::npos)
        << answer.dump();
    EXPECT_NE(server_->log().find("zebcam0 stopped answering"), std::string::npos);
    // An exposure fails with the same clarity.
    EXPECT_EQ(
        error_of(client_->put("camera/0/startexposure", {{"Duration", "1"}, {"Light", "true"}})),
        0x505);
    // The others are served as before.
    EXPECT_EQ(client_->value("focuser/0/position"), 30000);
    EXPECT_EQ(client_->raw_get("/management/apiversions")->status, 200);
}

TEST_F(AlpacaApi, HelpAndTheNetworkWarning)
{
    const std::string out = dir_.file("help.txt");
    ASSERT_EQ(std::system((std::string(ZEB_ALPACA_SERVER) + " --help > " + out).c_str()), 0);
    const std::string help = read_file(out);
    for (const char* part : {"--listen ADDRESS", "--port N", "--discovery-port N",
                             "Alpaca has no authentication", "ZEB_SIM=default"})
        EXPECT_NE(help.find(part), std::string::npos) << part;
    EXPECT_NE(std::system((std::string(ZEB_ALPACA_SERVER) + " --port x 2>/dev/null").c_str()), 0);
    // An address that is not this machine's: no server, and why.
    const std::string err = dir_.file("err.txt");
    EXPECT_EQ(std::system(("ZEB_SIM=default " + std::string(ZEB_ALPACA_SERVER) +
                           " --listen 192.0.2.1 --port 0 --discovery-port 0 2> " + err)
                              .c_str()),
              1 << 8);
    EXPECT_NE(read_file(err).find("cannot listen on 192.0.2.1"), std::string::npos)
        << read_file(err);

    // Serving every interface says so in the log.
    AlpacaServer open("default", {"--listen", "0.0.0.0"});
    EXPECT_TRUE(eventually(
        [&] { return open.log().find("Alpaca has no authentication") != std::string::npos; }, 10s))
        << open.log();
}

}  // namespace
