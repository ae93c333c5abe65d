/*
 * Serves the listed devices over HTTP. start() installs the Host filter, the error handlers and
 * the management, device and setup routes on the cpp-httplib server, then binds the port. Only
 * after that does it attach the device library and build one Device per listed device, in the
 * order kept in Settings, and run the listener on its own thread. A device API request is resolved
 * from its path to a numbered Device, answered by that Device's get or put, and wrapped in the
 * Alpaca envelope with a fresh server transaction number. devices_ is read by request threads
 * under a shared lock and replaced by renumber() under an exclusive one. stop() undoes start():
 * discovery first, then the listener, then the devices and the library.
 */
#include "alpaca/server.h"

#include <algorithm>
#include <map>
#include <set>

#include "alpaca/camera.h"
#include "alpaca/discovery.h"
#include "alpaca/filter_wheel.h"
#include "alpaca/focuser.h"
#include "alpaca/log.h"
#include "alpaca/setup_pages.h"

namespace alpaca {
namespace {

// The order here sets the order of enumeration at start and of configureddevices; devices_ is
// indexed by int(kind) and has three slots, so every Kind value must be below 3.
constexpr Kind kinds[] = {Kind::camera, Kind::filter_wheel, Kind::focuser};

// Request sizes: Alpaca's requests are a few short parameters; the setup
// pages' forms hold a few dozen names.
constexpr size_t largest_body = 64 * 1024;
// Threads answering requests: enough for several clients that each keep a
// connection open.
constexpr size_t request_threads = 16;

// Exact comparison with each kind's path_name; a type that matches none gives nullopt, which
// api_request answers with 400.
std::optional<Kind> kind_of_path(const std::string& name)
{
    for (Kind k : kinds)
        if (name == path_name(k))
            return k;
    return std::nullopt;
}

// Any kind other than filter_wheel and focuser, Kind::camera included, falls to the default branch
// and becomes a Camera.
std::shared_ptr<Device> make_device(const Identity& id, Settings& settings)
{
    switch (id.kind) {
    case Kind::filter_wheel:
        return std::make_shared<FilterWheel>(id, settings);
    case Kind::focuser:
        return std::make_shared<Focuser>(id, settings);
    default:
        return std::make_shared<Camera>(id, settings);
    }
}

void bad_request(httplib::Response& response, const std::string& reason)
{
    response.status = 400;
    response.set_content(reason + "\n", "text/plain; charset=utf-8");
}

const char* const json_type = "application/json; charset=utf-8";

}  // namespace

// Value is left out when the outcome failed or carries null, so a PUT with no result has no Value
// key. ErrorMessage is blanked when error is 0, so a message left on a successful outcome never
// reaches the client.
nlohmann::json envelope(const Outcome& outcome, uint32_t client_transaction,
                        uint32_t server_transaction)
{
    nlohmann::json j = nlohmann::json::object();
    if (outcome.error == 0 && !outcome.value.is_null())
        j["Value"] = outcome.value;
    j["ClientTransactionID"] = client_transaction;
    j["ServerTransactionID"] = server_transaction;
    j["ErrorNumber"] = outcome.error;
    j["ErrorMessage"] = outcome.error ? outcome.message : "";
    return j;
}

// settings_ can read options_.settings_path because options_ is declared first and is therefore
// already moved in.
Server::Server(ServerOptions options)
    : options_(std::move(options)), settings_(options_.settings_path, &settings_problem_)
{
}

Server::~Server() { stop(); }

// A prefix test, so any 127.x.y.z address counts, besides "::1" and "localhost". Any other listen
// address turns off the Host check and shows the network warning on the setup page.
bool Server::loopback_only() const
{
    return options_.listen.rfind("127.", 0) == 0 || options_.listen == "::1" ||
           options_.listen == "localhost";
}

bool Server::start(std::string* problem)
{
    if (!settings_problem_.empty())
        log_line(settings_problem_);
    http_.new_task_queue = [] { return new httplib::ThreadPool(request_threads); };
    http_.set_payload_max_length(largest_body);
    http_.set_keep_alive_max_count(1000);
    http_.set_read_timeout(10);
    http_.set_write_timeout(30);
    // Runs before routing. On a loopback listener, a request whose Host is not a loopback name is
    // answered 403 here and reaches no handler; Unhandled lets routing go on.
    http_.set_pre_routing_handler([this](const httplib::Request& req, httplib::Response& res) {
        if (host_allowed(req))
            return httplib::Server::HandlerResponse::Unhandled;
        res.status = 403;
        res.set_content("this server answers only requests addressed to " + options_.listen + "\n",
                        "text/plain; charset=utf-8");
        return httplib::Server::HandlerResponse::Handled;
    });
    // Any exception that escapes a handler (BadRequest is caught in api_request) is logged with
    // its method and path and answered 500 with its what() text; a non-std exception reports
    // "unknown".
    http_.set_exception_handler(
        [](const httplib::Request& req, httplib::Response& res, std::exception_ptr e) {
            std::string what = "unknown";
            try {
                std::rethrow_exception(e);
            } catch (const std::exception& x) {
                what = x.what();
            } catch (...) {
            }
            log_line("internal error in " + req.method + " " + req.path + ": " + what);
            res.status = 500;
            res.set_content("internal error: " + what + "\n", "text/plain; charset=utf-8");
        });
    // Fills in a body only when the error response has none, so the texts set by bad_request or by
    // the 403 above are kept.
    http_.set_error_handler([](const httplib::Request&, httplib::Response& res) {
        if (res.body.empty())
            res.set_content(res.status == 404 ? "not found\n" : "refused\n",
                            "text/plain; charset=utf-8");
    });
    // httplib tries routes of a method in the order they are registered, so each specific pattern
    // is added before the catch-all pattern that follows it.
    add_management_routes();
    add_api_routes();
    add_setup_routes(*this, http_);

    // With port 0 the system picks the port and bind_to_any_port returns it; otherwise a failed
    // bind gives -1. Either way, port_ <= 0 means no socket.
    port_ = options_.port == 0
                ? http_.bind_to_any_port(options_.listen)
                : (http_.bind_to_port(options_.listen, options_.port) ? options_.port : -1);
    if (port_ <= 0) {
        *problem = "cannot listen on " + options_.listen + " port " +
                   std::to_string(options_.port) + " (in use, or not an address of this machine)";
        return false;
    }
    // The devices once the port is ours: a port in use is told at once.
    ZEBLibAttach();
    // Lets stop() detach only after the attach has happened, so a start() that failed at the port
    // skips it.
    attached_ = true;
    // For each kind, devices whose keys are in the saved order come first, in that order; saved
    // keys of absent devices are skipped, and the rest follow as listed. Example: saved [B, A],
    // found [A, C, B] gives 0=B, 1=A, 2=C.
    for (Kind kind : kinds) {
        std::vector<Identity> found = list_devices(kind);
        // The numbers the user gave first, then the others as listed.
        std::vector<Identity> ordered;
        for (const std::string& key : settings_.order(path_name(kind))) {
            auto at = std::find_if(found.begin(), found.end(),
                                   [&](const Identity& d) { return d.key == key; });
            if (at != found.end()) {
                ordered.push_back(*at);
                found.erase(at);
            }
        }
        ordered.insert(ordered.end(), found.begin(), found.end());
        for (const Identity& id : ordered) {
            // Filled without devices_mutex_: the socket is bound but no request is accepted until
            // listen_after_bind runs below.
            devices_[int(kind)].push_back(make_device(id, settings_));
            log_line(std::string(path_name(kind)) + " " +
                     std::to_string(devices_[int(kind)].size() - 1) + ": " +
                     devices_[int(kind)].back()->description());
        }
    }

    // Discovery is given port_, the port actually bound, so with port 0 it announces the system's
    // choice.
    if (options_.discovery_port > 0) {
        discovery_ = std::make_unique<Discovery>(options_.discovery_port, port_, loopback_only());
        std::string why;
        if (!discovery_->start(&why)) {
            // Clients that know the address still find the server.
            log_line("no discovery: " + why);
            discovery_.reset();
        }
    }
    // listen_after_bind blocks until http_.stop(), so it runs on listener_ and start() returns at
    // once.
    listener_ = std::thread([this] { http_.listen_after_bind(); });
    return true;
}

// Each step first checks whether there is work, so a second call, such as the destructor's after
// an explicit stop(), does nothing more.
void Server::stop()
{
    if (discovery_)
        discovery_->stop();
    discovery_.reset();
    // The listener is stopped and joined before the devices are shut down and dropped, and the
    // library is detached last.
    if (listener_.joinable()) {
        http_.stop();
        listener_.join();
    }
    for (auto& list : devices_)
        for (auto& d : list)
            d->shutdown();
    for (auto& list : devices_)
        list.clear();
    if (attached_)
        ZEBLibDetach();
    attached_ = false;
}

bool Server::host_allowed(const httplib::Request& request) const
{
    // A server on the loopback interface answers only requests addressed to
    // it there: a web page elsewhere that makes the browser send to a name
    // of its own that points at 127.0.0.1 gets nothing.
    if (!loopback_only())
        return true;
    std::string host = request.get_header_value("Host");
    if (!host.empty() && host.front() == '[') {
        const auto end = host.find(']');
        if (end != std::string::npos)
            host = host.substr(0, end + 1);
    } else if (const auto colon = host.find(':'); colon != std::string::npos) {
        host = host.substr(0, colon);
    }
    return host.empty() || host == "localhost" || host == "[::1]" || host.rfind("127.", 0) == 0;
}

// A number past the end gives null. The returned pointer keeps the device alive even if renumber()
// replaces the list meanwhile.
std::shared_ptr<Device> Server::device(Kind kind, size_t number) const
{
    std::shared_lock<std::shared_mutex> lock(devices_mutex_);
    const auto& list = devices_[int(kind)];
    return number < list.size() ? list[number] : nullptr;
}

// Returns a copy, so callers can walk the list without holding the lock.
std::vector<std::shared_ptr<Device>> Server::devices(Kind kind) const
{
    std::shared_lock<std::shared_mutex> lock(devices_mutex_);
    return devices_[int(kind)];
}

Outcome Server::renumber(Kind kind, const std::vector<std::string>& keys)
{
    std::unique_lock<std::shared_mutex> lock(devices_mutex_);
    auto& list = devices_[int(kind)];
    std::vector<std::shared_ptr<Device>> ordered;
    for (const std::string& key : keys) {
        auto at = std::find_if(list.begin(), list.end(),
                               [&](const auto& d) { return d->identity().key == key; });
        // Each key must name a present device exactly once. With devices A and B, [A, A] fails
        // here on the count.
        if (at == list.end() || std::count(keys.begin(), keys.end(), key) != 1)
            return Outcome::fail(invalid_value, "each device takes one number");
        ordered.push_back(*at);
    }
    // A shorter list of distinct present keys passes the loop above: with A and B, [A] is refused
    // only here.
    if (ordered.size() != list.size())
        return Outcome::fail(invalid_value, "each device takes one number");
    // Checked before anything changes, so a refusal leaves both the numbering and the file as they
    // were.
    for (const auto& d : list)
        if (d->is_connected())
            return Outcome::fail(invalid_operation,
                                 "disconnect the " + std::string(path_name(kind)) +
                                     "s first: " + d->identity().short_name() + " is connected");
    list = ordered;
    settings_.set_order(path_name(kind), keys);
    std::string problem;
    // A failed save is only logged; the new numbering stays in effect until the server stops.
    if (!settings_.save(&problem))
        log_line("could not save the settings in " + settings_.path() + ": " + problem);
    for (size_t i = 0; i < list.size(); ++i)
        log_line(std::string(path_name(kind)) + " " + std::to_string(i) + " is now " +
                 list[i]->identity().short_name());
    return Outcome::done();
}

void Server::add_management_routes()
{
    // Management replies carry only Value and the two transaction numbers, with no ErrorNumber.
    // The client's number comes from the query or the form, and is 0 when it is absent.
    auto reply = [this](const httplib::Request& req, httplib::Response& res, nlohmann::json value) {
        const Parameters p = Parameters::of(req);
        nlohmann::json j = {{"Value", std::move(value)},
                            {"ClientTransactionID", p.client_transaction_id()},
                            {"ServerTransactionID", next_transaction()}};
        res.set_content(j.dump(), json_type);
    };
    http_.Get("/management/apiversions",
              [reply](const httplib::Request& req, httplib::Response& res) {
                  reply(req, res, nlohmann::json::array({1}));
              });
    http_.Get("/management/v1/description",
              [reply](const httplib::Request& req, httplib::Response& res) {
                  reply(req, res,
                        {{"ServerName", "zeb-alpaca"},
                         {"Manufacturer", "Corvane Instrumentation"},
                         {"ManufacturerVersion", ZEB_ALPACA_VERSION},
                         {"Location", ""}});
              });
    http_.Get("/management/v1/configureddevices",
              [this, reply](const httplib::Request& req, httplib::Response& res) {
                  nlohmann::json list = nlohmann::json::array();
                  for (Kind kind : kinds) {
                      const auto all = devices(kind);
                      // DeviceNumber is the index in the current list, so it follows renumber().
                      for (size_t n = 0; n < all.size(); ++n)
                          list.push_back({{"DeviceName", all[n]->description()},
                                          {"DeviceType", type_name(kind)},
                                          {"DeviceNumber", n},
                                          {"UniqueID", all[n]->identity().unique_id}});
                  }
                  reply(req, res, list);
              });
    // Unknown management paths get 400 with the list of valid ones, not the 404 of an unmatched
    // route.
    http_.Get("/management/.*", [](const httplib::Request& req, httplib::Response& res) {
        bad_request(res, req.path +
                             ": not part of the management API (apiversions, "
                             "v1/description, v1/configureddevices)");
    });
}

void Server::add_api_routes()
{
    // Only a lower-case type, a decimal number and a lower-case member match, so
    // "/api/v1/Camera/0/connected" falls through to the catch-all below.
    const char* const member_path = R"(/api/v1/([a-z]+)/([0-9]+)/([a-z]+))";
    auto handler = [this](const httplib::Request& req, httplib::Response& res) {
        api_request(req, res);
    };
    http_.Get(member_path, handler);
    http_.Put(member_path, handler);
    // Whatever else comes to the device API is malformed.
    auto malformed = [](const httplib::Request& req, httplib::Response& res) {
        bad_request(res, req.method + " " + req.path +
                             ": not a member of a device here (paths are /api/v1/TYPE/NUMBER/"
                             "MEMBER, in lower case)");
    };
    // Routes must match the whole path, and "/api/.*" does not match a bare "/api", so both are
    // registered.
    for (const char* path : {"/api/.*", "/api"}) {
        http_.Get(path, malformed);
        http_.Put(path, malformed);
        http_.Post(path, malformed);
        http_.Delete(path, malformed);
    }
}

void Server::api_request(const httplib::Request& req, httplib::Response& res)
{
    const std::string type = req.matches[1], number_text = req.matches[2], member = req.matches[3];
    const auto kind = kind_of_path(type);
    if (!kind)
        return bad_request(res, "no device type '" + type + "' here: camera, filterwheel, focuser");
    const auto number = parse_integer(number_text);
    std::shared_ptr<Device> device =
        number && *number >= 0 ? this->device(*kind, size_t(*number)) : nullptr;
    if (!device)
        return bad_request(res, "there is no " + type + " " + number_text);
    const bool put = req.method == "PUT";
    // The member is checked before the parameters are parsed, so an unknown member is refused
    // whatever its parameters.
    if (!device->has_member(member))
        return bad_request(res, type + " has no member '" + member + "'");

    Parameters p;
    uint32_t client = 0, transaction = 0;
    std::optional<Outcome> outcome;
    try {
        // Parsing may throw BadRequest before next_transaction() runs, so a refused request uses
        // up no server transaction number.
        p = Parameters::of(req);
        client = p.client_transaction_id();
        transaction = next_transaction();
        // A GET of a camera's imagearray bypasses get() and envelope(); image_array streams the
        // answer itself.
        if (!put && *kind == Kind::camera && member == "imagearray")
            return image_array(*device, req, client, transaction, res);
        outcome = put ? device->put(member, p) : device->get(member, p);
    } catch (const BadRequest& e) {
        return bad_request(res, req.method + " " + req.path + ": " + e.what());
    }
    // nullopt means the member exists but not for this method, such as a PUT to a member that is
    // only read.
    if (!outcome)
        return bad_request(res, type + "'s " + member + " is " +
                                    (put ? "only read (GET)" : "only set (PUT)"));
    if (put || options_.verbose)
        log_line(req.method + " " + type + "/" + number_text + "/" + member + " (client " +
                 std::to_string(p.client_id()) + ", transaction " + std::to_string(client) +
                 ", server transaction " + std::to_string(transaction) + "): " +
                 (outcome->error
                      ? "error " + std::to_string(outcome->error) + ": " + outcome->message
                      : std::string("done")));
    res.set_content(envelope(*outcome, client, transaction).dump(), json_type);
}

void Server::image_array(Device& device, const httplib::Request& req, uint32_t client,
                         uint32_t transaction, httplib::Response& res)
{
    // The cast relies on api_request calling this only for Kind::camera. An Accept header that
    // names application/imagebytes selects the binary form; anything else gets JSON.
    auto& camera = static_cast<Camera&>(device);
    Outcome why;
    std::shared_ptr<const Image> image = camera.image(&why);
    const bool bytes =
        req.get_header_value("Accept").find("application/imagebytes") != std::string::npos;
    if (bytes) {
        if (!image) {
            res.set_content(image_bytes_metadata(why.error, client, transaction, 0, 0) +
                                why.message,
                            "application/imagebytes");
            return;
        }
        // The metadata and the image are held by shared pointers so that the provider, which
        // httplib calls after this function returns, keeps them alive.
        auto metadata = std::make_shared<std::string>(
            image_bytes_metadata(0, client, transaction, image->width(), image->height()));
        const size_t pixels = image->columns().size() * sizeof(uint16_t);
        // Each call writes everything from offset to the end. For example, with a 50-byte header,
        // offset 0 writes the whole header and then every pixel, and offset 80 resumes at pixel
        // byte 30.
        res.set_content_provider(
            metadata->size() + pixels, "application/imagebytes",
            [image, metadata](size_t offset, size_t, httplib::DataSink& sink) {
                const char* data = reinterpret_cast<const char*>(image->columns().data());
                if (offset < metadata->size())
                    return sink.write(metadata->data() + offset, metadata->size() - offset) &&
                           sink.write(data, image->columns().size() * sizeof(uint16_t));
                const size_t at = offset - metadata->size();
                return sink.write(data + at, image->columns().size() * sizeof(uint16_t) - at);
            });
        return;
    }
    if (!image) {
        res.set_content(envelope(why, client, transaction).dump(), json_type);
        return;
    }
    // Column after column, a few at a time, so a large image never has to
    // be one text in memory.
    auto next = std::make_shared<int32_t>(-1);
    // next starts at -1, meaning the opening is still to be sent; after that it is the next column
    // to write, shared between calls.
    res.set_chunked_content_provider(
        json_type, [image, next, client, transaction](size_t, httplib::DataSink& sink) {
            std::string part;
            if (*next < 0) {
                part = json_image_opening();
                *next = 0;
            }
            // The size target is checked before each column is added, so a chunk can exceed it by
            // one column's text.
            const size_t target = 256 * 1024;
            while (*next < image->width() && part.size() < target)
                append_json_column(*image, (*next)++, &part);
            // The closing, with the transaction numbers, rides in the last chunk and done() ends
            // the stream; a failed write returns false so that httplib ends the transfer.
            if (*next >= image->width()) {
                part += json_image_closing(client, transaction);
                if (!sink.write(part.data(), part.size()))
                    return false;
                sink.done();
                return true;
            }
            return sink.write(part.data(), part.size());
        });
}

}  // namespace alpaca
