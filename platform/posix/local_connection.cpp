// Local connections on Unix-domain stream sockets in the user's private
// runtime folder, and programs started in the background (a double fork,
// so the program is nobody's child to wait for).
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "platform/posix/runtime_dir.h"

namespace zp {
namespace {

bool plain_name(const char* name)
{
    if (!name || !*name || std::strlen(name) > 64)
        return false;
    for (const char* c = name; *c; ++c)
        if (!((*c >= 'a' && *c <= 'z') || (*c >= 'A' && *c <= 'Z') || (*c >= '0' && *c <= '9') ||
              *c == '-' || *c == '_'))
            return false;
    return true;
}

uint32_t system_error(int error)
{
    switch (error) {
    case ENOENT:
    case ECONNREFUSED:
        return error_file_not_found;
    case EACCES:
    case EPERM:
        return error_access_denied;
    case EPIPE:
    case ECONNRESET:
        return error_broken_pipe;
    default:
        return error_gen_failure;
    }
}

// The socket's address.  A path too long for the address (a deep runtime
// folder) is reached through the folder opened on its own: the kernel
// takes /proc/self/fd/N/name as that folder's entry.
class Address {
public:
    explicit Address(const std::string& path)
    {
        const size_t slash = path.rfind('/');
        std::string reach = path;
        if (path.size() >= sizeof address_.sun_path && slash != std::string::npos) {
            folder_ = ::open(path.substr(0, slash).c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
            if (folder_ >= 0)
                reach = "/proc/self/fd/" + std::to_string(folder_) + path.substr(slash);
        }
        fits_ = reach.size() < sizeof address_.sun_path;
        if (fits_)
            std::memcpy(address_.sun_path, reach.c_str(), reach.size() + 1);
    }
    ~Address()
    {
        if (folder_ >= 0)
            ::close(folder_);
    }
    Address(const Address&) = delete;
    Address& operator=(const Address&) = delete;

    bool fits() const { return fits_; }
    const sockaddr* get() const { return reinterpret_cast<const sockaddr*>(&address_); }
    socklen_t size() const { return sizeof address_; }

private:
    sockaddr_un address_{AF_UNIX, {}};
    int folder_ = -1;
    bool fits_ = false;
};

// The other end runs as this user (the folder is private as well; this
// holds even where someone reaches the socket another way).
bool same_user(int fd)
{
    ucred peer{};
    socklen_t size = sizeof peer;
    return getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 && peer.uid == getuid();
}

std::string endpoint_path(const char* name, bool create)
{
    const std::string dir = posix::runtime_dir();
    if (!plain_name(name) || !posix::private_directory(dir, create))
        return "";
    return dir + "/" + name;
}

}  // namespace

LocalListener::~LocalListener() { close(); }

bool LocalListener::listen(const char* name)
{
    close();
    const std::string base = endpoint_path(name, true);
    if (base.empty() || base.size() + 8 > sizeof path_) {
        set_last_error(error_invalid_parameter);
        return false;
    }
    // Whoever holds the owner file's lock listens at the name; the kernel
    // drops a dead listener's lock, and its socket file is then stale.
    owner_ = ::open((base + ".owner").c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (owner_ < 0) {
        set_last_error(system_error(errno));
        return false;
    }
    if (flock(owner_, LOCK_EX | LOCK_NB) != 0) {
        ::close(owner_);
        owner_ = -1;
        set_last_error(error_already_exists);
        return false;
    }
    const std::string path = base + ".sock";
    ::unlink(path.c_str());
    Address address(path);
    socket_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (!address.fits() || socket_ < 0 || ::bind(socket_, address.get(), address.size()) != 0 ||
        ::listen(socket_, 64) != 0) {
        const int error = errno;
        close();
        set_last_error(system_error(error));
        return false;
    }
    std::snprintf(path_, sizeof path_, "%s", path.c_str());
    return true;
}

connection_handle LocalListener::accept(uint32_t timeout_ms)
{
    if (socket_ < 0) {
        set_last_error(error_invalid_handle);
        return invalid_connection;
    }
    for (;;) {
        pollfd p{socket_, POLLIN, 0};
        const int ready = ::poll(&p, 1, timeout_ms == wait_forever ? -1 : int(timeout_ms));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready == 0) {
            set_last_error(error_sem_timeout);
            return invalid_connection;
        }
        const int fd = ready < 0 ? -1 : ::accept4(socket_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) {
            if (errno == EINTR || errno == ECONNABORTED)
                continue;
            set_last_error(system_error(errno));
            return invalid_connection;
        }
        if (same_user(fd))
            return fd;
        ::close(fd);
    }
}

void LocalListener::close()
{
    if (socket_ >= 0) {
        ::unlink(path_);
        ::close(socket_);
    }
    socket_ = -1;
    path_[0] = 0;
    if (owner_ >= 0)
        ::close(owner_);  // the lock goes with it
    owner_ = -1;
}

connection_handle local_connect(const char* name)
{
    const std::string base = endpoint_path(name, false);
    if (base.empty()) {
        set_last_error(error_file_not_found);
        return invalid_connection;
    }
    Address address(base + ".sock");
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        set_last_error(system_error(errno));
        return invalid_connection;
    }
    int result;
    do {
        result = address.fits() ? ::connect(fd, address.get(), address.size()) : -1;
    } while (result != 0 && errno == EINTR);
    if (result != 0 || !same_user(fd)) {
        const int error = result != 0 ? errno : EACCES;
        ::close(fd);
        set_last_error(system_error(error));
        return invalid_connection;
    }
    return fd;
}

namespace {

// Moves all `size` bytes with `move` (a send or a receive of what is left),
// going on after interruptions; false once the connection has ended.
template <typename Bytes, typename Move>
bool move_all(Bytes* bytes, size_t size, Move move)
{
    while (size > 0) {
        const ssize_t n = move(bytes, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            set_last_error(error_broken_pipe);
            return false;
        }
        bytes += n;
        size -= size_t(n);
    }
    return true;
}

}  // namespace

bool connection_send(connection_handle connection, const void* data, size_t size)
{
    return move_all(static_cast<const char*>(data), size, [&](const char* bytes, size_t left) {
        return ::send(int(connection), bytes, left, MSG_NOSIGNAL);
    });
}

bool connection_receive(connection_handle connection, void* data, size_t size)
{
    return move_all(static_cast<char*>(data), size, [&](char* bytes, size_t left) {
        return ::recv(int(connection), bytes, left, 0);
    });
}

void connection_shutdown(connection_handle connection)
{
    if (connection != invalid_connection)
        ::shutdown(int(connection), SHUT_RDWR);
}

void connection_close(connection_handle connection)
{
    if (connection != invalid_connection)
        ::close(int(connection));
}

namespace {

// Closes every descriptor from `first` on but `keep` (close_range where the
// kernel has it).  Only calls that are safe after fork().
void close_from(int first, int keep)
{
    auto close_range = [](unsigned low, unsigned high) {
        if (low > high)
            return;
        if (::syscall(SYS_close_range, low, high, 0) == 0)
            return;
        const long most = sysconf(_SC_OPEN_MAX);
        const unsigned last = most > 0 && most < 65536 ? unsigned(most) - 1 : 65535;
        for (unsigned fd = low; fd <= high && fd <= last; ++fd)
            ::close(int(fd));
    };
    close_range(unsigned(first), unsigned(keep) - 1);
    close_range(unsigned(keep) + 1, UINT_MAX);
}

}  // namespace

bool start_background_program(const char* path, const char* const* args)
{
    std::vector<char*> argv{const_cast<char*>(path)};
    for (const char* const* a = args; a && *a; ++a)
        argv.push_back(const_cast<char*>(*a));
    argv.push_back(nullptr);
    // The program tells through this pipe why it could not start; a pipe
    // that closes without a word means it runs.
    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0) {
        set_last_error(system_error(errno));
        return false;
    }
    const int nowhere = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(report[0]);
        ::setsid();
        const pid_t program = ::fork();
        if (program != 0)
            ::_exit(program < 0 ? 1 : 0);
        sigset_t none;
        sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        for (int fd = 0; fd < 3; ++fd)
            ::dup2(nowhere >= 0 ? nowhere : report[1], fd);
        close_from(3, report[1]);
        ::execv(path, argv.data());
        const int error = errno;
        (void)!::write(report[1], &error, sizeof error);
        ::_exit(127);
    }
    const int fork_error = errno;
    ::close(report[1]);
    if (nowhere >= 0)
        ::close(nowhere);
    if (child < 0) {
        ::close(report[0]);
        set_last_error(system_error(fork_error));
        return false;
    }
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    int error = 0;
    ssize_t n;
    do {
        n = ::read(report[0], &error, sizeof error);
    } while (n < 0 && errno == EINTR);
    ::close(report[0]);
    if (n == ssize_t(sizeof error)) {
        set_last_error(system_error(error));
        return false;
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        set_last_error(error_gen_failure);
        return false;
    }
    return true;
}

}  // namespace zp
