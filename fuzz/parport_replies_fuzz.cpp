// A parallel-port camera against whatever it answers, on either route the
// library knows: through the parallel-port driver (whole replies) or
// through the port's registers, where every register read (the link's
// acknowledge, the FIFO's state, each byte of a reply) is the device's
// answer.  Identified at open (echo, revisions, sensor, serial number),
// then the replies to every call a program makes: exposure status, rows in
// 16 and 8 bits with their end words, temperatures, the I/O port.
#include "fuzz/support/camera_session.h"
#include "libzeb/core/library.h"
#include "libzeb/transport/parport_transfer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::Conversation conversation(data, size);
    fuzz::Script& s = conversation.script();
    // The route is the system's: the driver on the Windows NT family, the
    // registers elsewhere.
    const int32_t system = zeb_os_platform;
    zeb_os_platform = s.choose() & 1 ? ZEB_PLATFORM_NT : 0;
    fuzz::drive_camera(s, "ccdpar0", ZEB_IFACE_PARALLEL | ZEB_TYPE_CAMERA);
    zeb_os_platform = system;
    return 0;
}
