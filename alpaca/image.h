// A camera's image as Alpaca clients take it, and its two encodings.
//
// Alpaca's ImageArray is Array[NumX, NumY] serialised with the rightmost
// index fastest: all of column 0 from top to bottom, then column 1, ...  The
// image is kept in that order from the moment it is downloaded (each strip
// of rows turned into columns as it arrives), so that both encodings are
// written straight from memory.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace alpaca {

class Image {
public:
    Image(int32_t width, int32_t height);

    int32_t width() const { return width_; }
    int32_t height() const { return height_; }
    // Pixel (x, y), x across and y down from the top-left corner.
    uint16_t at(int32_t x, int32_t y) const { return columns_[size_t(x) * height_ + y]; }
    // Every pixel, column after column.
    const std::vector<uint16_t>& columns() const { return columns_; }

    // Puts `count` rows from row `first` on, given top row first, each
    // `width()` pixels long, into their columns.
    void put_rows(int32_t first, int32_t count, const uint16_t* rows);

    // A smaller copy for people to look at, row after row (top row first),
    // at most `largest` pixels on its longer side: each pixel the mean of
    // the block it stands for.
    std::vector<uint16_t> preview(int32_t largest, int32_t* width, int32_t* height) const;

private:
    int32_t width_, height_;
    std::vector<uint16_t> columns_;
};

// The 44 bytes that open an ImageBytes response (metadata version 1): the
// error number, both transaction ids, the data's offset (44), the element
// type of the image (Int32, as ImageArray defines it) and of what is sent
// (UInt16), the rank 2 and the two dimensions.
std::string image_bytes_metadata(int error, uint32_t client_transaction,
                                 uint32_t server_transaction, int32_t width, int32_t height);

// The JSON text of an ImageArray response, made a part at a time: the
// opening ({"Type":2,"Rank":2,"Value":[), one column per call
// ([p0,p1,...]), and the closing with the transaction fields.
std::string json_image_opening();
void append_json_column(const Image& image, int32_t x, std::string* out);
std::string json_image_closing(uint32_t client_transaction, uint32_t server_transaction);

}  // namespace alpaca
