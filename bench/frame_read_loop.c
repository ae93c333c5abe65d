/*
 * The C side of the Python package's benchmark (bench/python_readout.py):
 * a camera's frame read through the public API as `zeb expose` downloads
 * it: row by row with ZEBGrabRow, each row checked for a row of zeros.  The
 * benchmark loads this module into its own process and calls it on the
 * camera the package opened, turn about with the package.
 */
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <libzeb.h>

/* Every row into its place in `pixels` (rows `stride` bytes apart): 0, an
 * error of ZEBGrabRow, or 1 + the row that came as zeros. */
ZEB_EXPORT int32_t zeb_bench_read_frame(zeb_handle camera, void* pixels, int32_t columns,
                                        int32_t rows, ptrdiff_t stride)
{
    for (int32_t r = 0; r < rows; ++r) {
        uint16_t* row = (uint16_t*)((char*)pixels + r * stride);
        const int32_t error = ZEBGrabRow(camera, row, columns);
        if (error)
            return error;
        int32_t i = 0;
        while (i < columns && row[i] == 0)
            ++i;
        if (i == columns)
            return 1 + r;
    }
    return 0;
}

/* As zeb expose reads each image: into pixels made for it, zero-filled (its
 * std::vector::assign), given back afterwards.  -12 when there is no memory. */
ZEB_EXPORT int32_t zeb_bench_read_new_frame(zeb_handle camera, int32_t columns, int32_t rows)
{
    const size_t bytes = (size_t)columns * (size_t)rows * 2;
    void* pixels = malloc(bytes);
    if (!pixels)
        return ZEB_ERR_NO_MEMORY;
    memset(pixels, 0, bytes);
    const int32_t result = zeb_bench_read_frame(camera, pixels, columns, rows, columns * 2);
    free(pixels);
    return result;
}
