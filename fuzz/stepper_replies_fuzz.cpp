// Filter wheels and focusers on USB against whatever they answer: the
// echo, firmware and hardware type at open, then either generation's
// identification (classic devices by the wheel table, self-describing ones
// by their slots, rate, extent, sensors and model), and the replies to
// every call a program makes: slots, steps, positions, homing, status and
// temperatures.
#include <libzeb.h>

#include "fuzz/support/calls.h"
#include "fuzz/support/conversation.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::Conversation conversation(data, size);
    fuzz::Script& s = conversation.script();
    const bool wheel = (s.choose() & 1) == 0;
    conversation.say_product(wheel ? 7 : 6);
    zeb_handle h = -1;
    if (fuzz::checked("ZEBOpen", ZEBOpen(&h, wheel ? "zebfil0" : "zebfoc0",
                                         ZEB_IFACE_USB | (wheel ? ZEB_TYPE_FILTERWHEEL
                                                                : ZEB_TYPE_FOCUSER))) != 0)
        return 0;
    {
        fuzz::HeldLock lock(h);
        while (!s.exhausted())
            fuzz::stepper_call(s, h);
    }
    fuzz::checked("ZEBClose", ZEBClose(h));
    return 0;
}
