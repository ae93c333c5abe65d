// Downloading the frame a camera exposed, row by row (ZEBGrabRow), the top
// row first.  The library reports a row whose data did not arrive, and the
// download fails with its error; a camera never reads a whole row of zeros
// above its bias either, so such a row fails the download too.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include <libzeb.h>

#include "tools/focus/device_waits.h"

namespace focus {

// Whether a row's data arrived: not a row of nothing but zeros.  (Inline,
// so that front ends that download in steps of their own need only this.)
inline bool row_arrived(const uint16_t* row, int32_t columns)
{
    return columns <= 0 || !std::all_of(row, row + columns, [](uint16_t v) { return v == 0; });
}

struct Download {
    WaitEnd end = WaitEnd::done;  // done, stopped (before a row) or failed
    int error = 0;                // failed: the library's error; 0 when no data arrived
    int32_t row = 0;              // failed: the row, from 0
};

// Fills *pixels with `rows` rows of `columns`.  `watch.stop` is asked
// before each row, `watch.seen` told the number of each row (from 0) that
// arrived.  The exposure is left as it is: the caller cancels it.
Download download_frame(zeb_handle camera, int32_t columns, int32_t rows,
                        std::vector<uint16_t>* pixels, const WaitWatch& watch = {});

}  // namespace focus
