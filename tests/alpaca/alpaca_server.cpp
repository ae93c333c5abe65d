/*
 * Starts the server binary in a forked child and polls server.log in a temporary directory until
 * the server announces its port. The child's stdout and stderr go to that log, and ZEB_SIM and the
 * settings directory reach it through the environment. Port 0 lets the server pick its own port,
 * while the discovery port is chosen beforehand. stop sends SIGTERM, waits about 30 seconds, then
 * sends SIGKILL, and the destructor calls it.
 */
#include "alpaca/alpaca_server.h"

#include <csignal>
#include <fcntl.h>
#include <regex>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "support/free_port.h"

AlpacaServer::AlpacaServer(const std::string& simulation, const std::vector<std::string>& extra,
                           const std::string& settings_dir)
    : settings_dir_(settings_dir.empty() ? dir_.file("config") : settings_dir)
{
    discovery_port_ = free_port(SOCK_DGRAM);
    std::vector<std::string> args = {ZEB_ALPACA_SERVER, "--port", "0", "--discovery-port",
                                     std::to_string(discovery_port_)};
    args.insert(args.end(), extra.begin(), extra.end());
    const std::string err = dir_.file("server.log");
    const pid_t parent = getpid();
    pid_ = fork();
    if (pid_ == 0) {
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        // This covers the parent dying before prctl took effect, which would leave the child
        // orphaned.
        if (getppid() != parent)
            _exit(127);
        setenv("ZEB_SIM", simulation.c_str(), 1);
        setenv("ZEB_USER_CONFIG_DIR", settings_dir_.c_str(), 1);
        const int fd = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(fd, 1);
        dup2(fd, 2);
        std::vector<char*> argv;
        for (auto& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        // This runs only when execv fails, and the parent then reaps the child and leaves port 0.
        _exit(127);
    }
    // It says where it serves once it is ready.
    const std::regex serving(R"(serving on http://[^/]+:(\d+)/)");
    // 600 polls of 50 ms give about 30 seconds; port_ stays 0 if nothing is announced.
    for (int i = 0; i < 600 && pid_ > 0; ++i) {
        std::smatch m;
        const std::string text = log();
        if (std::regex_search(text, m, serving)) {
            port_ = std::stoi(m[1]);
            return;
        }
        if (waitpid(pid_, nullptr, WNOHANG) == pid_) {
            // The child has already been reaped, so stop returns -1 without signalling.
            pid_ = -1;
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

AlpacaServer::~AlpacaServer() { stop(); }

int AlpacaServer::stop()
{
    if (pid_ <= 0)
        return -1;
    kill(pid_, SIGTERM);
    int status = 0;
    for (int i = 0; i < 600; ++i) {
        if (waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            // A child killed by a signal reports -1 rather than an exit code.
            return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    kill(pid_, SIGKILL);
    // The blocking wait reaps the killed child so no zombie remains.
    waitpid(pid_, &status, 0);
    pid_ = -1;
    return -1;
}

std::string AlpacaServer::log() const { return read_file(dir_.file("server.log")); }
