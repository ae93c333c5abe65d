/*
 * Builds the fixture the sharing tests use. SetUp writes the two-camera description into the
 * test's temporary directory and builds, for each camera, the frames it should take.
 * use_the_service points this process, and through ZEB_SIM the programs it starts, at a service
 * started from that file. check_frame matches a downloaded image against those frames, and
 * TearDown clears ZEB_SIM once the library session has ended.
 */
#include "sharing.h"

#include "support/environment.h"

std::string two_cameras()
{
    // A time_scale of 0.01 makes a simulated second last 10 real ms, so a 300-second exposure
    // takes about three real seconds.
    return R"json({
  "time_scale": 0.01,
  "service": {"linger": 1},
  "usb": [
    {"name": "zebcam0", "product_id": 10, "release": "0x0220", "serial": "SH10-0001",
     "camera": {"hwrev": "0x0201", "name": "ZC-SHARE", "sensor": "KAF-SHARE",
                "array": [320, 240], "visible": [16, 8, 288, 224], "pixel": [9, 9],
                "readout": {"sections": 2, "outputs": 2, "top_flush": 2, "right_offset": 1},
                "modes": ["Normal", "Fast Readout", "Low Noise"],
                "sky": {"seed": 11, "stars": 2000}}},
    {"name": "zebpro0", "product_id": 2, "release": "0x0210", "serial": "SH02-0001",
     "camera": {"hwrev": "0x0102", "name": "ZP-SHARE",
                "array": [300, 200], "visible": [10, 4, 280, 190], "pixel": [20, 20],
                "sky": {"seed": 12, "stars": 2000}}}
  ]
})json";
}

void Sharing::SetUp()
{
    LibrarySession::SetUp();
    write_file(description_file(), two_cameras());
    // Both SkyFrames are built from the same text that was written to the file; product10 and
    // product2 are the indices 0 and 1 of frames.
    for (size_t c : {product10, product2})
        frames[c] = std::make_unique<SkyFrames>(two_cameras(), c);
}

void Sharing::TearDown()
{
    LibrarySession::TearDown();
    // Emptying ZEB_SIM undoes use_the_service, so programs started by later tests do not inherit
    // the service path.
    set_environment("ZEB_SIM", "");
}

void Sharing::use_the_service()
{
    const std::string simulation = "service:" + description_file();
    // The same "service:" text goes to simulate() for this process and to ZEB_SIM for the child
    // processes started after it, so all of them use one service.
    simulate(simulation);
    set_environment("ZEB_SIM", simulation);
}

int64_t Sharing::check_frame(size_t camera, const FrameRequest& frame,
                             const std::vector<uint16_t>& pixels, uint64_t up_to) const
{
    // A negative number means the pixels matched none of the first up_to frames; it is still
    // returned, so the caller's own comparison fails as well.
    const int64_t n = frames[camera]->frame_number_of(pixels, frame, up_to);
    EXPECT_GE(n, 0) << "camera " << camera << ": a frame that is none the camera took ("
                    << frame.columns() << " x " << frame.rows() << " binned " << frame.bin << ")";
    return n;
}
