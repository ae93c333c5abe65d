// The library's banner: returned by ZEBGetLibVersion and written at the head
// of every log file.
#pragma once

inline constexpr char zeb_lib_banner[] = "Software Development Library for Windows 1.99";
