/*
 * Starts chromedriver as a child process on a free loopback port, waits for its /status to report
 * ready, then opens one headless Chromium session whose id every later call puts in its request
 * path. Each public action is a thin wrapper over command(), which sends one HTTP request and
 * returns the reply's "value" member, or null when the request fails or the reply has no such
 * member. Element actions first turn a CSS selector into a WebDriver element id through find().
 * When setup fails, problem_ holds the reason and session_ stays empty; the destructor deletes any
 * session and then ends the driver's whole process group.
 */
#include "alpaca/web_driver.h"

#include "alpaca/alpaca_server.h"

#include <csignal>
#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>
#include <vector>

#include "support/free_port.h"

namespace {

// Takes 6 bits per alphabet character into buffer and emits a byte whenever 8 or more bits are
// pending; any other character, '=' padding and line breaks included, is skipped. Example "TWE=":
// T (19) and W (22) give 1238 with 12 bits, emitting 1238 >> 4 = 77 ('M'); E (4) then gives 97
// ('a'), and the 2 bits left over are dropped.
std::string base64_decode(const std::string& in)
{
    auto value = [](char c) -> int {
        if (c >= 'A' && c <= 'Z')
            return c - 'A';
        if (c >= 'a' && c <= 'z')
            return c - 'a' + 26;
        if (c >= '0' && c <= '9')
            return c - '0' + 52;
        return c == '+' ? 62 : c == '/' ? 63 : -1;
    };
    std::string out;
    int bits = 0, buffer = 0;
    for (char c : in) {
        const int v = value(c);
        if (v < 0)
            continue;
        buffer = (buffer << 6) | v;
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out.push_back(char((buffer >> bits) & 0xFF));
        }
    }
    return out;
}

// The member name under which WebDriver replies carry an element's id; find() reads the id from
// it.
const char element_key[] = "element-6066-11e4-a52e-4f735466cecf";

}  // namespace

WebDriver::WebDriver()
{
    // The port is chosen before the fork, so the child passes it to chromedriver and the parent
    // connects to the same one.
    port_ = free_port(SOCK_STREAM);
    const std::string log = profile_.file("chromedriver.log");
    const pid_t parent = getpid();
    driver_ = fork();
    if (driver_ == 0) {
        // Its own process group, so the browser goes with it.
        setpgid(0, 0);
        // If the test process dies, the driver receives SIGTERM; the getppid check catches a
        // parent that was already gone before prctl took effect, and the child then exits with
        // 127.
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (getppid() != parent)
            _exit(127);
        // chromedriver's output goes to a log in the temporary profile, which the parent copies
        // into problem_ if the driver never becomes ready.
        const int fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(fd, 1);
        dup2(fd, 2);
        const std::string port = "--port=" + std::to_string(port_);
        execlp("chromedriver", "chromedriver", port.c_str(), "--allowed-ips=127.0.0.1",
               static_cast<char*>(nullptr));
        _exit(127);
    }
    // The parent sets the group as well, so kill(-driver_) in the destructor reaches the group
    // even if it runs before the child's own setpgid.
    if (driver_ > 0)
        setpgid(driver_, driver_);
    http_ = std::make_unique<httplib::Client>("127.0.0.1", port_);
    http_->set_read_timeout(60, 0);
    bool ready = false;
    // Polls up to 300 times, 50 ms apart, until /status answers 200 with value.ready true.
    for (int i = 0; i < 300 && !ready; ++i) {
        auto r = http_->Get("/status");
        ready = r && r->status == 200 &&
                nlohmann::json::parse(r->body, nullptr, false)
                    .value("value", nlohmann::json())
                    .value("ready", false);
        if (!ready)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    if (!ready) {
        problem_ = "chromedriver did not start: " + read_file(log);
        return;
    }
    // The network here is closed: nothing that would reach out.
    const nlohmann::json args = {"--headless",
                                 "--no-sandbox",
                                 "--disable-gpu",
                                 "--disable-quic",
                                 "--no-first-run",
                                 "--disable-background-networking",
                                 "--disable-component-update",
                                 "--disable-sync",
                                 "--window-size=1100,1500",
                                 "--user-data-dir=" + profile_.file("profile")};
    // alwaysMatch makes the fixed Chromium binary and these flags required of the new session.
    const nlohmann::json caps = {
        {"capabilities",
         {{"alwaysMatch",
           {{"goog:chromeOptions", {{"binary", "/usr/bin/chromium"}, {"args", args}}}}}}}};
    const nlohmann::json r = command("POST", "/session", caps);
    session_ = r.value("sessionId", "");
    if (session_.empty())
        problem_ = "no browser session: " + r.dump();
}

// Deleting the session first lets chromedriver close the browser; SIGTERM then goes to the whole
// group, up to 100 waits of 50 ms allow it to exit, and SIGKILL ends whatever is left.
WebDriver::~WebDriver()
{
    if (!session_.empty())
        command("DELETE", "/session/" + session_);
    if (driver_ > 0) {
        kill(-driver_, SIGTERM);
        int status = 0;
        for (int i = 0; i < 100 && waitpid(driver_, &status, WNOHANG) == 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        kill(-driver_, SIGKILL);
        waitpid(driver_, &status, WNOHANG);
    }
}

// GET and DELETE send no body; any other method is sent as a POST, with "{}" when no body is
// given, since the protocol expects a JSON object. A protocol error also comes back as its value
// object, so callers check for the shape they expect.
nlohmann::json WebDriver::command(const std::string& method, const std::string& path,
                                  const nlohmann::json& body)
{
    httplib::Result r =
        method == "GET" ? http_->Get(path)
        : method == "DELETE"
            ? http_->Delete(path)
            : http_->Post(path, body.is_null() ? "{}" : body.dump(), "application/json");
    if (!r)
        return nullptr;
    const nlohmann::json j = nlohmann::json::parse(r->body, nullptr, false);
    if (j.is_discarded() || !j.contains("value"))
        return nullptr;
    // A new session answers with its id beside the value.
    if (j["value"].is_object() && j["value"].contains("sessionId"))
        return j["value"];
    return j["value"];
}

void WebDriver::open(const std::string& url)
{
    command("POST", "/session/" + session_ + "/url", {{"url", url}});
}

// A selector that matches nothing, like a failed request, yields a reply without the element key
// and so gives "".
std::string WebDriver::find(const std::string& css)
{
    const nlohmann::json r = command("POST", "/session/" + session_ + "/element",
                                     {{"using", "css selector"}, {"value", css}});
    return r.is_object() && r.contains(element_key) ? r[element_key].get<std::string>() : "";
}

std::string WebDriver::text(const std::string& css)
{
    const std::string e = find(css);
    // A missing element gives "" without a second request, so a caller cannot tell it from an
    // element with empty text.
    if (e.empty())
        return "";
    const nlohmann::json r = command("GET", "/session/" + session_ + "/element/" + e + "/text");
    return r.is_string() ? r.get<std::string>() : "";
}

void WebDriver::type(const std::string& css, const std::string& text)
{
    const std::string e = find(css);
    // The field is cleared before the keys are sent, so the new text replaces the old instead of
    // being appended.
    command("POST", "/session/" + session_ + "/element/" + e + "/clear", nlohmann::json::object());
    command("POST", "/session/" + session_ + "/element/" + e + "/value", {{"text", text}});
}

void WebDriver::click(const std::string& css)
{
    command("POST", "/session/" + session_ + "/element/" + find(css) + "/click",
            nlohmann::json::object());
}

nlohmann::json WebDriver::run_script(const std::string& script)
{
    return command("POST", "/session/" + session_ + "/execute/sync",
                   {{"script", script}, {"args", nlohmann::json::array()}});
}

std::string WebDriver::screenshot()
{
    // The protocol sends the PNG as base64 text; the result is the decoded bytes, or "" when the
    // reply is not a string.
    const nlohmann::json r = command("GET", "/session/" + session_ + "/screenshot");
    return r.is_string() ? base64_decode(r.get<std::string>()) : "";
}
