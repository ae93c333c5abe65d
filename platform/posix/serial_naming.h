// Which device file a serial port name stands for on Linux (docs/linux.md).
//
// The library is given Windows port names ("\\.\COM1", "\\?\COM3") or, on
// Linux, device files ("/dev/ttyUSB0", reaching the platform as
// "\\.\/dev/ttyUSB0").  Only terminals may be opened through such a name:
// the file, its symbolic links resolved, must be a serial or pseudo-terminal
// device of the usual names.
#pragma once

#include <string>

namespace zp {

// The device file of a serial port name, "" when the name is none:
//   "COM<n>" (n from 1 to 256, any case)  ->  "/dev/ttyS<n-1>"
//   "tty<...>"                            ->  "/dev/tty<...>"
//   "/dev/<...>"                          ->  itself
// each optionally after "\\.\" or "\\?\".
std::string serial_device_file(const char* name);

// Whether a resolved device file (no symbolic links, no "." or "..") may be
// opened as a serial line: "/dev/tty" followed by letters and then letters
// or digits ending in a digit (ttyS0, ttyUSB1, ttyACM0, ttyAMA0), or
// "/dev/pts/<n>".  The console, /dev/tty itself, the virtual terminals
// (/dev/tty1) and every other file are refused.
bool serial_file_allowed(const std::string& resolved);

}  // namespace zp
