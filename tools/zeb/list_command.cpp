/*
 * Implements `zeb list`. The options choose which domains to search, and each domain is searched
 * in turn through the library's device list. The name and model of every entry are collected, then
 * printed as an aligned table with a count. Whether some waits gave up decides if the command
 * fails even after printing. This check happens both when nothing was found and after a table is
 * shown.
 */
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tools/zeb/cli.h"
#include "tools/zeb/device_wait.h"

namespace cli {
namespace {

// Printed by `zeb help list` and `zeb list --help`.
const char help[] =
    "Usage: zeb list [--by-port] [--domain DOMAIN]\n"
    "\n"
    "Lists the devices the library finds, as its device list sees them: the name\n"
    "to open each one by, and its model.  Without options every camera, filter\n"
    "wheel and focuser is searched for; opening each candidate takes a moment.\n"
    "\n"
    "  --by-port         list USB cameras by walking the USB devices; the names\n"
    "                    are then serial numbers\n"
    "  --domain DOMAIN   search this domain only\n"
    "\n";

// One table row. `domain` is the value the list reports for the entry, which is not necessarily
// the domain that was searched.
struct Found {
    zeb_domain domain;
    std::string name, model;
};

// Everything ZEBCreateList finds for one domain.
int search(zeb_domain domain, std::vector<Found>& found)
{
    // A failure to create the list returns before the walk, so ZEBDeleteList is called only for a
    // list that was created.
    int error = ZEBCreateList(domain);
    if (error)
        return error;
    zeb_domain d = 0;
    char name[256], model[256];
    // The walk stops at the first nonzero return, whether the list has ended or an entry failed.
    // Names and models are limited by the 256-byte buffers.
    for (int rc = ZEBListFirst(&d, name, sizeof name, model, sizeof model); rc == 0;
         rc = ZEBListNext(&d, name, sizeof name, model, sizeof model))
        found.push_back({d, name, model});
    ZEBDeleteList();
    return 0;
}

int run(const std::vector<std::string>& args)
{
    // By default three domains are searched in this order, and their rows are appended in the same
    // order.
    std::vector<zeb_domain> domains = {ZEB_TYPE_CAMERA, ZEB_TYPE_FILTERWHEEL, ZEB_TYPE_FOCUSER};
    zeb_domain domain = 0;
    OptionReader reader;
    reader
        .flag("--by-port",
              [&] { domains = {ZEB_IFACE_USB | ZEB_TYPE_CAMERA | ZEB_DOMAIN_BY_PORT}; })
        .value("--domain", [&](const std::string& value) {
            // Applies the shared domain parser at once. The list changes only when it accepts the
            // value, and its refusal text goes back to OptionReader as the problem.
            const std::string refused = domain_value(&domain)(value);
            if (refused.empty())
                domains = {domain};
            return refused;
        });
    std::string problem;
    if (!reader.read(args, &problem))
        return wrong_line("list", problem);
    std::vector<Found> found;
    for (zeb_domain d : domains) {
        // The first domain that fails ends the command, and rows found in earlier domains are not
        // printed.
        int error = search(d, found);
        if (error)
            return fail(failed,
                        "listing domain " + domain_name(d) + " failed: " + describe_error(error));
    }
    // A device that another process held past --wait (or Ctrl-C) is missing.
    const bool incomplete = gave_up_waiting();
    if (found.empty()) {
        std::printf("No devices found.\n");
        if (incomplete)
            return fail(failed, "devices in use by another process are not listed");
        // The simulator hint is shown only when ZEB_SIM is unset.
        if (!std::getenv("ZEB_SIM"))
            std::printf("(Set ZEB_SIM=default to work with the simulated devices.)\n");
        return ok;
    }
    // Starts at 4, the length of the header "NAME", so the column is never narrower than its
    // heading. With names of 3 and 9 characters the column is 9 wide.
    size_t width = 4;
    for (const auto& f : found)
        width = f.name.size() > width ? f.name.size() : width;
    std::printf("%-6s  %-*s  %s\n", "DOMAIN", int(width), "NAME", "MODEL");
    for (const auto& f : found)
        std::printf("%-6s  %-*s  %s\n", domain_name(f.domain).c_str(), int(width), f.name.c_str(),
                    f.model.c_str());
    std::printf("%zu device%s\n", found.size(), found.size() == 1 ? "" : "s");
    // The table has already been printed, so a partial listing is still shown but ends with a
    // failure status.
    if (incomplete)
        return fail(failed, "devices in use by another process are not listed");
    return ok;
}

}  // namespace

// Registers the command; main.cpp lists it in its command table.
const Command list_command = {"list", "list the devices the library finds", help, run};

}  // namespace cli
