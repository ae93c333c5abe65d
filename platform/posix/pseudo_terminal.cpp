// The far side of a Linux pseudo-terminal.
//
// The far side keeps a descriptor of the near side open for its whole life:
// without one the far side reads only hang-ups, and bytes sent before the
// near side is opened would be lost.  That descriptor also puts the line in
// raw mode at once, so nothing is echoed back before its user sets it up.
// termios settings belong to the terminal, not to a descriptor: tcgetattr on
// the far side reads what the near side set (its speed included).
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <initializer_list>

#include "platform/platform.h"
#include "platform/posix/termios_speed.h"

namespace zp {

namespace {
void close_fd(int& fd)
{
    if (fd >= 0)
        ::close(fd);
    fd = -1;
}
}  // namespace

PseudoTerminal::~PseudoTerminal()
{
    for (int* fd : {&keep_, &far_, &wake_in_, &wake_out_})
        close_fd(*fd);
}

bool PseudoTerminal::open()
{
    if (far_ >= 0)
        return true;
    int wake[2] = {-1, -1};
    termios t{};
    far_ = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    bool ok = far_ >= 0 && grantpt(far_) == 0 && unlockpt(far_) == 0 &&
              ptsname_r(far_, near_, sizeof near_) == 0 && pipe2(wake, O_NONBLOCK | O_CLOEXEC) == 0;
    wake_out_ = wake[0];
    wake_in_ = wake[1];
    if (ok) {
        keep_ = ::open(near_, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        ok = keep_ >= 0 && tcgetattr(keep_, &t) == 0;
    }
    if (!ok) {
        for (int* fd : {&keep_, &far_, &wake_in_, &wake_out_})
            close_fd(*fd);
        near_[0] = '\0';
        set_last_error(error_not_supported);
        return false;
    }
    cfmakeraw(&t);
    tcsetattr(keep_, TCSANOW, &t);
    return true;
}

int PseudoTerminal::read(void* data, uint32_t size, uint32_t timeout_ms)
{
    if (far_ < 0)
        return -1;
    pollfd p[2] = {{far_, POLLIN, 0}, {wake_out_, POLLIN, 0}};
    const int wait = timeout_ms == wait_forever ? -1
                     : timeout_ms > 0x7FFFFFFF  ? 0x7FFFFFFF
                                                : int(timeout_ms);
    int rc = poll(p, 2, wait);
    if (rc < 0)
        return errno == EINTR ? 0 : -1;
    if (p[1].revents & POLLIN) {
        char drain[64];
        while (::read(wake_out_, drain, sizeof drain) > 0) {
        }
        return 0;
    }
    if (rc == 0)
        return 0;
    ssize_t n = ::read(far_, data, size);
    if (n < 0)
        return errno == EAGAIN || errno == EINTR ? 0 : -1;
    return int(n);
}

bool PseudoTerminal::write(const void* data, uint32_t size)
{
    if (far_ < 0)
        return false;
    const auto* in = static_cast<const unsigned char*>(data);
    uint32_t n = 0;
    while (n < size) {
        ssize_t w = ::write(far_, in + n, size - n);
        if (w > 0) {
            n += uint32_t(w);
            continue;
        }
        if (w < 0 && errno != EAGAIN && errno != EINTR)
            return false;
        // The near side's input is full: give its reader a second.
        pollfd p{far_, POLLOUT, 0};
        if (poll(&p, 1, 1000) <= 0)
            return false;
    }
    return true;
}

uint32_t PseudoTerminal::baud() const
{
    termios t{};
    if (far_ < 0 || tcgetattr(far_, &t) != 0)
        return 0;
    return termios_baud(cfgetospeed(&t));
}

void PseudoTerminal::wake()
{
    if (wake_in_ >= 0) {
        char c = 0;
        (void)!::write(wake_in_, &c, 1);
    }
}

}  // namespace zp
