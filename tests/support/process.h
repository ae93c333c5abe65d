// Starting, waiting for and killing a helper program of the test build.
#pragma once

#include <string>
#include <vector>

class Process {
public:
    // Starts the program `name` (without extension) from the directory of
    // the running test program, with the given arguments; its standard
    // output and error go to the given files when named.
    Process(const std::string& name, const std::vector<std::string>& args,
            const std::string& out_file = "", const std::string& err_file = "");
    ~Process();
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;

    bool started() const { return started_; }
    int wait();  // exit status
    void kill();
    // Ctrl-C for the program (SIGINT); false where the system has no way to
    // send it to one process (Windows).
    bool interrupt();

private:
    bool started_ = false;
    bool ended_ = false;
    long long id_ = 0;
    void* handle_ = nullptr;
};

// Runs a program of the test build to its end.
struct RunResult {
    int status;
    std::string out;
    std::string err;
};
RunResult run_program(const std::string& name, const std::vector<std::string>& args);

// Waits up to timeout_ms for a file to exist.
bool wait_for_file(const std::string& path, int timeout_ms);
