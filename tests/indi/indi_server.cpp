#include "indi/indi_server.h"

#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>
#include <vector>

#include "support/free_port.h"

IndiServer::IndiServer(const std::string& simulation, const std::vector<std::string>& more_drivers)
{
    // The drivers are the server's children: with the test as their
    // subreaper they come to it when the server ends, so it can wait for
    // every one of them.
    prctl(PR_SET_CHILD_SUBREAPER, 1);
    port_ = free_port(SOCK_STREAM);
    const std::string dir = ZEB_INDI_DRIVER_DIR;
    std::vector<std::string> args = {"indiserver", "-p", std::to_string(port_), "-r", "0",
                                     // Its local socket, private to this server.
                                     "-u", home_.file("indiserver.socket"), dir + "/indi_zeb_ccd",
                                     dir + "/indi_zeb_wheel", dir + "/indi_zeb_focuser"};
    args.insert(args.end(), more_drivers.begin(), more_drivers.end());
    const std::string err = home_.file("server.log");
    const pid_t parent = getpid();
    pid_ = fork();
    if (pid_ == 0) {
        // Its own process group, so that the drivers go with it; and it
        // ends with the test, should the test itself be killed.
        setpgid(0, 0);
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (getppid() != parent)
            _exit(127);
        setenv("HOME", home_.path().c_str(), 1);
        setenv("ZEB_SIM", simulation.c_str(), 1);
        const int fd = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(fd, 1);
        dup2(fd, 2);
        std::vector<char*> argv;
        for (const auto& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execvp("indiserver", argv.data());
        _exit(127);
    }
    if (pid_ > 0)
        setpgid(pid_, pid_);
}

IndiServer::~IndiServer()
{
    if (pid_ <= 0)
        return;
    kill(-pid_, SIGTERM);
    // Reaps what of the group has ended; true once nothing of it is left.
    auto all_gone = [this] {
        pid_t r;
        while ((r = waitpid(-pid_, nullptr, WNOHANG)) > 0) {
        }
        return r < 0;
    };
    for (int i = 0; i < 200; ++i) {
        if (all_gone())
            return;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // What does not end on its own is stopped.
    kill(-pid_, SIGKILL);
    while (waitpid(-pid_, nullptr, 0) > 0) {
    }
}

std::string IndiServer::log() const { return read_file(home_.file("server.log")); }
