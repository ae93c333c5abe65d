// The Linux settings store: a key is a text file that several processes may
// write at once.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <iostream>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/platform.h"
#include "support/environment.h"
#include "support/temp_dir.h"

namespace {

const char key_path[] = "Software\\Corvane Instrumentation\\Two Writers";

// A child process: opens the key, says so, waits for the word to start, then
// writes `name` = 1 .. writes, each a write of its own.  Exits 0 when every
// write succeeded.
pid_t writer(const char* name, int writes, int ready, int go)
{
    const pid_t child = fork();
    if (child != 0)
        return child;
    alarm(60);  // a child that hangs ends here
    zp::SettingsKey key;
    bool ok = key.open(zp::settings_root::user, key_path, true);
    char c = ok ? 'R' : 'E';
    ok = write(ready, &c, 1) == 1 && ok;
    ok = read(go, &c, 1) == 1 && ok;
    for (int i = 1; ok && i <= writes; ++i)
        ok = key.write_u32(name, uint32_t(i));
    _exit(ok ? 0 : 1);
}

// Each process keeps its key open across all its writes, opened before the
// other wrote anything: a write that replaced the file with what its
// process read at open would drop the other's values.
TEST(SettingsStore, TwoProcessesWritingOneKeyLoseNothing)
{
    TempDir dir;
    set_environment("ZEB_USER_CONFIG_DIR", dir.path().string());
    constexpr int writes = 200;
    int ready[2], go[2];
    ASSERT_EQ(pipe(ready), 0);
    ASSERT_EQ(pipe(go), 0);
    const pid_t first = writer("First", writes, ready[1], go[0]);
    ASSERT_GE(first, 0);
    const pid_t second = writer("Second", writes, ready[1], go[0]);
    ASSERT_GE(second, 0);
    close(ready[1]);
    close(go[0]);
    char c[2] = {};
    ASSERT_EQ(read(ready[0], &c[0], 1), 1);
    ASSERT_EQ(read(ready[0], &c[1], 1), 1);
    EXPECT_EQ(std::string(c, 2), "RR") << "both opened the key";
    ASSERT_EQ(write(go[1], "gg", 2), 2);
    for (pid_t child : {first, second}) {
        int status = -1;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
    }
    close(ready[0]);
    close(go[1]);

    zp::SettingsKey key;
    ASSERT_TRUE(key.open(zp::settings_root::user, key_path, false));
    uint32_t value = 0;
    EXPECT_TRUE(key.read_u32("First", &value));
    EXPECT_EQ(value, uint32_t(writes));
    value = 0;
    EXPECT_TRUE(key.read_u32("Second", &value));
    EXPECT_EQ(value, uint32_t(writes));
    set_environment("ZEB_USER_CONFIG_DIR", "");
}

// A key opened before another handle wrote keeps that value when it writes
// its own; opening to create an existing key keeps what is there.
TEST(SettingsStore, AWriteKeepsWhatWasWrittenSinceTheKeyWasOpened)
{
    TempDir dir;
    set_environment("ZEB_USER_CONFIG_DIR", dir.path().string());
    zp::SettingsKey first;
    ASSERT_TRUE(first.open(zp::settings_root::user, key_path, true));
    ASSERT_TRUE(first.write_text("Name", "value"));
    zp::SettingsKey second;
    ASSERT_TRUE(second.open(zp::settings_root::user, key_path, true));
    ASSERT_TRUE(second.write_u32("Other", 7));
    char text[16] = {};
    EXPECT_TRUE(second.read_text("Name", text, sizeof text));
    EXPECT_STREQ(text, "value");
    // The first key's next write keeps the second's value.
    ASSERT_TRUE(first.write_text("Name", "again"));
    zp::SettingsKey third;
    ASSERT_TRUE(third.open(zp::settings_root::user, key_path, false));
    uint32_t other = 0;
    EXPECT_TRUE(third.read_u32("Other", &other));
    EXPECT_EQ(other, 7u);
    set_environment("ZEB_USER_CONFIG_DIR", "");
}

// The values of a key file as a reader finds them, or why the file is not
// one a writer meant to leave: a line without its end or without a name,
// a name given twice.
std::string parse_key_file(const std::string& text, std::map<std::string, std::string>& values)
{
    values.clear();
    if (text.empty())
        return "the file is empty";
    if (text.back() != '\n')
        return "the last line has no end";
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        const size_t eq = line.find('=');
        if (eq == std::string::npos || eq == 0)
            return "a line that is no value: \"" + line + "\"";
        if (!values.emplace(line.substr(0, eq), line.substr(eq + 1)).second)
            return "a value given twice: \"" + line + "\"";
    }
    return "";
}

// Files in the key's folder other than the key itself.
std::vector<std::string> other_files(const std::filesystem::path& folder, const std::string& key)
{
    std::vector<std::string> others;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        if (entry.path().filename() != key)
            others.push_back(entry.path().filename().string());
    return others;
}

// A child process that is killed and reaped when the test leaves early.
struct ChildGuard {
    pid_t pid;
    ~ChildGuard()
    {
        if (pid > 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    }
};

// A process killed at a random moment while it writes a value, a thousand
// times: the file holds the old value or one the process wrote, every other
// value as it was, and nothing torn or empty.  Meanwhile a second process,
// never killed, writes values of its own: none of them is lost, neither to
// a killed writer that held the lock nor to one that left half its work.
TEST(SettingsStore, AWriterKilledAtAnyMomentLeavesTheOldValueOrTheNew)
{
    TempDir dir;
    set_environment("ZEB_USER_CONFIG_DIR", dir.path().string());
    const char crash_key[] = "Software\\Corvane Instrumentation\\Killed Writer";
    const std::filesystem::path folder = dir.path() / "corvane-instrumentation";
    const std::string file_name = "killed-writer.conf";
    const std::string file = (folder / file_name).string();
    {
        zp::SettingsKey key;
        ASSERT_TRUE(key.open(zp::settings_root::user, crash_key, true));
        ASSERT_TRUE(key.write_text("Kept", "as written before the first kill"));
        ASSERT_TRUE(key.write_text("Value", "0-0"));
        ASSERT_TRUE(key.write_u32("Steady", 0));
    }

    // How long one write takes here (each is flushed to the disk), so the
    // kills fall before, within and between writes whatever the disk.
    std::chrono::microseconds write_time{0};
    {
        zp::SettingsKey key;
        ASSERT_TRUE(key.open(zp::settings_root::user, crash_key, false));
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < 20; ++i)
            ASSERT_TRUE(key.write_text("Value", "0-0"));
        write_time = std::chrono::duration_cast<std::chrono::microseconds>(
                         std::chrono::steady_clock::now() - start) /
                     20;
    }

    // The steady writer: "Steady" = 1, 2, ... until told to stop, then it
    // reports the last value it wrote.
    int stop[2], last[2];
    ASSERT_EQ(pipe(stop), 0);
    ASSERT_EQ(pipe(last), 0);
    const pid_t steady = fork();
    ASSERT_GE(steady, 0);
    if (steady == 0) {
        alarm(120);
        close(stop[1]);
        zp::SettingsKey key;
        bool ok = key.open(zp::settings_root::user, crash_key, false);
        uint32_t n = 0;
        for (char c; ok;) {
            ok = key.write_u32("Steady", ++n);
            // A pause between writes, so the killed writers have turns too.
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            pollfd told{stop[0], POLLIN, 0};
            if (poll(&told, 1, 0) == 1 && read(stop[0], &c, 1) >= 0)
                break;
        }
        ok = write(last[1], &n, sizeof n) == sizeof n && ok;
        _exit(ok ? 0 : 1);
    }
    ChildGuard steady_guard{steady};
    close(stop[0]);
    close(last[1]);

    constexpr int kills = 1000;
    std::mt19937 random(20261215);
    // Up to three writes' time, but no more than 4 ms: on a slow disk most
    // kills then fall within the first write, which is where it matters.
    std::uniform_int_distribution<long> delay(0,
                                              std::clamp<long>(3 * write_time.count(), 150, 4000));
    std::string old_value = "0-0";
    uint32_t steady_seen = 0;
    int changed = 0;
    for (int k = 1; k <= kills; ++k) {
        int ready[2];
        ASSERT_EQ(pipe(ready), 0);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // Writes "Value" = "k-1", "k-2", ... until it is killed.
            alarm(60);
            zp::SettingsKey key;
            const bool opened = key.open(zp::settings_root::user, crash_key, false);
            const char c = opened ? 'R' : 'E';
            if (write(ready[1], &c, 1) != 1 || !opened)
                _exit(1);
            for (long j = 1;; ++j)
                if (!key.write_text("Value", (std::to_string(k) + "-" + std::to_string(j)).c_str()))
                    _exit(1);
        }
        ChildGuard child_guard{child};
        close(ready[1]);
        char c = 0;
        ASSERT_EQ(read(ready[0], &c, 1), 1);
        close(ready[0]);
        ASSERT_EQ(c, 'R') << "kill " << k << ": the writer could not open the key";
        std::this_thread::sleep_for(std::chrono::microseconds(delay(random)));
        ASSERT_EQ(kill(child, SIGKILL), 0);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        child_guard.pid = 0;
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL)
            << "kill " << k << ": the writer ended by itself, status " << status;

        std::map<std::string, std::string> values;
        const std::string text = read_file(file);
        const std::string problem = parse_key_file(text, values);
        ASSERT_EQ(problem, "") << "after kill " << k << ":\n" << text;
        ASSERT_EQ(values.size(), 3u) << "after kill " << k << ":\n" << text;
        ASSERT_EQ(values["kept"], "as written before the first kill") << "after kill " << k;
        const std::string value = values["value"];
        const std::string prefix = std::to_string(k) + "-";
        ASSERT_TRUE(value == old_value ||
                    (value.rfind(prefix, 0) == 0 && value.size() > prefix.size()))
            << "after kill " << k << " the value is \"" << value << "\", neither the old \""
            << old_value << "\" nor one the killed writer wrote";
        changed += value != old_value;
        old_value = value;
        // The steady writer's values only ever grow.
        const uint32_t steady_now = uint32_t(std::stoul(values["steady"]));
        ASSERT_GE(steady_now, steady_seen) << "after kill " << k;
        steady_seen = steady_now;
    }

    ASSERT_EQ(write(stop[1], "s", 1), 1);
    uint32_t steady_last = 0;
    EXPECT_EQ(read(last[0], &steady_last, sizeof steady_last), ssize_t(sizeof steady_last));
    int status = -1;
    ASSERT_EQ(waitpid(steady, &status, 0), steady);
    steady_guard.pid = 0;
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
    close(stop[1]);
    close(last[0]);
    std::map<std::string, std::string> values;
    ASSERT_EQ(parse_key_file(read_file(file), values), "");
    EXPECT_EQ(values["steady"], std::to_string(steady_last)) << "the steady writer's last value";
    EXPECT_GT(steady_last, 0u);
    // A killed writer's unfinished file is cleared away by the next write,
    // so crashes leave no litter beside the key.
    {
        zp::SettingsKey key;
        ASSERT_TRUE(key.open(zp::settings_root::user, crash_key, false));
        ASSERT_TRUE(key.write_text("Value", "after the kills"));
    }
    const std::vector<std::string> others = other_files(folder, file_name);
    EXPECT_EQ(others, std::vector<std::string>{}) << others.size() << " files beside the key";
    std::cout << "[          ] " << kills << " kills after 0 to " << delay.max()
              << " us (a write took " << write_time.count() << " us): the value changed after "
              << changed << ", the steady writer wrote " << steady_last << " values\n";
    set_environment("ZEB_USER_CONFIG_DIR", "");
}

}  // namespace
