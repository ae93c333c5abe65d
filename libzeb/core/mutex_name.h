#pragma once

#include <cstddef>

// The named mutex of a device: a fixed prefix and the device name as the
// caller gave it, keeping only letters (upper-cased) and digits, so every
// connection to one name, in any process, shares one lock.
constexpr size_t ZEB_MUTEX_NAME_SIZE = 260;
constexpr char ZEB_MUTEX_PREFIX[] = "CEC615E9-917D-4cee-BC2F-2DE1B6D3E03B_";
// Longest device name that fits the buffer with the prefix and a terminator.
constexpr size_t ZEB_MAX_DEVICE_NAME = ZEB_MUTEX_NAME_SIZE - (sizeof ZEB_MUTEX_PREFIX - 1) - 1;

// Builds the name into `out` (ZEB_MUTEX_NAME_SIZE bytes); the device name
// must not be longer than ZEB_MAX_DEVICE_NAME.
void zeb_mutex_name(char* out, const char* device_name);
