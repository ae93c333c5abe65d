// The pages for people: /setup for the server as a whole (its devices and
// which number serves which) and /setup/v1/TYPE/N/setup for each device
// (what it is, its state, the last image, the settings a user changes).
// They serve nothing but themselves, their style sheet and the camera
// previews, and change settings only through forms sent from themselves.
#pragma once

#include <httplib.h>

namespace alpaca {

class Server;

void add_setup_routes(Server& server, httplib::Server& http);

// Text made safe to put in a page.
std::string html_escape(const std::string& text);

}  // namespace alpaca
