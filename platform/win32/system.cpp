// winsock2.h must come before windows.h, which would pull in the old winsock.
#include <winsock2.h>

#include <windows.h>

#include "platform/platform.h"

namespace zp {

bool sockets_start()
{
    WSADATA data;
    return WSAStartup(MAKEWORD(1, 1), &data) == 0;
}

void sockets_stop() { WSACleanup(); }

int os_platform_id()
{
    OSVERSIONINFOA info{};
    info.dwOSVersionInfoSize = sizeof info;
    if (!GetVersionExA(&info))
        return -1;
    return int(info.dwPlatformId);
}

uint32_t thread_id() { return GetCurrentThreadId(); }

}  // namespace zp
