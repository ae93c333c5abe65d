/*
 * Maps the port names callers give to Linux device files, then judges the resolved file by its
 * characters alone; serial_line.cpp resolves the links between the two calls.
 */
#include "platform/posix/serial_naming.h"

#include <cstring>

namespace zp {

namespace {

bool digit(char c) { return c >= '0' && c <= '9'; }
bool letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// "\\.\" or "\\?\" in front of a name, as the library writes device paths.
const char* without_prefix(const char* name)
{
    if (name[0] == '\\' && name[1] == '\\' && (name[2] == '.' || name[2] == '?') && name[3] == '\\')
        return name + 4;
    return name;
}

// The n of "COM<n>", 0 when the name is not one.
int com_number(const char* name)
{
    // A length of at least 4 demands a digit after the prefix; OR with 0x20 folds case, so 'C'
    // (0x43) becomes 'c' (0x63).
    if (std::strlen(name) < 4 || (name[0] | 0x20) != 'c' || (name[1] | 0x20) != 'o' ||
        (name[2] | 0x20) != 'm')
        return 0;
    int n = 0;
    for (const char* p = name + 3; *p; ++p) {
        // A leading zero is refused, so "COM0" and "COM01" are not ports.
        if (!digit(*p) || (p == name + 3 && *p == '0'))
            return 0;
        n = n * 10 + (*p - '0');
        // Checked after each digit, so a long digit run cannot overflow: "COM257" gives 0.
        if (n > 256)
            return 0;
    }
    return n;
}

}  // namespace

std::string serial_device_file(const char* name)
{
    if (!name)
        return "";
    const char* rest = without_prefix(name);
    if (int n = com_number(rest))
        return "/dev/ttyS" + std::to_string(n - 1);
    // With no slash allowed, the name stays a file directly in /dev.
    if (std::strncmp(rest, "tty", 3) == 0 && rest[3] && !std::strchr(rest, '/'))
        return std::string("/dev/") + rest;
    if (std::strncmp(rest, "/dev/", 5) == 0)
        return rest;
    return "";
}

bool serial_file_allowed(const std::string& resolved)
{
    const char* p;
    if (resolved.rfind("/dev/pts/", 0) == 0) {
        p = resolved.c_str() + 9;
        if (!*p)
            return false;
        for (; *p; ++p)
            if (!digit(*p))
                return false;
        return true;
    }
    if (resolved.rfind("/dev/tty", 0) != 0)
        return false;
    // Offset 8 skips "/dev/tty"; requiring a letter next refuses /dev/tty itself and /dev/tty1.
    p = resolved.c_str() + 8;
    if (!letter(*p))
        return false;
    for (; *p; ++p)
        if (!letter(*p) && !digit(*p))
            return false;
    return digit(resolved.back());
}

}  // namespace zp
