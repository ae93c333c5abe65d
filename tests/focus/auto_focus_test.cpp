// zeb focus --auto on the simulator, run as a user runs it: cameras whose
// stars blur with their focuser's distance from a best focus each test
// chooses.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <png.h>
#include <string>
#include <thread>
#include <vector>

#include "support/environment.h"
#include "support/process.h"
#include "support/simulation_for_programs.h"
#include "support/temp_dir.h"

namespace {

// One simulated focuser with a camera looking through it, under names of
// its own (zebfocN, zebcamN), so that runs side by side take no lock of
// each other's.  Time runs 500 times faster than on the built-in devices.
struct Scope {
    int number = 0;
    int32_t extent = 20000, start = 0;
    double best = 10000;
    double stars = 400, read_noise = 9, hot_pixels = 5;
    double time_scale = 0.002;
    std::string focuser_faults = "[]";

    std::string focuser() const { return "zebfoc" + std::to_string(number); }
    std::string camera() const { return "zebcam" + std::to_string(number); }
    std::string json() const
    {
        char text[2048];
        std::snprintf(text, sizeof text,
                      R"({"time_scale": %g, "usb": [
  {"name": "%s", "product_id": 10, "release": "0x0220", "serial": "FC%d",
   "camera": {"hwrev": "0x0201", "name": "Focus camera", "array": [330, 324],
              "visible": [10, 4, 320, 320],
              "sky": {"focuser": "%s", "best_focus": %g, "defocus": 0.004, "stars": %g,
                      "star_flux": [500, 500000], "read_noise": %g, "hot_pixels": %g,
                      "seed": %d}}},
  {"name": "%s", "product_id": 6,
   "focuser": {"name": "F20", "firmware": "0x8042", "extent": %d, "position": %d,
               "rate": 5000, "temperatures": [12.5, 8.25], "faults": %s}}]})",
                      time_scale, camera().c_str(), number, focuser().c_str(), best, stars,
                      read_noise, hot_pixels, number + 1, focuser().c_str(), extent, start,
                      focuser_faults.c_str());
        return text;
    }
};

class AutoFocus : public ::testing::Test {
protected:
    std::vector<std::string> command(const Scope& s, const std::vector<std::string>& more = {})
    {
        std::vector<std::string> args = {"focus", s.focuser(), "--auto", "--camera", s.camera()};
        args.insert(args.end(), more.begin(), more.end());
        return args;
    }
    // Runs zeb focus --auto on each scope, two at a time.
    std::vector<RunResult> run_all(const std::vector<Scope>& scopes,
                                   const std::vector<std::string>& more = {})
    {
        std::vector<RunResult> results;
        for (size_t first = 0; first < scopes.size(); first += 2) {
            std::vector<std::unique_ptr<Process>> running;
            for (size_t i = first; i < std::min(first + 2, scopes.size()); ++i) {
                const std::string n = std::to_string(i);
                simulation.describe(scopes[i].json());
                running.push_back(std::make_unique<Process>(
                    "zeb", command(scopes[i], more), dir.file("out" + n), dir.file("err" + n)));
            }
            for (size_t k = 0; k < running.size(); ++k) {
                const std::string n = std::to_string(first + k);
                const int status = running[k]->wait();
                results.push_back(
                    {status, read_file(dir.file("out" + n)), read_file(dir.file("err" + n))});
            }
        }
        return results;
    }
    RunResult run(const Scope& s, const std::vector<std::string>& more = {})
    {
        simulation.describe(s.json());
        return run_program("zeb", command(s, more));
    }
    static long number_after(const std::string& text, const std::string& label)
    {
        const size_t at = text.find(label);
        return at == std::string::npos ? -1 : std::stol(text.substr(at + label.size()));
    }
    static bool has(const std::string& text, const std::string& part)
    {
        return text.find(part) != std::string::npos;
    }

    SimulationForPrograms simulation;  // each test describes its scopes
    TempDir dir;
};

// From starts across the range, to best foci across it, in a rich field and
// in a sparse, noisy one with hot pixels: the best focus found lies within
// 0.5 % of the extent of the true one, in at most 30 exposures.  The table
// printed is the one in docs/focus.md.
TEST_F(AutoFocus, FindsBestFocusFromAnywhere)
{
    std::vector<Scope> scopes;
    for (const double best : {3100.0, 9700.0, 16400.0})
        for (const int32_t start : {0, 20000}) {
            Scope s;
            s.number = int(scopes.size());
            s.best = best;
            s.start = start;
            scopes.push_back(s);
        }
    const double sparse[][2] = {{5200, 20000}, {12800, 10000}, {18000, 0}};
    for (const auto& bs : sparse) {
        Scope s;
        s.number = int(scopes.size());
        s.best = bs[0];
        s.start = int32_t(bs[1]);
        s.stars = 100;  // some 10 stars on the frame, most of them faint
        s.read_noise = 30;
        s.hot_pixels = 60;  // and 6 hot pixels
        scopes.push_back(s);
    }
    const std::vector<RunResult> results = run_all(scopes);
    std::printf("field   best focus  start   found  error  of extent  exposures\n");
    for (size_t i = 0; i < scopes.size(); ++i) {
        const Scope& s = scopes[i];
        const RunResult& r = results[i];
        ASSERT_EQ(r.status, 0) << r.out << r.err;
        const long found = number_after(r.out, "Best focus    ");
        const long exposures = number_after(r.out, "Exposures     ");
        const double error = double(found) - s.best;
        std::printf("%-6s  %10.0f  %5d  %6ld  %5.0f  %8.2f %%  %9ld\n",
                    s.stars < 400 ? "sparse" : "rich", s.best, s.start, found, error,
                    100 * error / s.extent, exposures);
        EXPECT_LE(std::fabs(error), 0.005 * s.extent) << r.out;
        EXPECT_LE(exposures, 30) << r.out;
        EXPECT_GE(exposures, 12) << r.out;
        EXPECT_TRUE(has(r.out, "Temperature   12.50 C\n")) << r.out;
        EXPECT_EQ(r.err, "");
    }
}

// What the user is told when there is no best focus to find, and where the
// focuser is left: where it started.
TEST_F(AutoFocus, SaysWhyThereIsNoBestFocus)
{
    Scope none;
    none.stars = 0;
    none.start = 7000;
    Scope below;
    below.number = 1;
    below.best = -2500;
    below.start = 12000;
    Scope above;
    above.number = 2;
    above.best = 23000;
    above.start = 12000;
    const std::vector<RunResult> results = run_all({none, below, above});

    EXPECT_EQ(results[0].status, 3) << results[0].out;
    EXPECT_EQ(results[0].err,
              "zeb: no best focus: no stars in any of the 21 frames across the range (0 to "
              "20000): is the camera looking at the sky, and the exposure long enough? (the "
              "focuser is back at 7000, where it started)\n");
    EXPECT_TRUE(has(results[0].out, "Returning the focuser to 7000, where it started...\n"));

    for (const RunResult& r : {results[1], results[2]}) {
        EXPECT_EQ(r.status, 3) << r.out;
        EXPECT_TRUE(has(r.out, "Returning the focuser to 12000, where it started...\n"));
        EXPECT_TRUE(has(r.err, "(the focuser is back at 12000, where it started)\n")) << r.err;
        EXPECT_LE(number_after(r.out, "\n 3"), 30);
    }
    EXPECT_TRUE(has(results[1].err,
                    "zeb: no best focus: the stars are smallest at the lower end of the range "
                    "(position 0, HFR "))
        << results[1].err;
    EXPECT_TRUE(has(results[1].err, "best focus lies below 0")) << results[1].err;
    EXPECT_TRUE(has(results[2].err,
                    "zeb: no best focus: the stars are smallest at the upper end of the range "
                    "(position 20000, HFR "))
        << results[2].err;
    EXPECT_TRUE(has(results[2].err, "best focus lies above 20000")) << results[2].err;
}

// Ctrl-C in the middle: the exposure under way is cancelled and the
// focuser goes back to where it started.
TEST_F(AutoFocus, Interrupted)
{
    Scope s;
    s.start = 15000;
    s.time_scale = 0.02;  // each exposure a tenth of a second
    simulation.describe(s.json());
    Process zeb("zeb", command(s, {"--time", "5"}), dir.file("out"), dir.file("err"));
    ASSERT_TRUE(zeb.started());
    for (int i = 0; i < 3000 && !has(read_file(dir.file("out")), "  3  coarse"); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_TRUE(has(read_file(dir.file("out")), "  3  coarse")) << read_file(dir.file("err"));
    ASSERT_TRUE(zeb.interrupt());
    EXPECT_EQ(zeb.wait(), 130);
    const std::string out = read_file(dir.file("out"));
    EXPECT_TRUE(has(out, "Returning the focuser to 15000, where it started...\n")) << out;
    EXPECT_FALSE(has(out, "Best focus")) << out;
    EXPECT_EQ(read_file(dir.file("err")),
              "zeb: interrupted: the focuser is back at 15000, where it started\n");
}

// A focuser that stops answering in the middle of the run: its error, and
// no wait for ever.
TEST_F(AutoFocus, FocuserFailsMidRun)
{
    Scope s;
    s.focuser_faults = R"([{"after": 60, "count": 0, "silent": true}])";
    const RunResult r = run(s);
    EXPECT_EQ(r.status, 1) << r.out;
    EXPECT_TRUE(has(r.err, "zeb: the focuser failed ")) << r.err;
    EXPECT_TRUE(has(r.err, "; where the focuser stands is unknown\n") ||
                has(r.err, "; the focuser stands at "))
        << r.err;
    EXPECT_TRUE(has(r.out, "  2  coarse at    2000")) << r.out;
    EXPECT_FALSE(has(r.out, "Best focus")) << r.out;
    EXPECT_FALSE(has(r.out, "Returning the focuser")) << r.out;
}

// Run again and again from a script: each result, with the focuser's
// temperature, joins the history; the plot shows the measured radii (blue),
// the fit (red) and the best focus (green).
TEST_F(AutoFocus, HistoryAndPlot)
{
    Scope s;
    s.best = 11500;
    const std::string history = dir.file("focus.csv"), plot = dir.file("focus.png");
    for (int run_number = 0; run_number < 2; ++run_number) {
        const RunResult r = run(s, {"--history", history, "--plot", plot});
        ASSERT_EQ(r.status, 0) << r.out << r.err;
        EXPECT_TRUE(has(r.out, "History       added to " + history + "\n")) << r.out;
        EXPECT_TRUE(has(r.out, "Plot          " + plot + "\n")) << r.out;
    }
    const std::string lines = read_file(history);
    EXPECT_EQ(lines.rfind("time,focuser,position,hfr,sure,error,temperature,exposures\n", 0), 0u);
    size_t count = 0;
    for (size_t at = 0; (at = lines.find(",zebfoc0,", at)) != std::string::npos; ++at) {
        ++count;
        const size_t end = lines.find('\n', at);
        EXPECT_NE(lines.substr(at, end - at).find(",12.50,"), std::string::npos) << lines;
    }
    EXPECT_EQ(count, 2u) << lines;

    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    ASSERT_TRUE(png_image_begin_read_from_file(&image, plot.c_str()));
    image.format = PNG_FORMAT_RGB;
    std::vector<unsigned char> rgb(PNG_IMAGE_SIZE(image));
    ASSERT_TRUE(png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr));
    EXPECT_EQ(image.width, 900u);
    EXPECT_EQ(image.height, 560u);
    auto count_colour = [&](int r, int g, int b) {
        size_t n = 0;
        for (size_t i = 0; i + 2 < rgb.size(); i += 3)
            n += rgb[i] == r && rgb[i + 1] == g && rgb[i + 2] == b;
        return n;
    };
    EXPECT_GT(count_colour(30, 90, 200), 500u);   // the points measured
    EXPECT_GT(count_colour(210, 40, 40), 1500u);  // the fit
    EXPECT_GT(count_colour(20, 150, 60), 300u);   // the best focus
}

TEST_F(AutoFocus, WrongLines)
{
    Scope s;
    struct Case {
        std::vector<std::string> args;
        std::string err;
    } cases[] = {
        {{"focus", "zebfoc0", "--auto"}, "which camera? give --camera CAMERA"},
        {{"focus", "zebfoc0", "--auto", "--camera", "zebcam0", "--wheel", "zebfil0"},
         "--wheel and --filter go together"},
        {{"focus", "zebfoc0", "--auto", "--camera", "zebcam0", "--range", "5,3"},
         "--range 5,3: expected LOW,HIGH with 0 <= LOW < HIGH"},
        {{"focus", "zebfoc0", "--auto", "--camera", "zebcam0", "--step", "0"},
         "--step 0: expected steps from 1"},
        {{"focus", "zebfoc0", "--auto", "--camera", "zebcam0", "--time"}, "--time needs a value"},
        {{"focus", "zebfoc0", "--auto", "--camera", "zebcam0", "--fast"},
         "unexpected argument --fast"},
    };
    simulation.describe(s.json());
    for (const Case& c : cases) {
        const RunResult r = run_program("zeb", c.args);
        EXPECT_EQ(r.status, 2) << c.err;
        EXPECT_EQ(r.err, "zeb: " + c.err + " (see zeb focus --help)\n");
        EXPECT_EQ(r.out, "");
    }
    // What only the devices can tell.
    RunResult r = run_program(
        "zeb", {"focus", "zebfoc0", "--auto", "--camera", "zebcam0", "--range", "0,30000"});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "zeb: --range reaches beyond the focuser's travel (0 to 20000)\n");
    // The focuser named after the options: the camera's name is --camera's
    // value, not the device.
    r = run_program("zeb",
                    {"focus", "--auto", "--camera", "zebcam0", "zebfoc0", "--range", "0,30000"});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "zeb: --range reaches beyond the focuser's travel (0 to 20000)\n");
    r = run_program("zeb",
                    {"focus", "zebfoc0", "--auto", "--camera", "zebcam0", "--area", "0,0,400,100"});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err,
              "zeb: the area (0, 0)-(400, 100) reaches beyond the sensor, whose array is "
              "(0, 0)-(330, 324)\n");
    r = run_program("zeb", {"help", "focus"});
    EXPECT_TRUE(has(r.out, "\nAutofocus: zeb focus DEVICE --auto --camera CAMERA [OPTIONS]\n"))
        << r.out;
    r = run_program("zeb", {"focus", "zebfoc0", "--auto", "--camera", "zebcam7"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "zeb: cannot open zebcam7 in domain 0x0102: -19 (no such device)\n");
}

}  // namespace
