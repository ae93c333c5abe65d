// A product-10 camera against whatever it answers: identified at open,
// then the replies to every call a program makes of it: the exposure's
// readout geometry, the frame streamed in pieces of any size, status,
// temperatures and cooler power, camera modes and their names, the I/O
// port, TDI and video.
#include "fuzz/support/camera_session.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::Conversation conversation(data, size);
    conversation.say_product(10);
    fuzz::drive_camera(conversation.script(), "zebcam0", ZEB_IFACE_USB | ZEB_TYPE_CAMERA);
    return 0;
}
