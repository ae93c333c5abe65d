// Two cameras exposing and downloading at the same time: from two threads
// of one process (on devices simulated inside it, or served by the
// simulator service) and from two processes sharing the service.  Every
// frame comes back pixel for pixel as rendered here, as the frame of its
// own exposure.
#include <string>
#include <thread>
#include <vector>

#include "libzeb/include/libzeb.h"
#include "sharing.h"
#include "support/fits_image.h"
#include "support/process.h"

namespace {

// Three frames of each camera, each with its own area, binning, time and
// shutter.
std::vector<FrameRequest> frames_of(size_t camera)
{
    if (camera == product10)
        return {{16, 8, 304, 232, 1, 2.0, false},
                {40, 20, 200, 120, 2, 5.0, false},
                {16, 8, 116, 108, 1, 1.0, true}};
    return {{10, 4, 290, 194, 1, 3.0, false},
            {50, 30, 250, 150, 2, 1.5, false},
            {10, 4, 90, 84, 1, 2.0, true}};
}

const char* const names[] = {"zebcam0", "zebpro0"};

// The frames each camera delivered, in order, have its frame numbers one
// after the other.
void expect_one_after_the_other(const std::vector<int64_t>& numbers)
{
    for (size_t i = 1; i < numbers.size(); ++i)
        EXPECT_EQ(numbers[i], numbers[i - 1] + 1) << "frame " << i;
}

class CamerasAtOnce : public Sharing, public ::testing::WithParamInterface<bool> {};

TEST_P(CamerasAtOnce, FromTwoThreads)
{
    if (GetParam()) {
#ifdef _WIN32
        GTEST_SKIP() << "no simulator service on Windows";
#endif
        use_the_service();
    } else {
        simulate(two_cameras());
    }
    zeb_handle h[2] = {-1, -1};
    for (size_t c : {product10, product2})
        ASSERT_EQ(ZEBOpen(&h[c], names[c], ZEB_IFACE_USB | ZEB_TYPE_CAMERA), 0) << names[c];
    struct Taken {
        std::vector<std::vector<uint16_t>> pixels;
        int error = 0;
        std::string doing;
    } taken[2];
    std::vector<std::thread> threads;
    for (size_t c : {product10, product2})
        threads.emplace_back([&, c] {
            for (const FrameRequest& f : frames_of(c)) {
                std::vector<uint16_t> pixels;
                taken[c].error = take_frame(h[c], f, &pixels, &taken[c].doing);
                if (taken[c].error)
                    return;
                taken[c].pixels.push_back(pixels);
            }
        });
    for (auto& t : threads)
        t.join();
    for (size_t c : {product10, product2}) {
        SCOPED_TRACE(names[c]);
        ASSERT_EQ(taken[c].error, 0) << taken[c].doing;
        std::vector<int64_t> numbers;
        for (size_t i = 0; i < frames_of(c).size(); ++i)
            numbers.push_back(check_frame(c, frames_of(c)[i], taken[c].pixels[i], 4));
        expect_one_after_the_other(numbers);
    }
}

INSTANTIATE_TEST_SUITE_P(, CamerasAtOnce, ::testing::Values(false, true), [](const auto& info) {
    return info.param ? "OnTheService" : "InsideTheProcess";
});

#ifndef _WIN32

// zeb expose on each camera, at the same time, three images each.
TEST_F(Sharing, TwoCamerasFromTwoProcesses)
{
    use_the_service();
    const FrameRequest runs[2] = {frames_of(product10)[1], frames_of(product2)[0]};
    std::vector<std::unique_ptr<Process>> programs;
    for (size_t c : {product10, product2}) {
        const FrameRequest& f = runs[c];
        programs.push_back(std::make_unique<Process>(
            "zeb",
            std::vector<std::string>{"expose", names[c], "--time", std::to_string(f.seconds),
                                     "--count", "3", "--bin", std::to_string(f.bin), "--area",
                                     std::to_string(f.left) + "," + std::to_string(f.top) + "," +
                                         std::to_string(f.right) + "," + std::to_string(f.bottom),
                                     "--out", dir.file(std::string(names[c]) + ".fits")},
            dir.file(std::string(names[c]) + ".out"), dir.file(std::string(names[c]) + ".err")));
        ASSERT_TRUE(programs.back()->started());
    }
    for (size_t c : {product10, product2}) {
        SCOPED_TRACE(names[c]);
        EXPECT_EQ(programs[c]->wait(), 0) << read_file(dir.file(std::string(names[c]) + ".err"));
        std::vector<int64_t> numbers;
        for (int i = 1; i <= 3; ++i) {
            const FitsImage image(
                dir.file(std::string(names[c]) + "-00" + std::to_string(i) + ".fits"));
            ASSERT_EQ(image.status, 0);
            numbers.push_back(check_frame(c, runs[c], image.pixels, 4));
        }
        expect_one_after_the_other(numbers);
    }
}

#endif

}  // namespace
