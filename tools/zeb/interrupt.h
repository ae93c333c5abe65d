// Ctrl-C while the zeb tool waits: the waiting loops notice it and end
// cleanly (an exposure cancelled, no file left behind, the device closed)
// instead of the process dying mid-way.
#pragma once

namespace cli {

// Exit status after an interruption (128 + SIGINT, as shells report it).
constexpr int interrupted_status = 130;

// From now on Ctrl-C (and a termination request) only sets a flag.
void catch_interrupts();
// While `waiting` (a wait for a device another process holds), Ctrl-C only
// sets the flag; otherwise it ends the process as before, unless
// catch_interrupts() was called.
void catch_interrupts_while(bool waiting);
bool interrupted();

}  // namespace cli
