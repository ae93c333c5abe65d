/*
 * Checks an --out pattern's printf conversions and names each frame's file. snprintf fills in the
 * pattern; without a %d, the frame number goes before the extension.
 */
#include "tools/zeb-host/frame_names.h"

#include <cctype>
#include <cstdio>

namespace host {

int pattern_conversions(const std::string& pattern)
{
    int conversions = 0;
    for (size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] != '%')
            continue;
        size_t j = i + 1;
        if (j < pattern.size() && pattern[j] == '%') {
            i = j;
            continue;
        }
        while (j < pattern.size() && std::isdigit((unsigned char)pattern[j]))
            ++j;
        // Digits not followed by d are rejected: %05d counts, while %s or a trailing % returns -1.
        if (j >= pattern.size() || pattern[j] != 'd')
            return -1;
        ++conversions;
        i = j;
    }
    return conversions;
}

std::string frame_name(const std::string& pattern, int frame, int frames)
{
    char name[4096];
    std::snprintf(name, sizeof name, pattern.c_str(), frame);  // checked by pattern_conversions
    // Frame 2 of image.fits, without a %d, becomes image-2.fits.
    if (pattern_conversions(pattern) == 1 || frames == 1 || frame == 1)
        return name;
    const std::string base = name;  // its %% written as %
    const size_t dot = base.rfind('.');
    const size_t slash = base.find_last_of("/\\");
    const size_t at =
        dot == std::string::npos || (slash != std::string::npos && dot < slash) ? base.size() : dot;
    return base.substr(0, at) + "-" + std::to_string(frame) + base.substr(at);
}

}  // namespace host
