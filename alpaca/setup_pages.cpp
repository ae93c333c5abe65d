/*
 * Builds the HTML setup pages and applies their forms. add_setup_routes registers a stylesheet; a
 * server page with its renumbering forms; one page per device with its connect and settings forms;
 * a camera preview image; and a 403 page for any other setup path. Pages pass through page() and
 * send_page(), which wrap the body and add headers that limit what the browser loads, and text
 * from devices or users goes through html_escape. A POST is refused when its Origin is not this
 * host, and is otherwise applied through Server::renumber or apply_device_form. On success it
 * redirects (303) to the same page with ?saved, which shows "Saved."; on failure the page is sent
 * again with the message and status 400.
 */
#include "alpaca/setup_pages.h"

#include <cstdio>

#include "alpaca/camera.h"
#include "alpaca/filter_wheel.h"
#include "alpaca/focuser.h"
#include "alpaca/parameters.h"
#include "alpaca/server.h"

namespace alpaca {
namespace {

// Sets the order of the device sections on the server page.
constexpr Kind kinds[] = {Kind::camera, Kind::filter_wheel, Kind::focuser};

const char style[] = R"(body { font-family: sans-serif; margin: 2em; max-width: 60em; color: #222; }
h1 { font-size: 1.5em; } h2 { font-size: 1.2em; margin-top: 1.5em; }
table { border-collapse: collapse; margin: 0.5em 0; }
th, td { text-align: left; padding: 0.25em 0.8em 0.25em 0; vertical-align: top; }
th { font-weight: normal; color: #555; }
.warning { background: #fff3cd; border: 1px solid #e0c36a; padding: 0.5em 1em; }
.error { background: #f8d7da; border: 1px solid #d9a0a6; padding: 0.5em 1em; }
.done { background: #d8f0dc; border: 1px solid #8cc79a; padding: 0.5em 1em; }
img.preview { max-width: 100%; border: 1px solid #888; background: #000; }
input[type=text] { width: 14em; } input[type=number] { width: 7em; }
)";

const char* kind_words(Kind kind)
{
    switch (kind) {
    case Kind::filter_wheel:
        return "Filter wheel";
    case Kind::focuser:
        return "Focuser";
    default:
        return "Camera";
    }
}

std::string number_text(double v, const char* format)
{
    char text[64];
    std::snprintf(text, sizeof text, format, v);
    return text;
}

std::string page(const std::string& title, const std::string& body)
{
    // The title is escaped here but the body goes in as it is, so each caller escapes what it puts
    // in the body.
    return "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">"
           "<meta name=\"viewport\" content=\"width=device-width\">"
           "<link rel=\"stylesheet\" href=\"/setup/style.css\"><title>" +
           html_escape(title) + "</title></head><body>\n" + body + "\n</body></html>\n";
}

void send_page(httplib::Response& res, const std::string& html, int status = 200)
{
    res.status = status;
    // No scripts at all; styles and images only from this server, which is why the stylesheet is a
    // separate route; forms post only here; no framing. no-store keeps readings and states out of
    // caches.
    res.set_header("Content-Security-Policy",
                   "default-src 'none'; style-src 'self'; img-src 'self'; form-action 'self'; "
                   "frame-ancestors 'none'; base-uri 'none'");
    res.set_header("X-Content-Type-Options", "nosniff");
    res.set_header("Referrer-Policy", "same-origin");
    res.set_header("Cache-Control", "no-store");
    res.set_content(html, "text/html; charset=utf-8");
}

std::string message_box(const std::string& done, const std::string& error)
{
    // An error wins over a done message; with neither, there is no box.
    if (!error.empty())
        return "<p class=\"error\" id=\"message\">" + html_escape(error) + "</p>\n";
    if (!done.empty())
        return "<p class=\"done\" id=\"message\">" + html_escape(done) + "</p>\n";
    return "";
}

std::string row(const std::string& name, const std::string& value, const std::string& id = "")
{
    // The name and the value are escaped, but the id is inserted as it is, so callers pass only
    // fixed ids.
    return "<tr><th>" + html_escape(name) + "</th><td" + (id.empty() ? "" : " id=\"" + id + "\"") +
           ">" + html_escape(value) + "</td></tr>\n";
}

std::string connect_form(const Device& d)
{
    // The button asks for the opposite of the present state: a connected device shows Disconnect.
    const bool on = d.is_connected();
    return std::string("<form method=\"post\"><input type=\"hidden\" name=\"action\" value=\"") +
           (on ? "disconnect" : "connect") + "\"><button id=\"connection\" type=\"submit\">" +
           (on ? "Disconnect" : "Connect") + "</button></form>\n";
}

std::string identity_table(const Device& d, const std::string& type, size_t number)
{
    const Identity& id = d.identity();
    std::string t = "<table>\n";
    t += row("Model", id.model.empty() ? "(not told)" : id.model);
    t += row("Serial number", id.serial.empty() ? "(none)" : id.serial);
    t += row("Listed as", id.short_name());
    t += row("Alpaca device", type + " " + std::to_string(number));
    t += row("Unique id", id.unique_id);
    t += row("Connected", d.is_connected() ? "yes" : "no", "connected");
    return t + "</table>\n";
}

const char* camera_state_text(int state)
{
    static const char* const names[] = {"idle",    "waiting",     "exposing",
                                        "reading", "downloading", "error"};
    // States 0 to 5 have names; any other value, such as -1 or 7, reads "unknown".
    return state >= 0 && state <= 5 ? names[state] : "unknown";
}

std::string camera_body(Camera& c, const std::string& type, size_t number)
{
    const Camera::Status s = c.status();
    std::string b = identity_table(c, type, number) + connect_form(c);
    // A disconnected device shows only its identity and the connect form.
    if (!s.connected)
        return b + "<p>Connect it to see its state and change its settings.</p>\n";
    b += "<h2>State</h2>\n<table>\n";
    b += row("Sensor", (s.sensor.empty() ? std::string("") : s.sensor + ", ") +
                           std::to_string(s.width) + " x " + std::to_string(s.height) +
                           " pixels of " + number_text(s.pixel_width, "%g") + " x " +
                           number_text(s.pixel_height, "%g") + " microns, binning up to " +
                           std::to_string(s.max_bin));
    b += row("Camera", camera_state_text(s.state), "camera_state");
    if (s.temperature)
        b += row("Temperature", number_text(*s.temperature, "%.2f C"), "temperature");
    if (s.has_cooler) {
        std::string cooler = s.cooler_on ? "on" : "off";
        if (s.cooler_power)
            cooler += number_text(*s.cooler_power, ", power %.0f %%");
        b += row("Cooler", cooler, "cooler");
        b += row("Set point", s.set_point ? number_text(*s.set_point, "%.2f C") : "not set",
                 "set_point_now");
    }
    if (!s.problem.empty())
        b += row("Problem", s.problem, "problem");
    b += "</table>\n";
    // With no set point the field starts at -10. The checkbox sends cooler_on only when it is
    // ticked, and apply_device_form looks only at whether the field is present.
    if (s.has_cooler) {
        b += "<h2>Cooler</h2>\n<form method=\"post\"><input type=\"hidden\" name=\"action\" "
             "value=\"cooler\"><label>Set point (C) <input type=\"number\" id=\"set_point\" "
             "name=\"set_point\" min=\"-55\" max=\"45\" step=\"0.1\" value=\"" +
             (s.set_point ? number_text(*s.set_point, "%g") : std::string("-10")) +
             "\"></label> <label><input type=\"checkbox\" id=\"cooler_on\" name=\"cooler_on\" "
             "value=\"true\"" +
             (s.cooler_on ? " checked" : "") +
             "> cooler on</label> <button id=\"save\" type=\"submit\">Save</button></form>\n"
             "<p>Off, the camera holds 20 C: it has no switch for its cooler.</p>\n";
    }
    b += "<h2>Last image</h2>\n";
    // image_start is put in the preview's query, so each new image gets a different image address.
    if (s.has_image)
        b += "<p id=\"image\">" + std::to_string(s.image_width) + " x " +
             std::to_string(s.image_height) + " pixels, " + number_text(s.image_seconds, "%g") +
             " s, started " + html_escape(s.image_start) +
             " UTC</p>\n<img class=\"preview\" id=\"preview\" alt=\"the last image, stretched\" "
             "src=\"/setup/v1/camera/" +
             std::to_string(number) + "/preview.png?" + html_escape(s.image_start) + "\">\n";
    else
        b += "<p id=\"image\">None yet.</p>\n";
    return b;
}

std::string wheel_body(FilterWheel& w, const std::string& type, size_t number)
{
    const FilterWheel::Status s = w.status();
    std::string b = identity_table(w, type, number) + connect_form(w);
    if (!s.connected)
        return b + "<p>Connect it to see its state and change its settings.</p>\n";
    b += "<h2>State</h2>\n<table>\n";
    b += row("Slots", std::to_string(s.slots));
    b += row("Slot",
             s.position >= 0 ? std::to_string(s.position)
             : s.moving      ? std::string("moving")
                             : std::string("not known"),
             "position");
    // A Filter row appears only when the position is known and has a name.
    if (s.position >= 0 && size_t(s.position) < s.names.size())
        b += row("Filter", s.names[size_t(s.position)], "filter");
    if (!s.problem.empty())
        b += row("Problem", s.problem, "problem");
    b += "</table>\n<h2>Filters</h2>\n<form method=\"post\"><input type=\"hidden\" "
         "name=\"action\" value=\"filters\"><table>\n<tr><th>Slot</th><th>Name</th><th>Focus "
         "offset (steps)</th></tr>\n";
    // Fields are named name0/offset0, name1/offset1 and so on, and apply_device_form reads them
    // back in that order; names and offsets must have at least slots entries.
    for (int i = 0; i < s.slots; ++i) {
        const std::string n = std::to_string(i);
        b += "<tr><td>" + n + "</td><td><input type=\"text\" id=\"name" + n + "\" name=\"name" + n +
             "\" maxlength=\"32\" required value=\"" + html_escape(s.names[size_t(i)]) +
             "\"></td><td><input type=\"number\" id=\"offset" + n + "\" name=\"offset" + n +
             "\" step=\"1\" value=\"" + std::to_string(s.offsets[size_t(i)]) + "\"></td></tr>\n";
    }
    return b + "</table><button id=\"save\" type=\"submit\">Save</button></form>\n";
}

std::string focuser_body(Focuser& f, const std::string& type, size_t number)
{
    const Focuser::Status s = f.status();
    std::string b = identity_table(f, type, number) + connect_form(f);
    if (!s.connected)
        return b + "<p>Connect it to see its state.</p>\n";
    b += "<h2>State</h2>\n<table>\n";
    b += row("Position", std::to_string(s.position) + (s.moving ? " (moving)" : ""), "position");
    b += row("Travel", "0 to " + std::to_string(s.extent) + " steps");
    if (s.temperature)
        b += row("Temperature", number_text(*s.temperature, "%.2f C"), "temperature");
    if (!s.problem.empty())
        b += row("Problem", s.problem, "problem");
    return b + "</table>\n<p>It has no settings of its own.</p>\n";
}

std::string server_body(Server& server, const std::string& done, const std::string& error)
{
    const ServerOptions& o = server.options();
    std::string b =
        "<h1>zeb-alpaca</h1>\n<p>The Alpaca server of libzeb: cameras, filter wheels "
        "and focusers of Corvane Instrumentation, version " ZEB_ALPACA_VERSION ".</p>\n" +
        message_box(done, error) + "<table>\n";
    b += row("Listening on", o.listen + " port " + std::to_string(server.port()), "listening");
    b += row("Discovery", o.discovery_port > 0 ? "UDP port " + std::to_string(o.discovery_port)
                                               : std::string("off"));
    b += row("Settings", server.settings().path());
    b += "</table>\n";
    // Shown for any listen address that loopback_only() does not accept.
    if (!server.loopback_only())
        b += "<p class=\"warning\">Reachable from the network. Alpaca has no authentication: "
             "anyone who can reach this port can use the devices.</p>\n";
    for (Kind kind : kinds) {
        const auto all = server.devices(kind);
        b += "<h2>" + std::string(kind_words(kind)) + "s</h2>\n";
        if (all.empty()) {
            b += "<p>None found.</p>\n";
            continue;
        }
        b += "<table>\n<tr><th>Number</th><th>Device</th><th>Connected</th></tr>\n";
        for (size_t n = 0; n < all.size(); ++n)
            b += "<tr><td>" + std::to_string(n) + "</td><td><a href=\"/setup/v1/" +
                 path_name(kind) + "/" + std::to_string(n) + "/setup\">" +
                 html_escape(all[n]->description()) + "</a></td><td>" +
                 (all[n]->is_connected() ? "yes" : "no") + "</td></tr>\n";
        b += "</table>\n";
        // Renumbering needs at least two devices of the kind.
        if (all.size() < 2)
            continue;
        // Which device each number serves.
        b += "<form method=\"post\"><input type=\"hidden\" name=\"action\" value=\"numbers\">"
             "<input type=\"hidden\" name=\"type\" value=\"" +
             std::string(path_name(kind)) + "\">";
        // One select per number, each listing every device, with the present one selected.
        // Example: cameras A at 0 and B at 1; choosing B for 0 and A for 1 posts number0=B,
        // number1=A, and renumber gets [B, A].
        for (size_t n = 0; n < all.size(); ++n) {
            b += "<label>" + std::to_string(n) + " <select id=\"" + path_name(kind) +
                 std::to_string(n) + "\" name=\"number" + std::to_string(n) + "\">";
            for (const auto& d : all)
                b += "<option value=\"" + html_escape(d->identity().key) + "\"" +
                     (d == all[n] ? " selected" : "") + ">" +
                     html_escape(d->identity().short_name()) + "</option>";
            b += "</select></label> ";
        }
        b += "<button id=\"" + std::string(path_name(kind)) +
             "_numbers\" type=\"submit\">Change the numbers</button></form>\n";
    }
    return b;
}

// A form sent from a page of this server, not from another site.
bool same_origin(const httplib::Request& req)
{
    if (!req.has_header("Origin"))
        return true;
    return req.get_header_value("Origin") == "http://" + req.get_header_value("Host");
}

httplib::Params form_of(const httplib::Request& req)
{
    httplib::Params form;
    // The form is read from the url-encoded request body with httplib's own query parser.
    httplib::detail::parse_query_text(req.body, form);
    return form;
}

std::string form_value(const httplib::Params& form, const std::string& name)
{
    // A missing field and an empty one both read as "".
    const auto found = form.find(name);
    return found == form.end() ? "" : found->second;
}

// Applies a device page's form; the message for the page.
Outcome apply_device_form(Device& device, const httplib::Params& form)
{
    // The action picks what to do: the cooler only for cameras, filters only for wheels; any other
    // action, or a mismatched kind, gives "nothing to do".
    const std::string action = form_value(form, "action");
    if (action == "connect" || action == "disconnect")
        return device.set_connected(action == "connect");
    if (action == "cooler" && device.kind() == Kind::camera) {
        const auto point = parse_real(form_value(form, "set_point"));
        if (!point)
            return Outcome::fail(invalid_value, "the set point is not a number");
        return static_cast<Camera&>(device).set_cooler(*point, form.count("cooler_on") != 0);
    }
    if (action == "filters" && device.kind() == Kind::filter_wheel) {
        std::vector<std::string> names;
        std::vector<int> offsets;
        // Reads name0, name1, … up to the first index that has no name; set_filters then judges
        // the count. An offset must be a whole number that fits in 32 bits, so "12.5" is refused.
        for (size_t i = 0; form.count("name" + std::to_string(i)); ++i) {
            names.push_back(form_value(form, "name" + std::to_string(i)));
            const auto offset = parse_integer(form_value(form, "offset" + std::to_string(i)));
            if (!offset || *offset < INT32_MIN || *offset > INT32_MAX)
                return Outcome::fail(invalid_value, "a focus offset is a whole number of steps");
            offsets.push_back(int(*offset));
        }
        return static_cast<FilterWheel&>(device).set_filters(names, offsets);
    }
    return Outcome::fail(invalid_value, "nothing to do");
}

}  // namespace

// Escapes the five characters that are special in HTML, so the text can go into element content
// and into attributes in either kind of quote. Example: a"b becomes a&quot;b.
std::string html_escape(const std::string& text)
{
    std::string out;
    for (char c : text) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        case '\'':
            out += "&#39;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

void add_setup_routes(Server& server, httplib::Server& http)
{
    http.Get("/setup/style.css", [](const httplib::Request&, httplib::Response& res) {
        res.set_header("X-Content-Type-Options", "nosniff");
        res.set_content(style, "text/css; charset=utf-8");
    });
    // The route lambdas keep a reference to server, so the Server must outlive the httplib server;
    // a GET never has an error to show.
    auto server_page = [&server](const httplib::Request& req, httplib::Response& res) {
        std::string done, error;
        if (req.has_param("saved"))
            done = "Saved.";
        send_page(res, page("zeb-alpaca", server_body(server, done, error)));
    };
    http.Get("/setup", server_page);
    http.Get("/setup/", server_page);
    http.Post("/setup", [&server](const httplib::Request& req, httplib::Response& res) {
        if (!same_origin(req))
            return send_page(res, page("Refused", "<p>Refused: the form came from elsewhere.</p>"),
                             403);
        const httplib::Params form = form_of(req);
        Outcome o = Outcome::fail(invalid_value, "nothing to do");
        // Only the kind named in the type field, and only with action "numbers", calls renumber.
        // Any other form keeps "nothing to do" and gets 400.
        for (Kind kind : kinds)
            if (form_value(form, "action") == "numbers" &&
                form_value(form, "type") == path_name(kind)) {
                std::vector<std::string> keys;
                // Keys are read as number0, number1, … up to the first missing index; renumber
                // then refuses a list that is not a reordering of every device.
                for (size_t n = 0; form.count("number" + std::to_string(n)); ++n)
                    keys.push_back(form_value(form, "number" + std::to_string(n)));
                o = server.renumber(kind, keys);
            }
        if (o.error)
            return send_page(res, page("zeb-alpaca", server_body(server, "", o.message)), 400);
        res.set_redirect("/setup?saved", 303);
    });

    const char* const device_path = R"(/setup/v1/([a-z]+)/([0-9]+)/setup)";
    // The device a setup path names, or null with the refusal sent.
    auto device_of = [&server](const httplib::Request& req, httplib::Response& res,
                               std::string* type, size_t* number) -> std::shared_ptr<Device> {
        *type = req.matches[1];
        const auto n = parse_integer(req.matches[2]);
        // The type must be one of the path names, and the number must parse and name a present
        // device. Otherwise a 403 page is sent here and null returned, so the callers just return.
        for (Kind kind : kinds)
            if (*type == path_name(kind) && n && *n >= 0)
                if (auto d = server.device(kind, size_t(*n))) {
                    *number = size_t(*n);
                    return d;
                }
        send_page(res,
                  page("Not here",
                       "<p>There is no such device here. <a href=\"/setup\">All "
                       "devices</a></p>"),
                  403);
        return nullptr;
    };
    auto device_page = [](Device& d, const std::string& type, size_t number,
                          const std::string& done, const std::string& error) {
        std::string body = "<p><a href=\"/setup\">zeb-alpaca</a></p>\n<h1>" +
                           std::string(kind_words(d.kind())) + " " + std::to_string(number) + ": " +
                           html_escape(d.description()) + "</h1>\n" + message_box(done, error);
        // The static casts follow d.kind(), so each body gets the class that make_device built for
        // that kind.
        switch (d.kind()) {
        case Kind::camera:
            body += camera_body(static_cast<Camera&>(d), type, number);
            break;
        case Kind::filter_wheel:
            body += wheel_body(static_cast<FilterWheel&>(d), type, number);
            break;
        case Kind::focuser:
            body += focuser_body(static_cast<Focuser&>(d), type, number);
            break;
        }
        return page(std::string(kind_words(d.kind())) + " " + std::to_string(number), body);
    };
    http.Get(device_path,
             [device_of, device_page](const httplib::Request& req, httplib::Response& res) {
                 std::string type;
                 size_t number = 0;
                 if (auto d = device_of(req, res, &type, &number))
                     send_page(res, device_page(*d, type, number,
                                                req.has_param("saved") ? "Saved." : "", ""));
             });
    http.Post(device_path, [device_of, device_page](const httplib::Request& req,
                                                    httplib::Response& res) {
        // The Origin is checked before anything else, then the device is found and the form
        // applied; success redirects, so reloading the page does not post the form again.
        if (!same_origin(req))
            return send_page(res, page("Refused", "<p>Refused: the form came from elsewhere.</p>"),
                             403);
        std::string type;
        size_t number = 0;
        auto d = device_of(req, res, &type, &number);
        if (!d)
            return;
        const Outcome o = apply_device_form(*d, form_of(req));
        if (o.error)
            return send_page(res, device_page(*d, type, number, "", o.message), 400);
        res.set_redirect("/setup/v1/" + type + "/" + std::to_string(number) + "/setup?saved", 303);
    });
    http.Get(R"(/setup/v1/camera/([0-9]+)/preview\.png)", [&server](const httplib::Request& req,
                                                                    httplib::Response& res) {
        const auto n = parse_integer(req.matches[1]);
        auto d = n && *n >= 0 ? server.device(Kind::camera, size_t(*n)) : nullptr;
        // No camera, or no image yet, gives a plain-text 404; the number is parsed as on the
        // device pages.
        auto png = d ? static_cast<Camera&>(*d).preview_png() : nullptr;
        if (!png) {
            res.status = 404;
            res.set_content("no image\n", "text/plain; charset=utf-8");
            return;
        }
        res.set_header("X-Content-Type-Options", "nosniff");
        res.set_header("Cache-Control", "no-store");
        res.set_content(reinterpret_cast<const char*>(png->data()), png->size(), "image/png");
    });
    // Other setup paths name nothing here.
    http.Get(R"(/setup/.*)", [](const httplib::Request&, httplib::Response& res) {
        // Registered last, so it receives only the setup GETs that no route above matched.
        send_page(res, page("Not here", "<p>Nothing here. <a href=\"/setup\">zeb-alpaca</a></p>"),
                  403);
    });
}

}  // namespace alpaca
