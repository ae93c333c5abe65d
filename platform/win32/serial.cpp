/*
 * Sets serial line parameters, read timeouts and input purging on handles the device backend
 * opened. configure_serial reads the current configuration and changes only the baud rate, 8 data
 * bits, no parity and one stop bit, with CTS output flow and RTS turned off. It then writes the
 * configuration back using the size the system reported. Writes never time out, because both write
 * timeouts are zero.
 */
#include "platform/win32/serial.h"

#include <windows.h>

namespace zp::win32 {

bool configure_serial(device_handle device, uint32_t baud)
{
    HANDLE h = reinterpret_cast<HANDLE>(device);
    // The configuration may carry provider data after the fixed part.
    union {
        COMMCONFIG config;
        unsigned char room[1024];
    } buffer{};
    DWORD size = sizeof buffer;
    buffer.config.dwSize = sizeof(COMMCONFIG);
    if (!GetCommConfig(h, &buffer.config, &size))
        return false;
    DCB& dcb = buffer.config.dcb;
    dcb.BaudRate = baud;
    dcb.ByteSize = 8;
    dcb.Parity = NOPARITY;
    dcb.StopBits = ONESTOPBIT;
    dcb.fOutxCtsFlow = FALSE;
    dcb.fRtsControl = RTS_CONTROL_DISABLE;
    return SetCommConfig(h, &buffer.config, size) != FALSE;
}

bool set_serial_timeouts(device_handle device, const serial_timeouts& timeouts)
{
    COMMTIMEOUTS t{};
    t.ReadIntervalTimeout = timeouts.interval_ms;
    t.ReadTotalTimeoutMultiplier = timeouts.per_byte_ms;
    t.ReadTotalTimeoutConstant = timeouts.constant_ms;
    t.WriteTotalTimeoutMultiplier = 0;
    t.WriteTotalTimeoutConstant = 0;
    return SetCommTimeouts(reinterpret_cast<HANDLE>(device), &t) != FALSE;
}

bool drop_serial_input(device_handle device)
{
    return PurgeComm(reinterpret_cast<HANDLE>(device), PURGE_RXCLEAR) != FALSE;
}

}  // namespace zp::win32
