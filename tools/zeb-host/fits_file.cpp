#include "tools/zeb-host/fits_file.h"

#include <fitsio.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>

namespace {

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

}  // namespace

bool write_fits(const std::string& path, int width, int height, const uint16_t* pixels,
                const std::vector<FitsCard>& cards, std::string* error)
{
    // Made in memory and then written under the user's name as it is:
    // cfitsio's own file-name syntax never meets the user's path.
    void* memory = nullptr;
    size_t size = 0;
    fitsfile* f = nullptr;
    int status = 0;
    long axes[2] = {width, height};
    fits_create_memfile(&f, &memory, &size, 2880 * 16, std::realloc, &status);
    fits_create_img(f, USHORT_IMG, 2, axes, &status);
    for (const FitsCard& card : cards)
        write_card(f, card, &status);
    fits_write_date(f, &status);
    fits_write_img(f, TUSHORT, 1, LONGLONG(width) * height, const_cast<uint16_t*>(pixels),
                   &status);
    LONGLONG head = 0, data = 0, end = 0;
    fits_flush_file(f, &status);
    fits_get_hduaddrll(f, &head, &data, &end, &status);
    int close_status = 0;
    if (f)
        fits_close_file(f, &close_status);
    if (!status)
        status = close_status;
    bool ok = status == 0;
    if (!ok) {
        char text[FLEN_STATUS] = {};
        fits_get_errstatus(status, text);
        *error = "cfitsio: " + std::string(text);
    } else {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(static_cast<const char*>(memory), std::streamsize(std::min(size, size_t(end))));
        out.close();
        ok = bool(out);
        if (!ok)
            *error = "cannot write " + path;
    }
    std::free(memory);
    return ok;
}
