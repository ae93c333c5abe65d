/*
 * Opens the named device, makes camera calls until the script is spent under a held lock, then
 * unlocks before closing.
 */
#include "fuzz/support/camera_session.h"

#include "fuzz/support/calls.h"

namespace fuzz {

void drive_camera(Script& s, const char* name, zeb_domain domain)
{
    zeb_handle h = -1;
    if (checked("ZEBOpen", ZEBOpen(&h, name, domain)) != 0)
        return;
    {
        HeldLock lock(h);
        while (!s.exhausted())
            camera_call(s, h);
    }
    checked("ZEBClose", ZEBClose(h));
}

}  // namespace fuzz
