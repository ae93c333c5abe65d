// The platform layer: connections between the processes of one user on this
// machine, and starting a program in the background.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zp {

// One end of a stream connection; invalid_connection when none.
using connection_handle = intptr_t;
constexpr connection_handle invalid_connection = -1;

// Listens for connections at an endpoint named by a short plain name
// (letters, digits, '-' and '_').  Endpoints live in the user's private
// runtime folder, the named mutexes' (named_mutex.h), so only the user's own
// processes reach them, and each caller is checked to be the same user.
// One process at a time listens at a name.  Where the system has no such
// connections (Windows here) listen() fails with error_not_supported.
class LocalListener {
public:
    LocalListener() = default;
    ~LocalListener();  // stops listening
    LocalListener(const LocalListener&) = delete;
    LocalListener& operator=(const LocalListener&) = delete;

    // False with the last error set: error_already_exists while another
    // process listens at the name (one that died listening does not count).
    bool listen(const char* name);
    // Waits up to timeout_ms (wait_forever: no limit) for a caller;
    // invalid_connection when none came in time (error_sem_timeout) or on
    // failure.
    connection_handle accept(uint32_t timeout_ms);
    // Stops listening and removes the endpoint; callers find nobody there.
    void close();

private:
    int socket_ = -1, owner_ = -1;
    char path_[512] = {};
};

// Connects to the process listening at `name`; invalid_connection with
// error_file_not_found when nobody listens there.
connection_handle local_connect(const char* name);
// Sends all the bytes; false when the connection has ended.
bool connection_send(connection_handle connection, const void* data, size_t size);
// Receives exactly `size` bytes, waiting as long as it takes; false (with
// error_broken_pipe) when the other end has gone before they all came.
bool connection_receive(connection_handle connection, void* data, size_t size);
// Ends the connection both ways: sends and receives waiting on other
// threads return false.  The handle stays to be closed.
void connection_shutdown(connection_handle connection);
void connection_close(connection_handle connection);

// Starts the program at `path` with the arguments (a list ended by a null
// pointer, the program's name not included) in the background: it runs on
// by itself, in a session of its own, with its standard streams going
// nowhere, and outlives the caller; the caller never waits for it.  False
// with the last error set when it could not be started.
bool start_background_program(const char* path, const char* const* args);

}  // namespace zp
