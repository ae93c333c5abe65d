// What the zeb tool needs to know about its terminal.
#pragma once

namespace cli {

// Whether standard error is a terminal (where progress lines are drawn).
bool error_is_terminal();

}  // namespace cli
