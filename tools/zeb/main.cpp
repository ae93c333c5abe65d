// zeb: list the devices libzeb finds, show what they tell about themselves,
// take images and cool cameras.  Set ZEB_SIM=default to work with the
// simulated devices.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tools/zeb/cli.h"
#include "tools/zeb/device_wait.h"
#include "tools/zeb/interrupt.h"

namespace {

// Order here is the order of the usage text and of the search in find(). The expose command exists
// only when ZEB_HAVE_EXPOSE is defined.
const cli::Command* const commands[] = {
    &cli::list_command,   &cli::info_command,
#ifdef ZEB_HAVE_EXPOSE
    &cli::expose_command,
#endif
    &cli::cool_command,   &cli::wheel_command, &cli::focus_command,
};

// Goes to stdout when help was asked for and to stderr before a usage error.
void print_usage(FILE* to)
{
    std::fprintf(to,
                 "Usage: zeb [--log FILE] [--wait SECONDS] COMMAND [ARGUMENTS]\n"
                 "\n"
                 "Commands:\n");
    for (const auto* c : commands)
        std::fprintf(to, "  %-6s %s\n", c->name, c->summary);
    std::fprintf(to,
                 "  help   show this text, or a command's: zeb help COMMAND\n"
                 "\n"
                 "Options:\n"
                 "  --log FILE       append the library's log to FILE\n"
                 "  --wait SECONDS   give up on a device another process holds (an\n"
                 "                   exposure of another program, say) after SECONDS;\n"
                 "                   without it zeb waits until the device is free. After\n"
                 "                   a moment zeb says that it waits; Ctrl-C ends the wait.\n"
                 "  --help           show this text\n"
                 "\n"
                 "Environment:\n"
                 "  ZEB_SIM=default     work with the built-in simulated devices\n"
                 "  ZEB_SIM=FILE.json   work with the simulated devices FILE.json describes\n"
                 "\n"
                 "Exit status: 0 on success; 1 when a device or the library failed, or\n"
                 "--wait gave up on a device; 2 for a wrong command line; 130 when interrupted\n"
                 "(Ctrl-C).\n");
}

// Exact-name linear search that returns nullptr for an unknown name. "help" is not in the table
// and is handled in main().
const cli::Command* find(const std::string& name)
{
    for (const auto* c : commands)
        if (name == c->name)
            return c;
    return nullptr;
}

}  // namespace

int main(int argc, char** argv)
{
    // Drops the program name.
    std::vector<std::string> args(argv + 1, argv + argc);
    std::string log_file;    // --log: where the library's log goes
    double wait_limit = -1;  // --wait: seconds, or for ever
    // Global options are read only before the command name. The loop stops at the first argument
    // not starting with "--", so anything after the command name belongs to the command.
    while (!args.empty() && args[0].rfind("--", 0) == 0) {
        if (args[0] == "--help") {
            print_usage(stdout);
            return cli::ok;
        }
        // "--log" or "--wait" given as the last argument has no value. It then falls through to
        // the "unknown option" error below.
        if (args[0] == "--log" && args.size() >= 2) {
            log_file = args[1];
            args.erase(args.begin(), args.begin() + 2);
            continue;
        }
        if (args[0] == "--wait" && args.size() >= 2) {
            // Values outside 0 to 1000000, or text such as "5s", are refused. Only the default -1
            // means waiting without limit.
            if (!cli::parse_real(args[1], &wait_limit) || wait_limit < 0 || wait_limit > 1e6)
                return cli::fail(cli::usage,
                                 "--wait " + args[1] + ": expected seconds, from 0 to 1000000");
            args.erase(args.begin(), args.begin() + 2);
            continue;
        }
        print_usage(stderr);
        return cli::fail(cli::usage, "unknown option " + args[0]);
    }
    // No command at all prints the usage to stderr and returns `usage` without a "zeb:" message.
    if (args.empty()) {
        print_usage(stderr);
        return cli::usage;
    }
    const std::string name = args[0];
    args.erase(args.begin());
    // Help is answered before the library is attached, so it needs no devices.
    if (name == "help") {
        if (args.empty()) {
            print_usage(stdout);
            return cli::ok;
        }
        const cli::Command* c = find(args[0]);
        if (!c)
            return cli::fail(cli::usage, "no command " + args[0] + " (see zeb --help)");
        std::fputs(c->help, stdout);
        return cli::ok;
    }
    const cli::Command* command = find(name);
    if (!command)
        return cli::fail(cli::usage, "no command " + name + " (see zeb --help)");
    // A command's own --help is also answered before attaching.
    if (cli::wants_help(args)) {
        std::fputs(command->help, stdout);
        return cli::ok;
    }

    // The library is attached only for a command that runs, and the log is enabled after
    // attaching. Detach follows the run whatever its status.
    ZEBLibAttach();
    if (!log_file.empty())
        ZEBSetDebugLevel(log_file.c_str(), ZEB_LOG_ALL);
    // Receives -1 when --wait was not given.
    cli::watch_device_waits(wait_limit);
    int status = command->run(args);
    ZEBLibDetach();
    // Ctrl-C that ended a wait ends the command as an interruption.
    if (status != cli::ok && cli::interrupted_waiting())
        status = cli::interrupted_status;
    return status;
}
