// Serial ports on Linux: terminal device files set up with termios.
//
// termios alone cannot express a read's total and inter-byte time-outs
// (VTIME counts tenths of a second, and only between bytes), so the line is
// kept non-blocking with VMIN = VTIME = 0 and reads wait with poll().
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <cstdint>
#include <string>

#include "platform/platform.h"
#include "platform/posix/backends.h"
#include "platform/posix/serial_naming.h"
#include "platform/posix/termios_speed.h"

namespace zp {
namespace {

struct Line {
    int fd;
    bool exclusive;
    serial_timeouts timeouts;
};

Line* line(device_handle device)
{
    if (device == invalid_device || device == 0) {
        set_last_error(error_invalid_handle);
        return nullptr;
    }
    return reinterpret_cast<Line*>(device);
}

uint32_t error_of(int e)
{
    switch (e) {
    case ENOENT:
    case ENXIO:
    case ENODEV:
        return error_file_not_found;
    case EACCES:
    case EPERM:
    case EBUSY:
    case EWOULDBLOCK:
        return error_access_denied;
    case EIO:
        return error_device_not_connected;
    default:
        return error_gen_failure;
    }
}

int64_t now_ms()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return int64_t(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

device_handle open(const char* path, unsigned access, unsigned share)
{
    const std::string file = serial_device_file(path);
    char resolved[PATH_MAX];
    if (file.empty() || !realpath(file.c_str(), resolved)) {
        set_last_error(error_file_not_found);
        return invalid_device;
    }
    if (!serial_file_allowed(resolved)) {
        set_last_error(error_file_not_found);
        return invalid_device;
    }
    int mode = (access & access_read) && (access & access_write) ? O_RDWR
               : (access & access_write)                         ? O_WRONLY
                                                                 : O_RDONLY;
    int fd = ::open(resolved, mode | O_NOCTTY | O_NONBLOCK | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) {
        set_last_error(error_of(errno));
        return invalid_device;
    }
    struct stat st {};
    termios t{};
    if (fstat(fd, &st) != 0 || !S_ISCHR(st.st_mode) || tcgetattr(fd, &t) != 0) {
        ::close(fd);
        set_last_error(error_file_not_found);
        return invalid_device;
    }
    // A port opened without sharing is this process's alone: other users of
    // this library are kept out by the lock, other programs by the
    // terminal's exclusive mode.
    const bool exclusive = share == share_none;
    if (exclusive) {
        if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
            ::close(fd);
            set_last_error(error_access_denied);
            return invalid_device;
        }
        ioctl(fd, TIOCEXCL);
    }
    return reinterpret_cast<device_handle>(new Line{fd, exclusive, {}});
}

bool configure(device_handle device, uint32_t baud)
{
    Line* l = line(device);
    if (!l)
        return false;
    speed_t speed;
    if (!termios_code(baud, &speed)) {
        set_last_error(error_invalid_parameter);
        return false;
    }
    termios t{};
    if (tcgetattr(l->fd, &t) != 0) {
        set_last_error(error_of(errno));
        return false;
    }
    // Raw bytes both ways: no line editing, echo, signals or translations.
    t.c_iflag &=
        ~tcflag_t(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF | IXANY);
    t.c_oflag &= ~tcflag_t(OPOST);
    t.c_lflag &= ~tcflag_t(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    // 8 data bits, no parity, one stop bit, no hardware flow control, and
    // the modem lines do not gate the port.
    t.c_cflag &= ~tcflag_t(CSIZE | PARENB | CSTOPB | CRTSCTS);
    t.c_cflag |= CS8 | CLOCAL | CREAD;
    t.c_cc[VMIN] = 0;
    t.c_cc[VTIME] = 0;
    cfsetispeed(&t, speed);
    cfsetospeed(&t, speed);
    if (tcsetattr(l->fd, TCSANOW, &t) != 0) {
        set_last_error(error_of(errno));
        return false;
    }
    // RTS control disabled: the line is dropped (not every terminal has it).
    int rts = TIOCM_RTS;
    ioctl(l->fd, TIOCMBIC, &rts);
    return true;
}

bool set_timeouts(device_handle device, const serial_timeouts& timeouts)
{
    Line* l = line(device);
    if (!l)
        return false;
    l->timeouts = timeouts;
    return true;
}

bool drop_input(device_handle device)
{
    Line* l = line(device);
    if (!l)
        return false;
    if (tcflush(l->fd, TCIFLUSH) != 0) {
        set_last_error(error_of(errno));
        return false;
    }
    return true;
}

bool read(device_handle device, void* data, uint32_t size, uint32_t* got)
{
    Line* l = line(device);
    if (!l)
        return false;
    auto* out = static_cast<uint8_t*>(data);
    const serial_timeouts t = l->timeouts;
    const int64_t start = now_ms();
    const int64_t total = int64_t(t.per_byte_ms) * size + t.constant_ms;
    int64_t last_byte = 0;
    uint32_t n = 0;
    bool hung_up = false;
    while (n < size) {
        // With VMIN = VTIME = 0 a read without data gives 0 (or EAGAIN).
        ssize_t r = ::read(l->fd, out + n, size - n);
        if (r > 0) {
            n += uint32_t(r);
            last_byte = now_ms();
            continue;
        }
        if (hung_up || (r < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) {
            // The device went away (a pseudo-terminal's far side closed, a
            // USB adapter unplugged), or the read failed.
            *got = n;
            set_last_error(r < 0 ? error_of(errno) : error_device_not_connected);
            return false;
        }
        // The earliest limit still running; none: wait for the bytes.
        int64_t limit = total > 0 ? start + total : -1;
        if (t.interval_ms && n > 0 && (limit < 0 || last_byte + t.interval_ms < limit))
            limit = last_byte + t.interval_ms;
        int wait = -1;
        if (limit >= 0) {
            const int64_t left = limit - now_ms();
            if (left <= 0)
                break;
            wait = left > INT_MAX ? INT_MAX : int(left);
        }
        pollfd p{l->fd, POLLIN, 0};
        if (poll(&p, 1, wait) < 0 && errno != EINTR) {
            *got = n;
            set_last_error(error_of(errno));
            return false;
        }
        // What came before a hang-up is still read, then the read fails.
        hung_up = (p.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
    }
    *got = n;
    return true;
}

bool write(device_handle device, const void* data, uint32_t size, uint32_t* put)
{
    Line* l = line(device);
    if (!l)
        return false;
    const auto* in = static_cast<const uint8_t*>(data);
    uint32_t n = 0;
    while (n < size) {
        ssize_t w = ::write(l->fd, in + n, size - n);
        if (w > 0) {
            n += uint32_t(w);
            continue;
        }
        if (w < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
            *put = n;
            set_last_error(error_of(errno));
            return false;
        }
        pollfd p{l->fd, POLLOUT, 0};
        if (poll(&p, 1, -1) < 0 && errno != EINTR) {
            *put = n;
            set_last_error(error_of(errno));
            return false;
        }
    }
    *put = n;
    return true;
}

bool control(device_handle device, uint32_t, const void*, uint32_t, void*, uint32_t, uint32_t*)
{
    if (line(device))
        set_last_error(error_invalid_function);
    return false;
}

bool close(device_handle device)
{
    Line* l = line(device);
    if (!l)
        return false;
    // The exclusive mode belongs to the terminal, not to this descriptor.
    if (l->exclusive)
        ioctl(l->fd, TIOCNXCL);
    bool ok = ::close(l->fd) == 0;
    delete l;
    return ok;
}

const DeviceBackend backend = {open,    control,   read,         write,     close,
                               nullptr, configure, set_timeouts, drop_input};

}  // namespace

const DeviceBackend& posix::serial_line_backend() { return backend; }

}  // namespace zp
