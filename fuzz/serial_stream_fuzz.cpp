// Filter wheels and focusers on a serial line, which delivers a byte
// stream: a reply may come whole, cut short (the read's time-out ends it),
// not at all, or with more bytes behind it that wait on the line.  The
// probe at 19200 and then 1200 baud, the open, and every call a program
// makes, as stepper_replies_fuzz makes them over USB.
#include <libzeb.h>

#include "fuzz/support/calls.h"
#include "fuzz/support/conversation.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::Conversation conversation(data, size);
    fuzz::Script& s = conversation.script();
    const bool wheel = (s.choose() & 1) == 0;
    zeb_handle h = -1;
    const zeb_domain domain = ZEB_IFACE_SERIAL | (wheel ? ZEB_TYPE_FILTERWHEEL : ZEB_TYPE_FOCUSER);
    // The simulated wheel sits on COM1, the focuser on COM2.
    if (fuzz::checked("ZEBOpen", ZEBOpen(&h, wheel ? "COM1" : "COM2", domain)) != 0)
        return 0;
    {
        fuzz::HeldLock lock(h);
        while (!s.exhausted())
            fuzz::stepper_call(s, h);
    }
    fuzz::checked("ZEBClose", ZEBClose(h));
    return 0;
}
