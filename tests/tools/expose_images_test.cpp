// zeb expose taking images of a simulated camera, as a user does, and the
// files read back with cfitsio and libpng; zeb cool on the same camera.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <map>
#include <png.h>
#include <poll.h>
#include <regex>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "support/brightest_star.h"
#include "support/environment.h"
#include "support/fits_image.h"
#include "support/median.h"
#include "support/process.h"
#include "support/simulation_for_programs.h"
#include "support/temp_dir.h"

namespace {

// A small product-10 camera on a fast clock: 100 simulated seconds take a
// tenth of a real one.  The array is 600 x 400 with the visible area
// (20, 10)-(580, 390).  `extra` adds fields to the device (faults).
std::string camera(const std::string& extra = "")
{
    return R"({
  "time_scale": 0.001,
  "usb": [{
    "name": "zebcam0", "product_id": 10, "release": "0x0220", "serial": "ZC10-0042",
    "camera": {"hwrev": "0x0201", "name": "ZC-TEST", "sensor": "KAF-TEST",
               "array": [600, 400], "visible": [20, 10, 560, 380], "pixel": [9, 9],
               "capabilities": "0x00010003"})" +
           extra + R"(
  }]
})";
}

FitsImage read_fits(const std::string& path)
{
    FitsImage image(path);
    EXPECT_EQ(image.status, 0) << path;
    return image;
}

class ExposeImages : public ::testing::Test {
protected:
    RunResult expose(std::vector<std::string> extra)
    {
        std::vector<std::string> args = {"expose", "zebcam0"};
        args.insert(args.end(), extra.begin(), extra.end());
        return run_program("zeb", args);
    }

    std::vector<std::string> files() const { return dir.names(); }

    MachineSettings settings;
    SimulationForPrograms simulation{camera()};
    TempDir dir;
};

TEST_F(ExposeImages, EachKindOfFrameIsAFitsFileWithItsKeywords)
{
    const sim::Star star = brightest_star();
    struct Case {
        const char* option;
        const char* type;
        const char* words;
        double exptime;
        bool stars;
    } cases[] = {
        {nullptr, "Light Frame", "light frame", 100, true},
        {"--flat", "Flat Field", "flat field", 100, true},
        {"--dark", "Dark Frame", "dark frame", 100, false},
        {"--bias", "Bias Frame", "bias frame", 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        const std::string out = dir.file("frame.fits");
        std::vector<std::string> args = {"--out", out};
        if (c.exptime > 0)
            args.insert(args.end(), {"--time", "100"});
        if (c.option)
            args.push_back(c.option);
        const auto before = std::chrono::system_clock::now();
        RunResult r = expose(args);
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "") << "no progress bar when standard error is no terminal";
        EXPECT_EQ(r.out.substr(0, r.out.find('\n')), out + ": 560 x 380 pixels, " + c.words + ", " +
                                                         (c.exptime > 0 ? "100" : "0") +
                                                         " s, bin 1");

        const FitsImage f = read_fits(out);
        EXPECT_EQ(f.bitpix, 16);
        EXPECT_EQ(f.width, 560);
        EXPECT_EQ(f.height, 380);
        EXPECT_EQ(f.number("BZERO"), 32768);
        EXPECT_EQ(f.number("BSCALE"), 1);
        EXPECT_EQ(f.text("INSTRUME"), "ZC-TEST");
        EXPECT_EQ(f.text("IMAGETYP"), c.type);
        EXPECT_EQ(f.number("EXPTIME"), c.exptime);
        EXPECT_EQ(f.number("XBINNING"), 1);
        EXPECT_EQ(f.number("YBINNING"), 1);
        for (const char* size : {"PIXSIZE1", "PIXSIZE2", "XPIXSZ", "YPIXSZ"})
            EXPECT_EQ(f.number(size), 9) << size;
        EXPECT_EQ(f.number("XORGSUBF"), 0);
        EXPECT_EQ(f.number("YORGSUBF"), 0);
        EXPECT_EQ(f.text("ROWORDER"), "TOP-DOWN");
        EXPECT_TRUE(f.keys.count("CCD-TEMP"));
        EXPECT_FALSE(f.keys.count("SET-TEMP"));
        // The UTC start, to the millisecond, without a zone letter.
        const std::string start = f.text("DATE-OBS");
        EXPECT_TRUE(std::regex_match(start, std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3})")))
            << start;
        std::tm tm = {};
        strptime(start.c_str(), "%Y-%m-%dT%H:%M:%S", &tm);
        const auto when = std::chrono::system_clock::from_time_t(timegm(&tm));
        EXPECT_LT(std::chrono::abs(when - before), std::chrono::seconds(30)) << start;

        // The brightest star where the sky has it (the image starts at the
        // visible area's corner), in the frames the shutter let light into.
        const double sky = median(f.pixels);
        const uint16_t core = f.at(long(star.x) - 20, long(star.y) - 10);
        if (c.stars) {
            EXPECT_GT(core, sky + 1000);
            EXPECT_EQ(r.out.find(" stars 0\n"), std::string::npos) << r.out;
        } else {
            EXPECT_LT(core, sky + 100);
            EXPECT_NE(r.out.find(" stars 0\n"), std::string::npos) << r.out;
        }
    }
    EXPECT_EQ(files(), std::vector<std::string>{"frame.fits"}) << "nothing else";
}

TEST_F(ExposeImages, FitsVerifyAcceptsTheFileAndThePreviewDecodes)
{
    const std::string out = dir.file("m42.fits"), preview = dir.file("m42.png");
    RunResult r = expose({"--time", "10", "--out", out, "--preview", preview});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("\n  preview: " + preview + "\n"), std::string::npos) << r.out;

    const std::string report = dir.file("fitsverify.txt");
    EXPECT_EQ(std::system(("fitsverify '" + out + "' > '" + report + "' 2>&1").c_str()), 0)
        << read_file(report);
    EXPECT_NE(read_file(report).find("Verification found 0 warning(s) and 0 error(s)."),
              std::string::npos)
        << read_file(report);

    const std::string bytes = read_file(preview);
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    ASSERT_TRUE(png_image_begin_read_from_memory(&image, bytes.data(), bytes.size()))
        << image.message;
    EXPECT_EQ(image.width, 560u);
    EXPECT_EQ(image.height, 380u);
    image.format = PNG_FORMAT_GRAY;
    std::vector<uint8_t> grey(PNG_IMAGE_SIZE(image));
    ASSERT_TRUE(png_image_finish_read(&image, nullptr, grey.data(), 0, nullptr)) << image.message;
    // A dark sky with white stars.
    const sim::Star star = brightest_star();
    EXPECT_GT(grey[size_t(long(star.y) - 10) * 560 + size_t(long(star.x) - 20)], 200);
    EXPECT_LT(median(std::vector<uint16_t>(grey.begin(), grey.end())), 100);
}

TEST_F(ExposeImages, ABinnedSubFrameKeepsItsPlaceOnTheSensor)
{
    const std::string out = dir.file("sub.fits");
    RunResult r = expose(
        {"--time", "50", "--bin", "2", "--area", "100,50,300,250", "--temp", "-10", "--out", out});
    ASSERT_EQ(r.status, 0) << r.err;
    const FitsImage f = read_fits(out);
    EXPECT_EQ(f.width, 100);
    EXPECT_EQ(f.height, 100);
    EXPECT_EQ(f.number("XBINNING"), 2);
    EXPECT_EQ(f.number("YBINNING"), 2);
    EXPECT_EQ(f.number("XPIXSZ"), 18);
    EXPECT_EQ(f.number("PIXSIZE2"), 18);
    EXPECT_EQ(f.number("XORGSUBF"), (100 - 20) / 2);
    EXPECT_EQ(f.number("YORGSUBF"), (50 - 10) / 2);
    EXPECT_EQ(f.number("SET-TEMP"), -10);
    // Any star of the field inside the sub-frame shows at its binned place.
    const auto inside = sim::StarField(sim::StarFieldSettings{}).stars(104, 54, 296, 246);
    ASSERT_FALSE(inside.empty());
    const auto bright =
        *std::max_element(inside.begin(), inside.end(),
                          [](const sim::Star& a, const sim::Star& b) { return a.flux < b.flux; });
    EXPECT_GT(f.at(long(bright.x - 100) / 2, long(bright.y - 50) / 2), median(f.pixels) + 200);
}

TEST_F(ExposeImages, CountNumbersTheFiles)
{
    RunResult r = expose({"--time", "1", "--count", "3", "--out", dir.file("run.fits"), "--preview",
                          dir.file("run.png")});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(files(), (std::vector<std::string>{"run-001.fits", "run-001.png", "run-002.fits",
                                                 "run-002.png", "run-003.fits", "run-003.png"}));
    std::vector<std::string> starts;
    for (const char* name : {"run-001.fits", "run-002.fits", "run-003.fits"}) {
        const FitsImage f = read_fits(dir.file(name));
        EXPECT_EQ(f.width, 560);
        starts.push_back(f.text("DATE-OBS"));
        EXPECT_NE(r.out.find(dir.file(name) + ": 560 x 380 pixels"), std::string::npos) << r.out;
    }
    EXPECT_LE(starts[0], starts[1]);
    EXPECT_LE(starts[1], starts[2]);
}

// The output name is followed, not replaced: a link stays a link and its
// target gets the image; a FIFO gets the image and stays a FIFO.
TEST_F(ExposeImages, TheOutputNameLeadsWhereItPoints)
{
    std::filesystem::create_directory(dir.file("night"));
    std::filesystem::create_symlink("night/m42.fits", dir.file("latest.fits"));
    RunResult r = expose({"--time", "1", "--out", dir.file("latest.fits")});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(std::filesystem::is_symlink(dir.file("latest.fits")));
    EXPECT_EQ(read_fits(dir.file("night/m42.fits")).width, 560);

    const std::string fifo = dir.file("pipe.fits");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // The reader stays open; the image (about 430 kB) is drained as it comes.
    const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    std::string received;
    Process zeb("zeb", {"expose", "zebcam0", "--time", "1", "--bin", "4", "--out", fifo});
    ASSERT_TRUE(zeb.started());
    pollfd p{reader, POLLIN, 0};
    for (;;) {
        ASSERT_GE(poll(&p, 1, 30000), 1) << "nothing came through the FIFO";
        char chunk[65536];
        const ssize_t n = read(reader, chunk, sizeof chunk);
        if (n <= 0 && !received.empty())
            break;  // the writer is done
        if (n > 0)
            received.append(chunk, size_t(n));
    }
    close(reader);
    EXPECT_EQ(zeb.wait(), 0);
    EXPECT_TRUE(std::filesystem::is_fifo(fifo));
    write_file(dir.file("received.fits"), received);
    EXPECT_EQ(read_fits(dir.file("received.fits")).width, 140);
}

// Numbered names meet where the names given did not: nothing is written
// over the image with its own preview.
TEST_F(ExposeImages, AnImageIsNeverWrittenOverByItsPreview)
{
    std::filesystem::create_symlink("run-001.fits", dir.file("peek-001.png"));
    RunResult r = expose({"--time", "1", "--count", "2", "--out", dir.file("run.fits"), "--preview",
                          dir.file("peek.png")});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "zeb: " + dir.file("run-001.fits") + " and " + dir.file("peek-001.png") +
                         " are the same file: nothing written\n");
    EXPECT_FALSE(std::filesystem::exists(dir.file("run-001.fits")));
}

// The bulk-in requests before a bias frame's image data: three replies when
// the camera is opened, then the tool's status check, shutter, temperature,
// exposure, and one exposure status and device status (a bias frame is over
// at once).  A 560 x 380 frame comes in reads of 65024 bytes, 58 rows and a
// bit each: the second read brings row 59 on.
const char second_image_read[] = "10";

TEST_F(ExposeImages, ADownloadThatFailsPartWayLeavesNoFile)
{
    // The library reports a row whose data did not arrive.
    const std::string lost =
        "zeb: the download from zebcam0 failed at row 59 of 380: -5 "
        "(input/output error: a transfer failed or moved too few bytes)\n";
    struct Case {
        const char* what;
        std::string fault;
        std::string err;
    } cases[] = {
        {"a failed read", R"("fail": true)", lost},
        {"a camera that stops answering", R"("mute": true, "count": 0)", lost},
        {"a camera unplugged", R"("unplug": true)", lost},
        {"a frame that ends early", R"("end_stream": true)", lost},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        simulation.describe(camera(R"(, "faults": [{"on": "bulk_in", "after": )" +
                                   std::string(second_image_read) + ", " + c.fault + "}]"));
        RunResult r =
            expose({"--bias", "--out", dir.file("bias.fits"), "--preview", dir.file("bias.png")});
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(files(), std::vector<std::string>{}) << "nothing half-written";
    }
    // The same count without a fault, and with a transfer one byte short
    // (the camera splits a sample between two transfers): the frame
    // arrives whole.
    for (const std::string& fault :
         {std::string(), R"(, "faults": [{"on": "bulk_in", "after": )" +
                             std::string(second_image_read) + R"(, "deliver": 65023}])"}) {
        SCOPED_TRACE(fault);
        simulation.describe(camera(fault));
        RunResult r = expose({"--bias", "--out", dir.file("bias.fits")});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(read_fits(dir.file("bias.fits")).height, 380);
        std::filesystem::remove(dir.file("bias.fits"));
    }
}

// The requests of the first exposure status poll of a light frame (bulk
// in) and of the exposure request itself (bulk out).
const char first_exposure_status[] = "7", first_device_status[] = "8", exposure_request[] = "6";

TEST_F(ExposeImages, ACameraFailingDuringTheExposureLeavesNoFile)
{
    const std::string io = "-5 (input/output error: a transfer failed or moved too few bytes)\n";
    struct Case {
        const char* what;
        std::string fault;
        std::string err;
    } cases[] = {
        {"an exposure that does not start",
         R"("on": "bulk_out", "after": )" + std::string(exposure_request) +
             R"(, "mute": true, "count": 0)",
         "zeb: cannot start the exposure on zebcam0: " + io},
        {"a camera that stops answering while exposing",
         R"("on": "bulk_in", "after": )" + std::string(first_exposure_status) +
             R"(, "mute": true, "count": 0)",
         "zeb: cannot read the exposure status on zebcam0: " + io},
        {"a camera unplugged while exposing",
         R"("on": "bulk_in", "after": )" + std::string(first_exposure_status) +
             R"(, "unplug": true)",
         "zeb: cannot read the exposure status on zebcam0: " + io},
        {"a device status that fails",
         R"("on": "bulk_in", "after": )" + std::string(first_device_status) + R"(, "fail": true)",
         "zeb: cannot read the device status on zebcam0: " + io},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        simulation.describe(camera(R"(, "faults": [{)" + c.fault + "}]"));
        RunResult r = expose(
            {"--time", "100", "--out", dir.file("m51.fits"), "--preview", dir.file("m51.png")});
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(files(), std::vector<std::string>{}) << "nothing written";
    }
}

// The second of three bias frames: its exposure status poll (the first
// frame took requests 0 to 15, the second's temperature and exposure 16
// and 17).
const char second_frame_status[] = "18";

TEST_F(ExposeImages, ImagesFinishedBeforeAFailureStay)
{
    simulation.describe(camera(R"(, "faults": [{"on": "bulk_in", "after": )" +
                               std::string(second_frame_status) + R"(, "unplug": true}])"));
    RunResult r = expose({"--bias", "--count", "3", "--out", dir.file("bias.fits"), "--preview",
                          dir.file("bias.png")});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err,
              "zeb: cannot read the exposure status on zebcam0: -5 (input/output error: a "
              "transfer failed or moved too few bytes)\n");
    EXPECT_EQ(r.out.substr(0, r.out.find('\n')),
              dir.file("bias-001.fits") + ": 560 x 380 pixels, bias frame, 0 s, bin 1");
    EXPECT_EQ(files(), (std::vector<std::string>{"bias-001.fits", "bias-001.png"}));
    EXPECT_EQ(read_fits(dir.file("bias-001.fits")).height, 380);
}

// A product-2 camera, which the library reads out itself in batches of
// rows.
std::string product2_camera(const std::string& extra = "")
{
    return R"({
  "time_scale": 0.001,
  "usb": [{
    "name": "zebpro1", "product_id": 2, "release": "0x0210", "serial": "ZP02-0042",
    "camera": {"hwrev": "0x0102", "name": "ZP-TEST",
               "array": [300, 200], "visible": [10, 4, 280, 190], "pixel": [20, 20]})" +
           extra + R"(
  }]
})";
}

TEST_F(ExposeImages, AProduct2CameraTakesImagesAndReportsAShortBatch)
{
    simulation.describe(product2_camera());
    const std::string out = dir.file("ngc7000.fits");
    RunResult r = run_program("zeb", {"expose", "zebpro1", "--time", "100", "--out", out});
    ASSERT_EQ(r.status, 0) << r.err;
    const FitsImage f = read_fits(out);
    EXPECT_EQ(f.width, 280);
    EXPECT_EQ(f.height, 190);
    EXPECT_EQ(f.text("INSTRUME"), "ZP-TEST");
    EXPECT_EQ(f.number("XPIXSZ"), 20);
    // The sky's background (bias 1000 and 100 s of glow), nothing missing.
    EXPECT_GT(median(f.pixels), 1100);
    EXPECT_GT(*std::min_element(f.pixels.begin(), f.pixels.end()), 900);

    // Every reply up to 1000 bytes passes; the batches of rows do not.
    std::filesystem::remove(out);
    simulation.describe(
        product2_camera(R"(, "faults": [{"on": "bulk_in", "count": 0, "deliver": 1000}])"));
    r = run_program("zeb", {"expose", "zebpro1", "--time", "100", "--out", out});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err,
              "zeb: the download from zebpro1 failed at row 1 of 190: -5 (input/output "
              "error: a transfer failed or moved too few bytes)\n");
    EXPECT_EQ(files(), std::vector<std::string>{});
}

// A parallel-port camera is taken by its port's name alone, on the register
// route on Linux and the driver route under wine, like any other camera.
TEST_F(ExposeImages, AParallelPortCameraTakesImagesByItsPortName)
{
    simulation.describe(R"({"time_scale": 0.001, "parallel": [
      {"name": "ccdpar0", "model": "camera", "camera": {"hwrev": 2, "model_id": 1}}]})");
    const std::string out = dir.file("m57.fits");
    const RunResult r = run_program("zeb", {"expose", "ccdpar0", "--time", "30", "--out", out});
    ASSERT_EQ(r.status, 0) << r.err;
    const FitsImage f = read_fits(out);
    EXPECT_EQ(f.width, 512);  // the KAF-0260C0-2's visible area
    EXPECT_EQ(f.height, 512);
    EXPECT_EQ(f.text("INSTRUME"), "KAF-0260C0-2");
    EXPECT_EQ(f.number("EXPTIME"), 30);
    // A sky with stars: something stands well above the background.
    const double background = median(f.pixels);
    EXPECT_GT(*std::max_element(f.pixels.begin(), f.pixels.end()), background + 200);

    const RunResult cool = run_program("zeb", {"cool", "CCDPAR0"});
    EXPECT_EQ(cool.status, 0) << cool.err;
    EXPECT_EQ(cool.out.rfind("Temperature", 0), 0u) << cool.out;
}

TEST_F(ExposeImages, CoolReachesItsSetPoint)
{
    RunResult r = run_program("zeb", {"cool", "zebcam0"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out.substr(0, r.out.find('\n')), "Temperature   20.00 C");
    EXPECT_NE(r.out.find("\nCooler power  0 %\n"), std::string::npos) << r.out;

    // About 120 simulated seconds from 20 to -10: a tenth of a real second.
    r = run_program("zeb", {"cool", "zebcam0", "--set", "-10", "--wait"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    const double reached = std::stod(r.out.substr(std::string("Temperature   ").size()));
    EXPECT_NEAR(reached, -10, 0.5) << r.out;
    EXPECT_NE(r.out.find("\nTemperature 2 "), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("\nCooler power  "), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("\nCooler power  0 %"), std::string::npos) << "the cooler works";
    EXPECT_NE(r.out.find("\nSet point     -10.00 C\n"), std::string::npos) << r.out;

    // 40 degrees below the ambient 20 is as cold as it gets.
    // A fifth of a real second is 200 simulated seconds, long enough to
    // get there.
    r = run_program("zeb", {"cool", "zebcam0", "--set", "-30", "--wait", "--timeout", "0.2"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err.substr(0, r.err.find(": it is at")),
              "zeb: zebcam0 did not reach -30.00 C within 0.2 s");
    const double coldest = std::stod(r.err.substr(r.err.find(": it is at ") + 11));
    EXPECT_NEAR(coldest, -20, 1) << r.err;
    EXPECT_EQ(r.out, "");
}

TEST_F(ExposeImages, CoolSaysWhatFailed)
{
    const std::string io = "-5 (input/output error: a transfer failed or moved too few bytes)\n";
    struct Case {
        const char* what;
        std::string fault;
        std::vector<std::string> args;
        std::string err;
    } cases[] = {
        // Requests 0 to 2 open the camera.
        {"a camera that stops answering",
         R"("on": "bulk_in", "after": 3, "mute": true, "count": 0)",
         {},
         "zeb: cannot read the temperature of zebcam0: " + io},
        {"a set point the camera does not take",
         R"("on": "bulk_out", "after": 3, "fail": true)",
         {"--set", "-10"},
         "zeb: cannot set the temperature of zebcam0: " + io},
        // -30 is beyond what the cooler reaches: the wait goes on polling
        // however slowly the program runs, until the camera is unplugged.
        {"a camera unplugged while cooling",
         R"("on": "bulk_in", "after": 6, "unplug": true)",
         {"--set", "-30", "--wait"},
         "zeb: cannot read the temperature of zebcam0: " + io},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        simulation.describe(camera(R"(, "faults": [{)" + c.fault + "}]"));
        std::vector<std::string> args = {"cool", "zebcam0"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        RunResult r = run_program("zeb", args);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(r.out, "");
    }
}

}  // namespace
