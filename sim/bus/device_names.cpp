/*
 * Device names compare equal regardless of letter case, and a path's "\\.\" or "\\?\" prefix is
 * stripped; tolower receives unsigned char values, so bytes above 127 are valid arguments.
 */
#include "sim/bus/device_names.h"

#include <cctype>
#include <cstring>

namespace sim {

bool same_name(const std::string& a, const char* b)
{
    if (a.size() != std::strlen(b))
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

const char* device_name(const char* path)
{
    if (path[0] == '\\' && path[1] == '\\' && (path[2] == '.' || path[2] == '?') && path[3] == '\\')
        return path + 4;
    return path;
}

}  // namespace sim
