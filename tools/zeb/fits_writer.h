// A 16-bit image as a FITS file, made with cfitsio.
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <variant>
#include <vector>

namespace cli {

// One header keyword.
struct FitsCard {
    std::string name;
    std::variant<std::string, double, int64_t> value;
    std::string comment;
};

// A FITS file made in memory: the bytes cfitsio wrote, kept where it wrote
// them (an image's file is as large as the image: it is never copied).
class FitsBytes {
public:
    const unsigned char* data() const { return static_cast<const unsigned char*>(memory_.get()); }
    size_t size() const { return size_; }

private:
    friend bool make_fits(int, int, const uint16_t*, const std::vector<FitsCard>&, FitsBytes*,
                          std::string*);
    struct Free {
        void operator()(void* p) const { std::free(p); }
    };
    std::unique_ptr<void, Free> memory_;
    size_t size_ = 0;
};

// The bytes of a FITS file holding one image of width x height 16-bit
// unsigned pixels (row-major, the top row first: the file says ROWORDER
// TOP-DOWN when the caller gives that card), stored as FITS does, signed
// with BZERO 32768.  False with *error set when cfitsio refuses.
bool make_fits(int width, int height, const uint16_t* pixels, const std::vector<FitsCard>& cards,
               FitsBytes* file, std::string* error);

// The same file written to `path` as write_whole_file writes (output_file.h),
// without holding it in memory where the name leads to a file: cfitsio
// writes it under the temporary name, a few blocks at a time.  Only a FIFO
// or a character device gets it from memory.
bool write_fits_file(const std::string& path, int width, int height, const uint16_t* pixels,
                     const std::vector<FitsCard>& cards, std::string* error);

// A moment as every FITS file of the project dates it (DATE-OBS): UTC to
// the millisecond, without a zone letter, as INDI writes it:
// "2024-05-01T21:04:05.250".  The milliseconds are cut, not rounded.
std::string fits_time(std::chrono::system_clock::time_point when);

}  // namespace cli
