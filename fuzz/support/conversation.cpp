#include "fuzz/support/conversation.h"

#include <stdlib.h>

#include <cstdarg>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "libzeb/base/memory.h"
#include "libzeb/core/device_table.h"
#include "libzeb/include/libzeb.h"
#include "sim/sim.h"

// Memory as a process may have it: an allocation of more than 64 MiB at
// once fails, and the library answers -12, as it must wherever memory runs
// out.  (A camera may describe a frame of up to 2 GiB in its replies; the
// address sanitizer would spend a second on each such frame it hands back.)
extern "C" const char* __asan_default_options()
{
    return "allocator_may_return_null=1:max_allocation_size_mb=64";
}

namespace fuzz {

namespace {

std::string g_folder;  // the process's private folder, removed at exit

void remove_folder()
{
    std::error_code ignored;
    std::filesystem::remove_all(g_folder, ignored);
}

// The folder an environment variable names, or a private one of ours.
void private_folder(const char* variable, const char* name)
{
    const char* set = getenv(variable);
    if (set && *set)
        return;
    if (g_folder.empty()) {
        const char* tmp = getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/zeb-fuzz-XXXXXX";
        if (!mkdtemp(pattern.data()))
            fail("cannot make a private folder under %s", pattern.c_str());
        g_folder = pattern;
        atexit(remove_folder);
    }
    setenv(variable, (g_folder + "/" + name).c_str(), 1);
}

}  // namespace

bool recording()
{
    const char* file = getenv("ZEB_FUZZ_RECORD");
    return file && *file;
}

void fail(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    std::fputs("fuzz: ", stderr);
    std::vfprintf(stderr, format, args);
    std::fputs("\n", stderr);
    va_end(args);
    std::abort();
}

void prepare_process()
{
    static bool prepared = false;
    if (prepared)
        return;
    prepared = true;
    // Device locks are files there (docs/linux.md); the settings the
    // library reads (the product-2 overscan) start out absent.
    private_folder("ZEB_LOCK_DIR", "locks");
    private_folder("ZEB_MACHINE_CONFIG_DIR", "machine");
    private_folder("ZEB_USER_CONFIG_DIR", "user");
    // A recording talks to the simulator's serial ports inside the process,
    // as the scripted devices serve theirs.
    sim::serve_serial_in_process(true);
    ZEBLibAttach();
}

Conversation::Conversation(const uint8_t* data, size_t size)
    : script_((prepare_process(), data), size, recording())
{
    blocks_ = zeb_mem_get_stats().count;
    devices_ = std::make_unique<ScriptedDevices>(script_);
}

Conversation::~Conversation()
{
    zeb_mem_test_fail_after(-1);
    for (zeb_handle h = 0; h < ZEB_MAX_DEVICES; ++h)
        if (zeb_devices[h])
            fail("device %d is still in the device table after the target closed it", h);
    if (devices_->open_files() != 0)
        fail("%d device files left open", devices_->open_files());
    const uint32_t blocks = zeb_mem_get_stats().count;
    if (blocks != blocks_)
        fail("the library holds %u tracked blocks, %u before", blocks, blocks_);
    devices_.reset();
    if (script_.recording()) {
        std::ofstream out(getenv("ZEB_FUZZ_RECORD"), std::ios::binary);
        const auto& bytes = script_.recorded();
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        if (!out)
            fail("cannot write %s", getenv("ZEB_FUZZ_RECORD"));
    }
}

}  // namespace fuzz
