// Line speeds in bits per second and the termios codes that stand for them.
#pragma once

#include <termios.h>

#include <cstdint>

namespace zp {

struct termios_speed {
    uint32_t baud;
    speed_t code;
};

inline constexpr termios_speed termios_speeds[] = {
    {50, B50},       {75, B75},         {110, B110},       {134, B134},       {150, B150},
    {200, B200},     {300, B300},       {600, B600},       {1200, B1200},     {1800, B1800},
    {2400, B2400},   {4800, B4800},     {9600, B9600},     {19200, B19200},   {38400, B38400},
    {57600, B57600}, {115200, B115200}, {230400, B230400}, {460800, B460800}, {921600, B921600},
};

// The code of a speed; false for a speed termios cannot set.
inline bool termios_code(uint32_t baud, speed_t* code)
{
    for (const termios_speed& s : termios_speeds)
        if (s.baud == baud) {
            *code = s.code;
            return true;
        }
    return false;
}

// The speed of a code; 0 for none known.
inline uint32_t termios_baud(speed_t code)
{
    for (const termios_speed& s : termios_speeds)
        if (s.code == code)
            return s.baud;
    return 0;
}

}  // namespace zp
