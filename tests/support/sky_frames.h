// The frames a simulated camera delivers, rendered here from the camera's
// description (its sensor and its sky) and each frame's parameters,
// independently of the simulated camera that took them: a frame that comes
// back pixel for pixel as rendered here came whole, from its own exposure.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "libzeb/include/libzeb.h"

namespace sim {
class Sky;
}

// One exposure as a program asks for it: the area in unbinned sensor
// coordinates (lower right exclusive), the binning, the time, dark or light.
struct FrameRequest {
    int32_t left = 0, top = 0, right = 0, bottom = 0;
    int32_t bin = 1;
    double seconds = 0;
    bool dark = false;
    int32_t columns() const { return (right - left) / bin; }
    int32_t rows() const { return (bottom - top) / bin; }
};

class SkyFrames {
public:
    // The camera `device` (its index in the "usb" list) of a description
    // (a JSON text).
    SkyFrames(const std::string& description, size_t device);
    ~SkyFrames();
    SkyFrames(const SkyFrames&) = delete;
    SkyFrames& operator=(const SkyFrames&) = delete;

    // The frame the camera's `frame_number`-th exposure delivers (the
    // camera counts its frames from 0 on; a product-2 camera from 1).
    std::vector<uint16_t> render(const FrameRequest& frame, uint64_t frame_number) const;
    // The number in [0, up_to] of the frame that `pixels` are, pixel for
    // pixel; -1 when they are no frame of the camera.
    int64_t frame_number_of(const std::vector<uint16_t>& pixels, const FrameRequest& frame,
                            uint64_t up_to) const;

private:
    struct Parts;
    std::unique_ptr<Parts> parts_;
};

// A frame taken through the public API on an open camera: its settings, the
// exposure, the wait until it is over, its rows.  0, or the first error
// with the call that returned it in *doing.
int take_frame(zeb_handle camera, const FrameRequest& frame, std::vector<uint16_t>* pixels,
               std::string* doing);
