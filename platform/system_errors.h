// The platform layer: the operating system's error numbers, as every
// service reports them.
#pragma once

#include <cstdint>

namespace zp {

// The calling thread's last operating-system error number (Windows error
// codes on every platform; the Linux backends translate theirs).
uint32_t last_error();
void set_last_error(uint32_t error);

// Windows error numbers the backends report.
constexpr uint32_t error_invalid_function = 1;
constexpr uint32_t error_file_not_found = 2;
constexpr uint32_t error_access_denied = 5;
constexpr uint32_t error_invalid_handle = 6;
constexpr uint32_t error_gen_failure = 31;
constexpr uint32_t error_not_supported = 50;
constexpr uint32_t error_invalid_parameter = 87;
constexpr uint32_t error_broken_pipe = 109;
constexpr uint32_t error_insufficient_buffer = 122;
constexpr uint32_t error_sem_timeout = 121;
constexpr uint32_t error_already_exists = 183;
constexpr uint32_t error_no_more_items = 259;
constexpr uint32_t error_device_not_connected = 1167;

}  // namespace zp
