// Numbers from a command line, shared by zeb and zeb-host: the whole text
// must be the number.
#pragma once

#include <cstddef>
#include <string>

namespace cli {

// A finite real number.
bool parse_real(const std::string& text, double* value);
// A whole number in base 10; false when it does not fit a long long.
bool parse_whole(const std::string& text, long long* value);
// Exactly `count` whole numbers separated by commas ("0,60000").
bool parse_whole_list(const std::string& text, size_t count, long long* values);

}  // namespace cli
