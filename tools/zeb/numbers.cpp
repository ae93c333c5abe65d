/*
 * Implements the parsers declared in numbers.h. Each one needs the whole text to be consumed, and
 * each leaves its output unchanged when it refuses.
 */
#include "tools/zeb/numbers.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>

namespace cli {

bool parse_real(const std::string& text, double* value)
{
    char* end = nullptr;
    const double v = std::strtod(text.c_str(), &end);
    // The empty check is needed because strtod on "" stops at the terminating NUL and would look
    // like a full parse of 0. isfinite refuses "inf", "nan" and overflowing values.
    if (text.empty() || *end || !std::isfinite(v))
        return false;
    *value = v;
    return true;
}

bool parse_whole(const std::string& text, long long* value)
{
    char* end = nullptr;
    // strtoll sets errno only on error, so errno is cleared first to tell a real ERANGE from a
    // stale one.
    errno = 0;
    const long long v = std::strtoll(text.c_str(), &end, 10);
    if (text.empty() || *end || errno == ERANGE)
        return false;
    *value = v;
    return true;
}

bool parse_whole_list(const std::string& text, size_t count, long long* values)
{
    size_t start = 0;
    for (size_t i = 0; i < count; ++i) {
        const size_t comma = text.find(',', start);
        // Every item but the last must be followed by a comma, and the last must not be. For
        // "0,60000" with count 2: "0" is read up to the comma at index 1, then "60000" to the end.
        // "1,2,3" is refused because a second comma appears. An empty field such as "1,,2" fails
        // in parse_whole. On failure some leading `values` may already be written.
        if ((i + 1 < count) != (comma != std::string::npos))
            return false;
        if (!parse_whole(text.substr(start, comma - start), &values[i]))
            return false;
        start = comma + 1;
    }
    return true;
}

}  // namespace cli
