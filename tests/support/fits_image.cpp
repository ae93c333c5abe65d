/*
 * Reads a FITS file in one pass with cfitsio. It reads the image size and bitpix, then every
 * header card by position into keys, then all pixels converted to unsigned 16-bit. text and number
 * interpret the stored card values afterwards.
 */
#include "fits_image.h"

#include <fitsio.h>

#include <cmath>
#include <cstdlib>

FitsImage::FitsImage(const std::string& path)
{
    fitsfile* f = nullptr;
    // cfitsio calls do nothing once status is nonzero, so a failure at any step leaves status set
    // and the later reads are skipped.
    if (fits_open_file(&f, path.c_str(), READONLY, &status))
        return;
    int naxis = 0;
    long axes[2] = {};
    fits_get_img_param(f, 2, &bitpix, &naxis, axes, &status);
    width = axes[0];
    height = axes[1];
    int count = 0;
    fits_get_hdrspace(f, &count, nullptr, &status);
    // Card numbers start at 1, and the loop stops at the first read error.
    for (int i = 1; i <= count && !status; ++i) {
        char name[FLEN_KEYWORD] = {}, value[FLEN_VALUE] = {}, comment[FLEN_COMMENT] = {};
        fits_read_keyn(f, i, name, value, comment, &status);
        keys[name] = value;
    }
    pixels.resize(size_t(width * height));
    int any_null = 0;
    // TUSHORT has cfitsio convert whatever bitpix the file holds to uint16_t.
    fits_read_img(f, TUSHORT, 1, LONGLONG(pixels.size()), nullptr, pixels.data(), &any_null,
                  &status);
    // Closing uses a status of its own so it still runs after a read error; its error shows only
    // when reading succeeded.
    int close_status = 0;
    fits_close_file(f, &close_status);
    if (!status)
        status = close_status;
}

std::string FitsImage::text(const std::string& key) const
{
    const auto card = keys.find(key);
    if (card == keys.end() || card->second.size() < 2 || card->second[0] != '\'')
        return "(missing)";
    // The value keeps what lies between the first and last quote, then loses its trailing blanks,
    // so 'ABC   ' gives ABC.
    std::string v = card->second.substr(1, card->second.rfind('\'') - 1);
    return v.substr(0, v.find_last_not_of(' ') + 1);
}

double FitsImage::number(const std::string& key) const
{
    const auto card = keys.find(key);
    if (card == keys.end())
        return NAN;
    char* end = nullptr;
    const double v = std::strtod(card->second.c_str(), &end);
    return end == card->second.c_str() ? NAN : v;
}
