// A product-2 camera against whatever it answers: identified at open (by
// the sensor table or its own calibration and geometry), then the replies
// to every call a program makes of it: exposure status, rows in batches,
// temperatures, the I/O port; and the settings, exposures and flushes it
// is told in between.
#include "fuzz/support/camera_session.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::Conversation conversation(data, size);
    conversation.say_product(2);
    fuzz::drive_camera(conversation.script(), "zebpro0", ZEB_IFACE_USB | ZEB_TYPE_CAMERA);
    return 0;
}
