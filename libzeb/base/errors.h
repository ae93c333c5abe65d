#pragma once

// The C library's text for a (negative) library error number, as messages
// print it in "%d [%s]".
const char* zeb_strerror(int error);

// The library's own short text for an error number, for people to read
// ("no such device"); "unknown error" for a number the library never
// returns.  At most ZEB_EXT_ERROR_TEXT_SIZE bytes with the terminator.
const char* zeb_error_text(int error);
