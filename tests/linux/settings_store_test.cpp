// The Linux settings store: a key is a text file that several processes may
// write at once.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <string>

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

}  // namespace
