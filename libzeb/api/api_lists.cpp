// The device lists.
#include "libzeb/core/device_lists.h"

extern "C" int32_t ZEBAPI ZEBList(zeb_domain domain, char*** list)
{
    // Each call here passes its arguments unchanged to the matching zeb_list function. No pointer
    // or length is checked in this file.
    return zeb_list(domain, list);
}

extern "C" int32_t ZEBAPI ZEBFreeList(char** list) { return zeb_free_list(list); }

extern "C" int32_t ZEBAPI ZEBCreateList(zeb_domain domain) { return zeb_create_list(domain); }

extern "C" int32_t ZEBAPI ZEBDeleteList(void) { return zeb_delete_list(); }

extern "C" int32_t ZEBAPI ZEBListFirst(zeb_domain* domain, char* file_name, int32_t file_length,
                                       char* model_name, int32_t model_length)
{
    // The domain goes by pointer and the two names as buffer-and-length pairs, all passed on as
    // given.
    return zeb_list_first(domain, file_name, file_length, model_name, model_length);
}

extern "C" int32_t ZEBAPI ZEBListNext(zeb_domain* domain, char* file_name, int32_t file_length,
                                      char* model_name, int32_t model_length)
{
    return zeb_list_next(domain, file_name, file_length, model_name, model_length);
}
