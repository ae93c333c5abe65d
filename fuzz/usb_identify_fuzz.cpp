// USB identification against whatever a device answers: its descriptor
// and serial-number string, then either family's identity, information
// block, calibration, names and geometry, as the library reads them when a
// camera is opened, listed or looked for by its serial number.  Memory may
// run out along the way.  What the library then tells of the camera is
// read back through the public API.
#include <libzeb.h>

#include "fuzz/support/calls.h"
#include "fuzz/support/conversation.h"
#include "libzeb/base/memory.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::Conversation conversation(data, size);
    fuzz::Script& s = conversation.script();
    const uint8_t memory = s.choose();
    if (memory >= 0xF0)
        zeb_mem_test_fail_after(memory & 0x0F);
    const zeb_domain cameras = ZEB_IFACE_USB | ZEB_TYPE_CAMERA;
    switch (s.choose_below(3)) {
    case 0: {
        char** list = nullptr;
        if (fuzz::checked("ZEBList", ZEBList(cameras, &list)) == 0)
            ZEBFreeList(list);
        break;
    }
    default: {
        // By its kernel driver's name, or by the serial number it reports.
        const char* name = s.choose() & 1 ? "zebcam0" : "FUZZ-0001";
        zeb_handle h = -1;
        if (fuzz::checked("ZEBOpen", ZEBOpen(&h, name, cameras)) != 0)
            break;
        for (int n = s.choose() % 16; n > 0; --n)
            fuzz::identity_call(s, h);
        fuzz::checked("ZEBClose", ZEBClose(h));
        break;
    }
    }
    return 0;
}
