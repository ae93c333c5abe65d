// The setup pages as a person uses them, in headless Chromium: the server's
// page lists the devices, a camera's page shows its state and the last
// image, and settings changed there (the cooler's set point, filter names)
// are what Alpaca clients read afterwards.  A screenshot of the camera's
// page is kept in the build tree (alpaca-artefacts/).  And the pages refuse
// what does not come from them.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "alpaca/alpaca_client.h"
#include "alpaca/alpaca_server.h"
#include "alpaca/web_driver.h"

namespace {

using namespace std::chrono_literals;
using nlohmann::json;

TEST(SetupPages, ASettingChangedInTheBrowserIsWhatClientsRead)
{
    AlpacaServer server("default");
    ASSERT_GT(server.port(), 0) << server.log();
    AlpacaClient client(server.port());
    const std::string base = "http://127.0.0.1:" + std::to_string(server.port());
    const int cam = number_of(client, "Camera", "zebcam0");
    const int wheel = number_of(client, "FilterWheel", "zebfil1");
    ASSERT_GE(cam, 0);
    ASSERT_GE(wheel, 0);
    const std::string camera = "camera/" + std::to_string(cam);

    WebDriver browser;
    ASSERT_EQ(browser.problem(), "");

    // The server's page: what it is, where it listens, its devices.
    browser.open(base + "/setup");
    EXPECT_EQ(browser.text("h1"), "zeb-alpaca");
    EXPECT_EQ(browser.text("#listening"), "127.0.0.1 port " + std::to_string(server.port()));
    EXPECT_NE(browser.find("a[href='/setup/v1/" + camera + "/setup']"), "");

    // A camera connected and exposed by a client shows its state and image.
    client.ok(camera + "/connected", {{"Connected", "true"}});
    client.ok(camera + "/startexposure", {{"Duration", "0.5"}, {"Light", "true"}});
    ASSERT_TRUE(eventually([&] { return client.value(camera + "/imageready") == true; }, 60s));
    browser.open(base + "/setup/v1/" + camera + "/setup");
    EXPECT_EQ(browser.text("#connected"), "yes");
    EXPECT_EQ(browser.text("#camera_state"), "idle");
    EXPECT_NE(browser.text("#temperature").find(" C"), std::string::npos);
    EXPECT_EQ(browser.text("#image").rfind("2184 x 1472 pixels", 0), 0u) << browser.text("#image");
    EXPECT_TRUE(eventually(
        [&] {
            // 2184 pixels across, shown a third of that.
            return browser.run_script(
                       "return document.getElementById('preview').complete && "
                       "document.getElementById('preview').naturalWidth") == 728;
        },
        20s))
        << "the preview";

    // The cooler's set point, changed on the page.
    browser.type("#set_point", "-5.5");
    if (browser.run_script("return document.getElementById('cooler_on').checked") != true)
        browser.click("#cooler_on");
    browser.click("#save");
    EXPECT_TRUE(eventually([&] { return browser.text("#message") == "Saved."; }, 10s));
    EXPECT_EQ(client.value(camera + "/setccdtemperature"), -5.5);
    EXPECT_EQ(client.value(camera + "/cooleron"), true);
    EXPECT_EQ(browser.text("#set_point_now"), "-5.50 C");

    // The picture of it, for people to look at.
    const std::string png = browser.screenshot();
    EXPECT_EQ(png.substr(0, 8), "\x89PNG\r\n\x1a\n");
    std::filesystem::create_directories(ZEB_ALPACA_ARTEFACTS);
    write_file(std::string(ZEB_ALPACA_ARTEFACTS) + "/setup-camera.png", png);

    // A wheel connected from its page; its first filter renamed there.
    browser.open(base + "/setup/v1/filterwheel/" + std::to_string(wheel) + "/setup");
    EXPECT_EQ(browser.text("#connected"), "no");
    browser.click("#connection");
    EXPECT_TRUE(eventually([&] { return browser.text("#connected") == "yes"; }, 20s));
    browser.type("#name0", "Luminance <L>");
    browser.type("#offset0", "-120");
    browser.click("#save");
    EXPECT_TRUE(eventually([&] { return browser.text("#message") == "Saved."; }, 10s));
    const json names = client.value("filterwheel/" + std::to_string(wheel) + "/names");
    ASSERT_EQ(names.size(), 10u);
    EXPECT_EQ(names[0], "Luminance <L>");
    EXPECT_EQ(client.value("filterwheel/" + std::to_string(wheel) + "/focusoffsets")[0], -120);
    write_file(std::string(ZEB_ALPACA_ARTEFACTS) + "/setup-wheel.png", browser.screenshot());

    // They are kept: the next server has them.
    const std::string settings = server.settings_dir();
    EXPECT_EQ(server.stop(), 0) << server.log();
    AlpacaServer again("default", {}, settings);
    ASSERT_GT(again.port(), 0) << again.log();
    AlpacaClient next(again.port());
    next.ok("filterwheel/" + std::to_string(wheel) + "/connected", {{"Connected", "true"}});
    EXPECT_EQ(next.value("filterwheel/" + std::to_string(wheel) + "/names")[0], "Luminance <L>");
    next.ok(camera + "/connected", {{"Connected", "true"}});
    EXPECT_EQ(next.value(camera + "/setccdtemperature"), -5.5);
}

TEST(SetupPages, WhichDeviceANumberServesIsChangedAndKept)
{
    AlpacaServer server("default");
    ASSERT_GT(server.port(), 0) << server.log();
    AlpacaClient client(server.port());
    const int before = number_of(client, "Focuser", "zebfoc0");
    ASSERT_GE(before, 0);
    const int other = 1 - before;
    httplib::Client http("127.0.0.1", server.port());
    // Swapped on the server's page, as its form sends it.
    auto page = http.Get("/setup");
    ASSERT_TRUE(page);
    const std::string key_zebfoc0 = "focuser/usb:ZF06-0001", key_com2 = "focuser/serial:COM2";
    EXPECT_NE(page->body.find(key_zebfoc0), std::string::npos);
    auto r = http.Post("/setup",
                       "action=numbers&type=focuser&number" + std::to_string(before) + "=" +
                           httplib::detail::encode_query_param(key_com2) + "&number" +
                           std::to_string(other) + "=" +
                           httplib::detail::encode_query_param(key_zebfoc0),
                       "application/x-www-form-urlencoded");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 303) << r->body;
    EXPECT_EQ(number_of(client, "Focuser", "zebfoc0"), other);
    const std::string settings = server.settings_dir();
    EXPECT_EQ(server.stop(), 0);
    AlpacaServer again("default", {}, settings);
    AlpacaClient next(again.port());
    EXPECT_EQ(number_of(next, "Focuser", "zebfoc0"), other);
}

TEST(SetupPages, ThePagesRefuseWhatDoesNotComeFromThem)
{
    AlpacaServer server("default");
    ASSERT_GT(server.port(), 0) << server.log();
    httplib::Client http("127.0.0.1", server.port());
    // A page elsewhere that posts to this server is refused.
    auto r = http.Post("/setup/v1/filterwheel/0/setup", {{"Origin", "http://elsewhere.example"}},
                       "action=connect", "application/x-www-form-urlencoded");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 403);
    // So is a request for another name that happens to lead here.
    r = http.Get("/setup", {{"Host", "elsewhere.example:" + std::to_string(server.port())}});
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 403);
    // The pages serve nothing but themselves.
    for (const char* path : {"/setup/../../etc/passwd", "/setup/v1/camera/9/setup",
                             "/setup/v1/telescope/0/setup", "/etc/passwd", "/setup/style.css/.."}) {
        r = http.Get(path);
        ASSERT_TRUE(r) << path;
        EXPECT_NE(r->status, 200) << path;
        EXPECT_EQ(r->body.find("root:"), std::string::npos) << path;
    }
    r = http.Get("/setup");
    ASSERT_TRUE(r);
    EXPECT_NE(r->get_header_value("Content-Security-Policy").find("default-src 'none'"),
              std::string::npos);
}

}  // namespace
