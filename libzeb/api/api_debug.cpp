// The library log's file.
#include "libzeb/base/debug_file.h"
#include "libzeb/include/libzeb.h"

extern "C" int32_t ZEBAPI ZEBSetDebugLevel(const char* path, int32_t level)
{
    return zeb_set_debug_level(path, level);
}
