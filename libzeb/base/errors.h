#pragma once

// The C library's text for a (negative) library error number, as messages
// print it in "%d [%s]".
const char* zeb_strerror(int error);
