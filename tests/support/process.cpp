/*
 * Starts helper programs that sit beside the running test binary, using CreateProcessA on Windows
 * or posix_spawn elsewhere, and can send their standard output and error to files. A Process
 * tracks started_ and ended_, so wait, kill and interrupt act only on a child not yet waited for,
 * and the destructor kills a child still running. run_program runs a program into a temporary
 * directory, waits for it, and reads both files back with CR LF turned into LF. wait_for_file
 * polls for a file to appear.
 */
#include "process.h"

#include "temp_dir.h"

#include <chrono>
#include <filesystem>
#include <thread>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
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
    // On Linux the executable's path comes from the /proc/self/exe link.
    return std::filesystem::read_symlink("/proc/self/exe").parent_path();
#endif
}

}  // namespace

Process::Process(const std::string& name, const std::vector<std::string>& args,
                 const std::string& out_file, const std::string& err_file)
{
#ifdef _WIN32
    std::string program = (own_directory() / (name + ".exe")).string();
    // Each argument is wrapped in double quotes so that arguments containing spaces stay whole.
    std::string command = "\"" + program + "\"";
    for (const auto& a : args)
        command += " \"" + a + "\"";
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    // Handles opened for the output files are inheritable, and CreateProcessA is called with
    // inheritance on, so the child receives them.
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    auto open_output = [&](const std::string& file, DWORD standard) {
        if (file.empty())
            return GetStdHandle(standard);
        return CreateFileA(file.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    };
    HANDLE out = open_output(out_file, STD_OUTPUT_HANDLE);
    HANDLE err = open_output(err_file, STD_ERROR_HANDLE);
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = out;
    startup.hStdError = err;
    PROCESS_INFORMATION info{};
    if (CreateProcessA(program.c_str(), command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                       &startup, &info)) {
        CloseHandle(info.hThread);
        handle_ = info.hProcess;
        started_ = true;
    }
    // The parent's copies of the file handles are closed once the child holds its own; the
    // parent's standard handles are left open.
    if (!out_file.empty())
        CloseHandle(out);
    if (!err_file.empty())
        CloseHandle(err);
#else
    std::string program = (own_directory() / name).string();
    // posix_spawn takes non-const char*, so the arguments are copied into strings that outlive the
    // call; the list ends in nullptr.
    std::vector<char*> argv{program.data()};
    std::vector<std::string> copies(args);
    for (auto& a : copies)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Opening the file at descriptors 1 and 2 in the child replaces its standard output and error,
    // truncating any earlier content.
    if (!out_file.empty())
        posix_spawn_file_actions_addopen(&actions, 1, out_file.c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (!err_file.empty())
        posix_spawn_file_actions_addopen(&actions, 2, err_file.c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid = 0;
    if (posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ) == 0) {
        id_ = pid;
        started_ = true;
    }
    posix_spawn_file_actions_destroy(&actions);
#endif
}

int Process::wait()
{
    if (!started_ || ended_)
        return -1;
    // Marked ended before waiting, so a second wait, or a kill after it, does nothing.
    ended_ = true;
#ifdef _WIN32
    WaitForSingleObject(handle_, INFINITE);
    DWORD code = 0;
    GetExitCodeProcess(handle_, &code);
    return int(code);
#else
    int status = 0;
    waitpid(pid_t(id_), &status, 0);
    // A child ended by a signal, such as after kill(), reports -1.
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
    // Waits for the killed child to end and marks it ended, so the destructor does not act on it
    // again.
    wait();
}

bool Process::interrupt()
{
    if (!started_ || ended_)
        return false;
#ifdef _WIN32
    return false;
#else
    return ::kill(pid_t(id_), SIGINT) == 0;
#endif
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
        // The file is checked at least once, even with a timeout of 0, then every 5 ms until the
        // deadline passes.
        if (std::chrono::steady_clock::now() > until)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

RunResult run_program(const std::string& name, const std::vector<std::string>& args)
{
    TempDir dir;
    const std::string out = dir.file("out.txt"), err = dir.file("err.txt");
    int status;
    {
        Process p(name, args, out, err);
        status = p.started() ? p.wait() : -1;
    }
    // Windows programs write text with CR LF line ends.
    auto lines = [](std::string text) {
        // Drops the CR of each CR LF pair, so "a\r\nb\r\n" becomes "a\nb\n".
        for (size_t at; (at = text.find("\r\n")) != std::string::npos;)
            text.erase(at, 1);
        return text;
    };
    return {status, lines(read_file(out)), lines(read_file(err))};
}
