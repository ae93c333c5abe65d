/*
 * Fills a zeroed buffer from the camera a row at a time, asking the watcher before each row and
 * ending at the first row that fails.
 */
#include "tools/focus/frame_download.h"

namespace focus {

Download download_frame(zeb_handle camera, int32_t columns, int32_t rows,
                        std::vector<uint16_t>* pixels, const WaitWatch& watch)
{
    pixels->assign(size_t(columns) * size_t(rows), 0);
    for (int32_t r = 0; r < rows; ++r) {
        if (watch.stop && watch.stop())
            return {WaitEnd::stopped, 0, r};
        uint16_t* row = pixels->data() + size_t(r) * size_t(columns);
        if (const int error = ZEBGrabRow(camera, row, columns))
            return {WaitEnd::failed, error, r};
        // A row that the library returned without error but that holds only zeros ends the
        // download with error 0, which tells it apart from a library failure.
        if (!row_arrived(row, columns))
            return {WaitEnd::failed, 0, r};
        if (watch.seen)
            watch.seen(r);
    }
    return {};
}

}  // namespace focus
