// No dialogs of the system's own here: a program with windows on Linux brings
// its toolkit (the camera plug-in's Qt view).
#include "platform/platform.h"

namespace zp {

int run_modal_dialog(int, void*, DialogEvents&)
{
    set_last_error(error_not_supported);
    return -1;
}

bool message_box(void*, const char*, const char*, box_icon)
{
    set_last_error(error_not_supported);
    return false;
}

bool save_file_dialog(void*, const char*, const char*, char*, size_t)
{
    set_last_error(error_not_supported);
    return false;
}

}  // namespace zp
