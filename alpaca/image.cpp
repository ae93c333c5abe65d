/*
 * Keeps a camera image with pixel (x, y) at columns_[x * height + y] and writes it out without
 * reordering. put_rows transposes each arriving strip of rows into that layout, and preview
 * averages blocks into a smaller row-major copy. The free functions build either the ImageBytes
 * header or the JSON ImageArray text. The JSON comes in three calls that the caller joins: the
 * opening, every column from x = 0 up, then the closing.
 */
#include "alpaca/image.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cstring>

namespace alpaca {

// put_int copies native int32 values and the pixels go out as stored, so a big-endian host fails
// to build instead of sending swapped bytes.
static_assert(std::endian::native == std::endian::little,
              "ImageBytes is little-endian; this server writes its memory as it is");

// The sizes are multiplied as size_t, so an image of 50000 by 50000 pixels does not overflow
// int32.
Image::Image(int32_t width, int32_t height)
    : width_(width), height_(height), columns_(size_t(width) * size_t(height))
{
}

// Row r's pixel x is at rows[r * width + x] and lands at columns_[x * height + first + r]. With
// width 3 and first 2, rows[4] (r 1, x 1) goes to columns_[height + 3]. first + count must not
// pass height.
void Image::put_rows(int32_t first, int32_t count, const uint16_t* rows)
{
    // Column by column over the strip: each column's pixels of the strip
    // lie side by side in the destination.
    for (int32_t x = 0; x < width_; ++x) {
        uint16_t* column = &columns_[size_t(x) * height_ + first];
        const uint16_t* source = rows + x;
        for (int32_t r = 0; r < count; ++r)
            column[r] = source[size_t(r) * width_];
    }
}

// step is the longer side divided by largest, rounded up: 4001 by 3000 at 800 gives step 6 and a
// 666 by 500 preview. Pixels past width * step (here the last 5 columns) are left out. The sums
// are 64-bit, so a block of 65535s cannot overflow.
std::vector<uint16_t> Image::preview(int32_t largest, int32_t* width, int32_t* height) const
{
    const int32_t longer = std::max(width_, height_);
    const int32_t step = std::max<int32_t>(1, (longer + largest - 1) / largest);
    *width = std::max<int32_t>(1, width_ / step);
    *height = std::max<int32_t>(1, height_ / step);
    std::vector<uint64_t> sums(size_t(*width) * size_t(*height));
    for (int32_t x = 0; x < *width * step && x < width_; ++x) {
        const uint16_t* column = &columns_[size_t(x) * height_];
        const size_t px = size_t(x / step);
        for (int32_t y = 0; y < *height * step && y < height_; ++y)
            sums[size_t(y / step) * size_t(*width) + px] += column[y];
    }
    std::vector<uint16_t> out(sums.size());
    const uint64_t block = uint64_t(step) * uint64_t(step);
    std::transform(sums.begin(), sums.end(), out.begin(),
                   [&](uint64_t s) { return uint16_t(s / block); });
    return out;
}

namespace {

void put_int(std::string* out, size_t at, int32_t v) { std::memcpy(&(*out)[at], &v, 4); }

}  // namespace

std::string image_bytes_metadata(int error, uint32_t client_transaction,
                                 uint32_t server_transaction, int32_t width, int32_t height)
{
    constexpr int32_t element_int32 = 2, element_uint16 = 8;
    std::string m(44, '\0');
    put_int(&m, 0, 1);  // metadata version
    put_int(&m, 4, error);
    put_int(&m, 8, int32_t(client_transaction));
    put_int(&m, 12, int32_t(server_transaction));
    put_int(&m, 16, 44);  // where the data starts
    put_int(&m, 20, element_int32);
    put_int(&m, 24, error ? 0 : element_uint16);
    put_int(&m, 28, error ? 0 : 2);  // rank
    put_int(&m, 32, error ? 0 : width);
    put_int(&m, 36, error ? 0 : height);
    put_int(&m, 40, 0);
    return m;
}

std::string json_image_opening() { return R"({"Type":2,"Rank":2,"Value":[)"; }

// Eight bytes hold the longest uint16, 65535, written in decimal.
void append_json_column(const Image& image, int32_t x, std::string* out)
{
    if (x > 0)
        out->push_back(',');
    out->push_back('[');
    const uint16_t* column = &image.columns()[size_t(x) * image.height()];
    char digits[8];
    for (int32_t y = 0; y < image.height(); ++y) {
        if (y > 0)
            out->push_back(',');
        const auto end = std::to_chars(digits, digits + sizeof digits, column[y]).ptr;
        out->append(digits, end);
    }
    out->push_back(']');
}

// The error fields are fixed at success.
std::string json_image_closing(uint32_t client_transaction, uint32_t server_transaction)
{
    return R"(],"ClientTransactionID":)" + std::to_string(client_transaction) +
           R"(,"ServerTransactionID":)" + std::to_string(server_transaction) +
           R"(,"ErrorNumber":0,"ErrorMessage":""})";
}

}  // namespace alpaca
