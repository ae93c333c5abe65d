// What the two USB camera families share around their own protocols: the
// checks before an exposure and a row, the image area's common rules, and
// the refusal of video by cameras without it.
#pragma once

#include <cstdint>

#include "libzeb/camera/camdata.h"
#include "libzeb/include/libzeb.h"

// Both families: no single exposure while video streams ("Video mode has
// started.", -22); 0 otherwise.
int zeb_usb_expose_allowed(const camdata* cam);

// Both families, before a row: the width delivered, at most the image
// width ("Requested row too wide, truncating." and the two widths when the
// caller asks for more).  -12 when the transfer buffer is missing.
int zeb_usb_row_width(const camdata* cam, int32_t width, int32_t* delivered);

// Both families: an area with a negative corner is refused ("Area out of
// bounds: ..." at FAIL, -22); an accepted one is logged ("Setting image
// area to: ...").
int zeb_usb_area_accepted(int32_t ul_x, int32_t ul_y, int32_t lr_x, int32_t lr_y);

// USB cameras take no other depth than 16 bits: -22, no message.
int zeb_usb_set_bit_depth(zeb_handle handle, int32_t depth);

// Width and height of the image area, as the exposure delivers them (in
// 64 bits: the corners may be anything a caller set).
int64_t zeb_image_width(const camdata* cam);
int64_t zeb_image_height(const camdata* cam);
// A 64-bit count kept in a 32-bit member of the record.
int32_t zeb_clamp32(int64_t v);

// What a camera without the video capability answers to every video
// operation: "Video mode not supported." at FAIL, -22.
int zeb_usb_video_not_supported();
