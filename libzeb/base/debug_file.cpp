#include "libzeb/base/debug_file.h"

#include "libzeb/base/debug_log.h"
#include "libzeb/base/memory.h"
#include "libzeb/base/text.h"
#include "libzeb/base/version.h"
#include "platform/platform.h"

namespace {

// One change of the log's file at a time: each is several steps (closing
// line, path swap, header lines), and the level and the latch go with them.
struct Settings {
    zp::Mutex mutex;
    int32_t level = 0;           // recorded, consulted by nothing
    bool default_latch = false;  // set by the default path, never cleared
};

Settings& settings()
{
    // Never destroyed: the library may be called from other objects' destructors
    // at exit, after function-local statics would be gone.
    static Settings& s = *new Settings;
    return s;
}

}  // namespace

// Callers hold the settings' mutex.
int zeb_debug_close()
{
    if (zeb_debug_has_path()) {
        zeb_debug(ZEB_LOG_ALL, "Closing debug file.");
        zeb_mem_free(const_cast<char*>(zeb_debug_swap_path(nullptr)));
    }
    return 0;
}

int zeb_debug_open(const char* path)
{
    char date[9], time[9];
    zp::date_text(date);
    zp::time_text(time);
    zeb_debug_reset_origin();
    zeb_debug_close();
    if (path)
        zeb_debug_swap_path(zeb_mem_strdup(path));
    zeb_debug(ZEB_LOG_ALL, "*** %s %s ***", date, time);
    zeb_debug(ZEB_LOG_ALL, "%s - Compiled %s %s", zeb_lib_banner, __DATE__, __TIME__);
    return 0;
}

int zeb_set_debug_level(const char* path, int32_t level)
{
    Settings& s = settings();
    zp::MutexLock lock(s.mutex);
    if (s.default_latch)
        return 0;
    if (path && zeb_equal_nocase(path, "C:\\ZEBDBG.TXT"))
        s.default_latch = true;
    zeb_debug(ZEB_LOG_INFO, "Changing debug level to %d.", level);
    s.level = level;
    if (level == 0) {
        zeb_debug(ZEB_LOG_INFO, "Disabling debugging.");
        zeb_debug_close();
    } else {
        zeb_debug_open(path);
    }
    return 0;
}
