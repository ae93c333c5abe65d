// What the tests of several cameras and several programs at once share:
// two simulated cameras, described in a file, and the frames they take
// checked pixel for pixel against frames rendered here.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "support/library_session.h"
#include "support/sky_frames.h"
#include "support/temp_dir.h"

// Two cameras on a clock a hundred times fast: zebcam0, product 10 read
// through two sections and two outputs, and zebpro0, product 2, each with a
// star field of its own.  The service that serves them stays a second after
// the last process has gone.
std::string two_cameras();
constexpr size_t product10 = 0, product2 = 1;

class Sharing : public LibrarySession {
protected:
    void SetUp() override;
    void TearDown() override;

    // The description in a file of its own: a service of its own, started
    // afresh, whose cameras count their frames from the start.
    std::string description_file() const { return dir.file("cameras.json"); }
    // This process and the programs it starts use the service's devices.
    void use_the_service();

    // Whether the frame is the camera's frame number `expected` (or, with
    // -1, any of its first `up_to`), pixel for pixel; the number it is.
    int64_t check_frame(size_t camera, const FrameRequest& frame,
                        const std::vector<uint16_t>& pixels, uint64_t up_to) const;

    TempDir dir;
    std::unique_ptr<SkyFrames> frames[2];
};
