/*
 * Encodes 8-bit grey or RGB pixels into PNG bytes in memory with libpng's simplified API, and
 * returns libpng's message when it refuses.
 */
#include "tools/focus/png_file.h"

#include <png.h>

namespace focus {

bool encode_png(int width, int height, bool colour, const uint8_t* pixels,
                std::vector<unsigned char>* file, std::string* error)
{
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = png_uint_32(width);
    image.height = png_uint_32(height);
    image.format = colour ? PNG_FORMAT_RGB : PNG_FORMAT_GRAY;
    png_alloc_size_t size = 0;
    // Once for the size, once to write.
    bool made = png_image_write_get_memory_size(image, size, 0, pixels, 0, nullptr);
    if (made) {
        file->resize(size);
        made = png_image_write_to_memory(&image, file->data(), &size, 0, pixels, 0, nullptr);
        // The second resize shrinks the vector to the size that the write reports, which may be
        // less than the first pass's estimate.
        file->resize(size);
    }
    if (!made || PNG_IMAGE_FAILED(image)) {
        *error = std::string("libpng: ") + image.message;
        png_image_free(&image);
        return false;
    }
    return true;
}

}  // namespace focus
