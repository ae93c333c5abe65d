// A port for a server a test starts.
#pragma once

// A port nobody uses now on the loopback interface, for a socket type
// (SOCK_STREAM, SOCK_DGRAM): the system's pick for a socket bound to port 0.
int free_port(int socket_type);
