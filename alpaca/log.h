// The server's log: one line at a time on standard error, each with the
// local time, whole even when several threads write.
#pragma once

#include <string>

namespace alpaca {

void log_line(const std::string& text);

}  // namespace alpaca
