// Local connections and background programs are not served on Windows: the
// simulator runs inside each process there.
#include "platform/platform.h"

namespace zp {

// close does nothing here, so destroying a listener has no effect.
LocalListener::~LocalListener() { close(); }

// Every entry point fails with error_not_supported as the last error, so callers can tell this
// case apart from a real failure. The shutdown and close calls simply do nothing.
bool LocalListener::listen(const char*)
{
    set_last_error(error_not_supported);
    return false;
}

connection_handle LocalListener::accept(uint32_t)
{
    set_last_error(error_not_supported);
    return invalid_connection;
}

void LocalListener::close() {}

connection_handle local_connect(const char*)
{
    set_last_error(error_not_supported);
    return invalid_connection;
}

bool connection_send(connection_handle, const void*, size_t)
{
    set_last_error(error_not_supported);
    return false;
}

bool connection_receive(connection_handle, void*, size_t)
{
    set_last_error(error_not_supported);
    return false;
}

void connection_shutdown(connection_handle) {}

void connection_close(connection_handle) {}

bool start_background_program(const char*, const char* const*)
{
    set_last_error(error_not_supported);
    return false;
}

}  // namespace zp
