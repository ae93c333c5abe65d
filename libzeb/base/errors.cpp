#include "libzeb/base/errors.h"

#include <cstring>

const char* zeb_strerror(int error) { return std::strerror(error < 0 ? -error : error); }
