#include "tools/zeb/fits_writer.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fitsio.h>

#include "tools/zeb/output_file.h"

namespace cli {
namespace {

std::string fits_error(int status)
{
    char text[FLEN_STATUS] = {};
    fits_get_errstatus(status, text);
    return "cfitsio: " + std::string(text) + " (" + std::to_string(status) + ")";
}

void write_card(fitsfile* f, const FitsCard& card, int* status)
{
    char* name = const_cast<char*>(card.name.c_str());
    char* comment = const_cast<char*>(card.comment.c_str());
    if (const auto* text = std::get_if<std::string>(&card.value)) {
        fits_write_key(f, TSTRING, name, const_cast<char*>(text->c_str()), comment, status);
    } else if (const auto* real = std::get_if<double>(&card.value)) {
        double v = *real;
        fits_write_key(f, TDOUBLE, name, &v, comment, status);
    } else {
        LONGLONG v = std::get<int64_t>(card.value);
        fits_write_key(f, TLONGLONG, name, &v, comment, status);
    }
}

// The image and its header into a file just made.
void fill(fitsfile* f, int width, int height, const uint16_t* pixels,
          const std::vector<FitsCard>& cards, int* status)
{
    long axes[2] = {width, height};
    fits_create_img(f, USHORT_IMG, 2, axes, status);
    for (const FitsCard& card : cards)
        write_card(f, card, status);
    fits_write_date(f, status);
    fits_write_img(f, TUSHORT, 1, LONGLONG(width) * height, const_cast<uint16_t*>(pixels), status);
}

}  // namespace

bool make_fits(int width, int height, const uint16_t* pixels, const std::vector<FitsCard>& cards,
               FitsBytes* file, std::string* error)
{
    // The file is made in memory and written out by the caller, so that the
    // name it ends up under never holds half a file (and cfitsio's own file
    // name syntax never meets a user's path).  The memory starts as large as
    // the file will be with a header of up to 16 blocks, so that it never
    // grows by a copy of the image.
    constexpr size_t block = 2880;
    const size_t pixel_bytes = 2 * size_t(width > 0 ? width : 0) * size_t(height > 0 ? height : 0);
    size_t size = block * (16 + (pixel_bytes + block - 1) / block);
    void* memory = std::malloc(size);
    if (!memory) {
        *error = "not enough memory for the file";
        return false;
    }
    fitsfile* f = nullptr;
    int status = 0;
    fits_create_memfile(&f, &memory, &size, block * 16, std::realloc, &status);
    fill(f, width, height, pixels, cards, &status);
    // The buffer may be larger than the file: the file ends with its data.
    LONGLONG head = 0, data = 0, end = 0;
    fits_flush_file(f, &status);
    fits_get_hduaddrll(f, &head, &data, &end, &status);
    int close_status = 0;
    if (f)
        fits_close_file(f, &close_status);
    if (!status)
        status = close_status;
    file->memory_.reset(memory);
    file->size_ = status ? 0 : std::min(size, size_t(end));
    if (status) {
        *error = fits_error(status);
        file->memory_.reset();
    }
    return status == 0;
}

bool write_fits_file(const std::string& path, int width, int height, const uint16_t* pixels,
                     const std::vector<FitsCard>& cards, std::string* error)
{
    if (written_through(path)) {
        FitsBytes file;
        return make_fits(width, height, pixels, cards, &file, error) &&
               write_whole_file(path, file.data(), file.size(), error);
    }
    // The disk-file call takes the name as it is: none of cfitsio's own
    // file name syntax (a leading "!", "[1]", "mem://") applies to a user's
    // path.  Where the file system refused (no such directory, no
    // permission, a full disk), the system's reason says more than
    // cfitsio's.
    auto make = [&](const std::string& name, std::string* e) {
        fitsfile* f = nullptr;
        int status = 0;
        errno = 0;
        fits_create_diskfile(&f, name.c_str(), &status);
        int system_error = status ? errno : 0;
        fill(f, width, height, pixels, cards, &status);
        int close_status = 0;
        if (f) {
            errno = 0;
            fits_close_file(f, &close_status);
            if (close_status && !system_error)
                system_error = errno;
        }
        if (!status)
            status = close_status;
        if (status)
            *e = system_error ? std::strerror(system_error) : fits_error(status);
        return status == 0;
    };
    return make_whole_file(path, make, error);
}

std::string fits_time(std::chrono::system_clock::time_point when)
{
    using namespace std::chrono;
    const auto ms = floor<milliseconds>(when);
    const auto day = floor<days>(ms);
    const year_month_day date{day};
    const hh_mm_ss<milliseconds> time{ms - day};
    char text[48];
    std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02d:%02d:%02d.%03d", int(date.year()),
                  unsigned(date.month()), unsigned(date.day()), int(time.hours().count()),
                  int(time.minutes().count()), int(time.seconds().count()),
                  int(time.subseconds().count()));
    return text;
}

}  // namespace cli
