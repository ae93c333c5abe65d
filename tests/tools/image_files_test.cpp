// What zeb expose writes: FITS files (read back with cfitsio and checked by
// fitsverify), PNG previews (decoded with libpng), whole files only, and the
// summary of an image.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fitsio.h>
#include <png.h>
#include <string>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#include <vector>

#include "support/temp_dir.h"
#include "tools/zeb/fits_writer.h"
#include "tools/zeb/image_summary.h"
#include "tools/zeb/output_file.h"
#include "tools/zeb/png_preview.h"

namespace {

// A sky of 1000 with a little ripple, two stars and a hot pixel.
std::vector<uint16_t> test_image(int width, int height)
{
    std::vector<uint16_t> pixels(size_t(width) * height);
    const double stars[][3] = {{20.3, 15.6, 30000}, {60.5, 40.2, 8000}};
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            double v = 1000 + 6 * std::sin(x * 12.9898 + y * 78.233);
            for (const auto& s : stars) {
                const double d2 =
                    (x + 0.5 - s[0]) * (x + 0.5 - s[0]) + (y + 0.5 - s[1]) * (y + 0.5 - s[1]);
                v += s[2] * std::exp(-d2 / (2 * 1.2 * 1.2));
            }
            pixels[size_t(y) * width + x] = uint16_t(std::min(v, 65535.0));
        }
    pixels[size_t(30) * width + 5] = 9000;  // a hot pixel
    return pixels;
}

class ImageFiles : public ::testing::Test {
protected:
    TempDir dir;
};

// One clock for every FITS file: UTC to the millisecond, cut (a start at
// .9996 s is still in its second), across days, years and 1970.
TEST(FitsTime, IsUtcToTheMillisecond)
{
    using namespace std::chrono;
    const struct {
        sys_time<microseconds> when;
        const char* text;
    } cases[] = {
        {sys_days{2024y / May / 1} + 21h + 4min + 5s + 250ms, "2024-05-01T21:04:05.250"},
        {sys_days{2023y / December / 31} + 23h + 59min + 59s + 999600us, "2023-12-31T23:59:59.999"},
        {sys_days{2024y / February / 29} + 7ms, "2024-02-29T00:00:00.007"},
        {sys_days{1970y / January / 1} - 1ms, "1969-12-31T23:59:59.999"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(cli::fits_time(time_point_cast<system_clock::duration>(c.when)), c.text);
}

// A FITS file as a reader sees it: the image and the cards both ways of
// making it write (the checks fail the test that calls it).
void expect_fits_file(const std::string& path, int width, int height,
                      const std::vector<uint16_t>& pixels, const std::string& report)
{
    fitsfile* f = nullptr;
    int status = 0;
    ASSERT_EQ(fits_open_file(&f, path.c_str(), READONLY, &status), 0) << path;
    int bitpix = 0, naxis = 0;
    long axes[2] = {};
    fits_get_img_param(f, 2, &bitpix, &naxis, axes, &status);
    EXPECT_EQ(bitpix, SHORT_IMG) << "16-bit, stored signed";
    EXPECT_EQ(naxis, 2);
    EXPECT_EQ(axes[0], width);
    EXPECT_EQ(axes[1], height);
    double bzero = 0, exptime = 0;
    long binning = 0;
    char instrument[FLEN_VALUE] = {}, order[FLEN_VALUE] = {}, date[FLEN_VALUE] = {};
    fits_read_key(f, TDOUBLE, "BZERO", &bzero, nullptr, &status);
    fits_read_key(f, TDOUBLE, "EXPTIME", &exptime, nullptr, &status);
    fits_read_key(f, TLONG, "XBINNING", &binning, nullptr, &status);
    fits_read_key(f, TSTRING, "INSTRUME", instrument, nullptr, &status);
    fits_read_key(f, TSTRING, "ROWORDER", order, nullptr, &status);
    fits_read_key(f, TSTRING, "DATE", date, nullptr, &status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(bzero, 32768);
    EXPECT_EQ(exptime, 2.5);
    EXPECT_EQ(binning, 2);
    EXPECT_STREQ(instrument, "ZC-3200");
    EXPECT_STREQ(order, "TOP-DOWN");
    EXPECT_NE(date[0], 0) << "the file's date";
    std::vector<uint16_t> back(pixels.size());
    int any_null = 0;
    fits_read_img(f, TUSHORT, 1, LONGLONG(back.size()), nullptr, back.data(), &any_null, &status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(back, pixels) << "every pixel, the first row first";
    fits_close_file(f, &status);

    // An independent judge of the format.
    const std::string verdict_file = report + ".txt";
    const int verdict =
        std::system(("fitsverify -q '" + path + "' > '" + verdict_file + "' 2>&1").c_str());
    EXPECT_EQ(verdict, 0) << read_file(verdict_file);
    EXPECT_NE(read_file(verdict_file).find("verification OK"), std::string::npos)
        << read_file(verdict_file);
}

TEST_F(ImageFiles, FitsFilesHoldTheImageAndItsKeywords)
{
    const int width = 80, height = 50;
    std::vector<uint16_t> pixels = test_image(width, height);
    pixels[0] = 0;
    pixels[1] = 65535;
    pixels[2] = 32768;
    const std::vector<cli::FitsCard> cards = {{"INSTRUME", std::string("ZC-3200"), "camera model"},
                                              {"EXPTIME", 2.5, "[s] exposure time"},
                                              {"XBINNING", int64_t(2), "binning along x"},
                                              {"ROWORDER", std::string("TOP-DOWN"), ""}};
    // Made in memory, then written.
    cli::FitsBytes bytes;
    std::string error;
    ASSERT_TRUE(cli::make_fits(width, height, pixels.data(), cards, &bytes, &error)) << error;
    EXPECT_EQ(bytes.size() % 2880, 0u);
    const size_t data_blocks = (size_t(width) * height * 2 + 2879) / 2880;
    EXPECT_LE(bytes.size(), 2880 * (2 + data_blocks)) << "no more than the header and the data";
    const std::string path = dir.file("image.fits");
    ASSERT_TRUE(cli::write_whole_file(path, bytes.data(), bytes.size(), &error)) << error;
    expect_fits_file(path, width, height, pixels, dir.file("memory"));

    // Written by cfitsio under its final name's temporary one, which may
    // hold what cfitsio's own file name syntax would read otherwise; over
    // a file already there.
    for (const char* name : {"direct.fits", "!bang.fits", "cut[1].fits", "image.fits"}) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(
            cli::write_fits_file(dir.file(name), width, height, pixels.data(), cards, &error))
            << error;
        // Read under a plain name: readers do take cfitsio's syntax.
        std::filesystem::copy_file(dir.file(name), dir.file("check.fits"),
                                   std::filesystem::copy_options::overwrite_existing);
        expect_fits_file(dir.file("check.fits"), width, height, pixels, dir.file("disk"));
    }
    // Through a FIFO, from memory, to its reader.
    const std::string fifo = dir.file("pipe.fits");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    ASSERT_TRUE(cli::write_fits_file(fifo, width, height, pixels.data(), cards, &error)) << error;
    std::vector<unsigned char> piped(bytes.size() + 1);
    EXPECT_EQ(read(reader, piped.data(), piped.size()), ssize_t(bytes.size()));
    close(reader);
    piped.resize(bytes.size());
    write_file(dir.file("piped.fits"), std::string(piped.begin(), piped.end()));
    expect_fits_file(dir.file("piped.fits"), width, height, pixels, dir.file("piped"));
    // No temporary file is left.
    for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
        EXPECT_EQ(entry.path().string().find(".part-"), std::string::npos) << entry.path();
}

TEST_F(ImageFiles, PreviewsAreStretchedGreyPngs)
{
    const int width = 80, height = 50;
    const std::vector<uint16_t> pixels = test_image(width, height);
    const cli::ImageSummary summary = cli::summarize(width, height, pixels);
    std::vector<unsigned char> bytes;
    std::string error;
    ASSERT_TRUE(cli::make_png_preview(width, height, pixels, summary, &bytes, &error)) << error;

    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    ASSERT_TRUE(png_image_begin_read_from_memory(&image, bytes.data(), bytes.size()))
        << image.message;
    EXPECT_EQ(image.width, png_uint_32(width));
    EXPECT_EQ(image.height, png_uint_32(height));
    image.format = PNG_FORMAT_GRAY;
    std::vector<uint8_t> grey(PNG_IMAGE_SIZE(image));
    ASSERT_TRUE(png_image_finish_read(&image, nullptr, grey.data(), 0, nullptr)) << image.message;
    // The stretch: the sky dark grey, the star's core white, below the sky black.
    const auto stretch = cli::preview_stretch(summary);
    for (size_t i = 0; i < grey.size(); ++i)
        ASSERT_EQ(grey[i], stretch[pixels[i]]) << i;
    EXPECT_NEAR(stretch[summary.median], 64, 2);
    EXPECT_EQ(stretch[summary.max], 255);
    EXPECT_EQ(stretch[900], 0);
    EXPECT_GT(stretch[1100], 128) << "faint light is lifted";
    // An image with nothing above its median is mid-grey.
    const std::vector<uint16_t> flat(100, 1234);
    EXPECT_EQ(cli::preview_stretch(cli::summarize(10, 10, flat))[1234], 128);
}

TEST_F(ImageFiles, TheSummaryCountsStarsNotHotPixels)
{
    const std::vector<uint16_t> pixels = test_image(80, 50);
    const cli::ImageSummary s = cli::summarize(80, 50, pixels);
    EXPECT_EQ(s.stars, 2);
    EXPECT_NEAR(s.median, 1000, 3);
    EXPECT_GT(s.noise, 2);
    EXPECT_LT(s.noise, 9);
    EXPECT_GT(s.max, 20000) << "the brightest star's core";
    EXPECT_LT(s.min, 1000);
    // Saturated everywhere: no stars.
    const std::vector<uint16_t> full(400, 65535);
    EXPECT_EQ(cli::summarize(20, 20, full).stars, 0);
}

TEST_F(ImageFiles, FilesAreNumberedBeforeTheirExtension)
{
    struct Case {
        const char* path;
        int index, count;
        const char* name;
    } cases[] = {
        {"m31.fits", 1, 1, "m31.fits"},           {"m31.fits", 1, 3, "m31-001.fits"},
        {"m31.fits", 12, 12, "m31-012.fits"},     {"m31.fits", 7, 1500, "m31-0007.fits"},
        {"night.1/m31", 2, 5, "night.1/m31-002"}, {"dir/.hidden", 2, 5, "dir/.hidden-002"},
        {"a.b.fit", 3, 3, "a.b-003.fit"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(cli::numbered_name(c.path, c.index, c.count), c.name) << c.path;
}

TEST_F(ImageFiles, FilesAppearWholeOrNotAtAll)
{
    const std::string path = dir.file("out.fits");
    std::string error;
    write_file(path, "old");
    ASSERT_TRUE(cli::write_whole_file(path, {'n', 'e', 'w'}, &error)) << error;
    EXPECT_EQ(read_file(path), "new");
    EXPECT_TRUE(cli::can_write_output(path, &error));
    // Nothing else is left in the directory: no temporary files.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()),
                            std::filesystem::directory_iterator()),
              1);

    const std::string nowhere = dir.file("no/such/dir/out.fits");
    EXPECT_FALSE(cli::can_write_output(nowhere, &error));
    EXPECT_FALSE(cli::write_whole_file(nowhere, {'x'}, &error));
    EXPECT_NE(error.find("No such file or directory"), std::string::npos) << error;
    // A directory in the way of the final name: the rename fails, and the
    // temporary file goes.
    std::filesystem::create_directory(dir.file("taken.fits"));
    std::filesystem::create_directory(dir.file("taken.fits/inside"));
    EXPECT_FALSE(cli::write_whole_file(dir.file("taken.fits"), {'x'}, &error));
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()),
                            std::filesystem::directory_iterator()),
              2);
}

namespace fs = std::filesystem;

// A name that leads somewhere else than a plain file is written where it
// leads, and stays what it was: a link stays a link (its target gets the
// file), a FIFO and a character device are written through.
TEST_F(ImageFiles, TheOutputNameStaysWhatItIs)
{
    std::string error;
    // A link to a file, to a file not made yet, and through a link to a
    // directory.
    write_file(dir.file("real.fits"), "old");
    fs::create_symlink("real.fits", dir.file("link.fits"));
    fs::create_symlink(dir.file("later.fits"), dir.file("ahead.fits"));
    fs::create_directory(dir.file("night"));
    fs::create_directory_symlink("night", dir.file("tonight"));
    fs::create_symlink("m42.fits", dir.file("night/latest.fits"));
    const struct {
        const char* name;
        const char* file;  // where the bytes land
    } links[] = {
        {"link.fits", "real.fits"},
        {"ahead.fits", "later.fits"},
        {"tonight/latest.fits", "night/m42.fits"},
    };
    for (const auto& l : links) {
        SCOPED_TRACE(l.name);
        EXPECT_TRUE(cli::can_write_output(dir.file(l.name), &error)) << error;
        ASSERT_TRUE(cli::write_whole_file(dir.file(l.name), {'n', 'e', 'w'}, &error)) << error;
        EXPECT_TRUE(fs::is_symlink(dir.file(l.name)) || std::string(l.name) == l.file);
        EXPECT_EQ(read_file(dir.file(l.file)), "new");
    }
    EXPECT_TRUE(fs::is_symlink(dir.file("night/latest.fits")));

    // A FIFO, with its reader waiting: it gets the bytes, and stays a FIFO.
    const std::string fifo = dir.file("pipe.fits");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    EXPECT_TRUE(cli::can_write_output(fifo, &error)) << error;
    EXPECT_TRUE(cli::write_whole_file(fifo, {'f', 'i', 'f', 'o'}, &error)) << error;
    char got[16] = {};
    EXPECT_EQ(read(reader, got, sizeof got), 4);
    EXPECT_STREQ(got, "fifo");
    close(reader);
    EXPECT_TRUE(fs::is_fifo(fifo));

    // A character device of our own, the system's null device (only root
    // may make one).
    const std::string null = dir.file("null");
    if (mknod(null.c_str(), S_IFCHR | 0600, makedev(1, 3)) == 0) {
        EXPECT_TRUE(cli::can_write_output(null, &error)) << error;
        EXPECT_TRUE(cli::write_whole_file(null, {'x'}, &error)) << error;
        EXPECT_TRUE(fs::is_character_file(null));
    }

    // No temporary file is left anywhere.
    for (const auto& entry : fs::recursive_directory_iterator(dir.path()))
        EXPECT_EQ(entry.path().string().find(".part-"), std::string::npos) << entry.path();
}

TEST_F(ImageFiles, WhatCannotTakeAFileIsRefusedUpFront)
{
    std::string error;
    fs::create_directory(dir.file("taken.fits"));
    fs::create_symlink("taken.fits", dir.file("to-dir.fits"));
    fs::create_symlink("loop.fits", dir.file("loop.fits"));
    const struct {
        std::string name;
        const char* error;
    } cases[] = {
        {dir.file("taken.fits"), "it is a directory"},
        {dir.file("to-dir.fits"), "it is a directory"},
        {dir.file("loop.fits"), "Too many levels of symbolic links"},
    };
    for (const auto& c : cases) {
        error.clear();
        EXPECT_FALSE(cli::can_write_output(c.name, &error)) << c.name;
        EXPECT_EQ(error, c.error);
        error.clear();
        EXPECT_FALSE(cli::write_whole_file(c.name, {'x'}, &error)) << c.name;
        EXPECT_EQ(error, c.error);
    }
    EXPECT_TRUE(fs::is_directory(dir.file("taken.fits")));
    EXPECT_TRUE(fs::is_symlink(dir.file("loop.fits")));
}

// Names of one file however they are written, existing or not.
TEST_F(ImageFiles, SameFileComparesWhatTheNamesName)
{
    write_file(dir.file("x.fits"), "x");
    fs::create_hard_link(dir.file("x.fits"), dir.file("hard.fits"));
    fs::create_symlink("x.fits", dir.file("soft.fits"));
    fs::create_symlink("y.fits", dir.file("to-y.fits"));
    fs::create_directory(dir.file("sub"));
    const struct {
        std::string a, b;
        bool same;
    } cases[] = {
        {dir.file("x.fits"), dir.path().string() + "/./x.fits", true},
        {dir.file("x.fits"), dir.file("sub/../x.fits"), true},
        {dir.file("x.fits"), dir.file("hard.fits"), true},
        {dir.file("x.fits"), dir.file("soft.fits"), true},
        {dir.file("y.fits"), dir.path().string() + "//y.fits", true},  // neither exists yet
        {dir.file("y.fits"), dir.file("to-y.fits"), true},
        {dir.file("y.fits"), dir.file("sub/../y.fits"), true},
        {dir.file("x.fits"), dir.file("y.fits"), false},
        {dir.file("x.fits"), dir.file("x.png"), false},
        {dir.file("y.fits"), dir.file("sub/y.fits"), false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(cli::same_file(c.a, c.b), c.same) << c.a << " " << c.b;
    // Relative names against the working directory.
    const fs::path before = fs::current_path();
    fs::current_path(dir.path());
    EXPECT_TRUE(cli::same_file("./x.fits", "x.fits"));
    EXPECT_TRUE(cli::same_file("./new.fits", "new.fits"));
    EXPECT_TRUE(cli::same_file("new.fits", dir.file("new.fits")));
    fs::current_path(before);
}

}  // namespace
