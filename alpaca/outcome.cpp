#include "alpaca/outcome.h"

#include <libzeb_ext.h>

namespace alpaca {

int library_error_number(int zeb_error)
{
    const int magnitude = zeb_error < 0 ? -zeb_error : zeb_error;
    // Every number the library returns fits; anything else still lands in
    // the range of device-specific errors.
    return magnitude <= 0xFFF - library_base ? library_base + magnitude : 0xFFF;
}

std::string library_error_text(int zeb_error)
{
    char text[ZEB_EXT_ERROR_TEXT_SIZE] = "";
    ZEBGetErrorText(zeb_error, text, sizeof text);
    return std::to_string(zeb_error) + " (" + text + ")";
}

Outcome library_failure(const std::string& device, const std::string& doing, int zeb_error)
{
    return Outcome::fail(library_error_number(zeb_error),
                         device + ": could not " + doing + ": " + library_error_text(zeb_error));
}

}  // namespace alpaca
