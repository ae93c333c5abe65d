// Opening and closing devices, and the library's attach and detach.
#include "libzeb/core/library.h"
#include "libzeb/core/open_close.h"

extern "C" int32_t ZEBAPI ZEBOpen(zeb_handle* handle, const char* name, zeb_domain domain)
{
    return zeb_open_device(handle, name, domain);
}

extern "C" int32_t ZEBAPI ZEBClose(zeb_handle handle) { return zeb_close_device(handle); }

extern "C" int32_t ZEBAPI ZEBLibAttach(void) { return zeb_lib_attach(); }

extern "C" int32_t ZEBAPI ZEBLibDetach(void) { return zeb_lib_detach(); }
