#include "process.h"

#include <chrono>
#include <filesystem>
#include <thread>

#ifdef _WIN32
#include <windows.h>
#else
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
extern char** environ;
#endif

namespace {

std::filesystem::path own_directory()
{
#ifdef _WIN32
    char path[MAX_PATH];
    GetModuleFileNameA(nullptr, path, MAX_PATH);
    return std::filesystem::path(path).parent_path();
#else
    return std::filesystem::read_symlink("/proc/self/exe").parent_path();
#endif
}

}  // namespace

Process::Process(const std::string& name, const std::vector<std::string>& args)
{
#ifdef _WIN32
    std::string program = (own_directory() / (name + ".exe")).string();
    std::string command = "\"" + program + "\"";
    for (const auto& a : args)
        command += " \"" + a + "\"";
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info{};
    if (CreateProcessA(program.c_str(), command.data(), nullptr, nullptr, FALSE, 0, nullptr,
                       nullptr, &startup, &info)) {
        CloseHandle(info.hThread);
        handle_ = info.hProcess;
        started_ = true;
    }
#else
    std::string program = (own_directory() / name).string();
    std::vector<char*> argv{program.data()};
    std::vector<std::string> copies(args);
    for (auto& a : copies)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ) == 0) {
        id_ = pid;
        started_ = true;
    }
#endif
}

int Process::wait()
{
    if (!started_ || ended_)
        return -1;
    ended_ = true;
#ifdef _WIN32
    WaitForSingleObject(handle_, INFINITE);
    DWORD code = 0;
    GetExitCodeProcess(handle_, &code);
    return int(code);
#else
    int status = 0;
    waitpid(pid_t(id_), &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
#endif
}

void Process::kill()
{
    if (!started_ || ended_)
        return;
#ifdef _WIN32
    TerminateProcess(handle_, 9);
#else
    ::kill(pid_t(id_), SIGKILL);
#endif
    wait();
}

Process::~Process()
{
    kill();
#ifdef _WIN32
    if (handle_)
        CloseHandle(handle_);
#endif
}

bool wait_for_file(const std::string& path, int timeout_ms)
{
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    while (!std::filesystem::exists(path)) {
        if (std::chrono::steady_clock::now() > until)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}
