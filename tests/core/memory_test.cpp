#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "libzeb/base/memory.h"
#include "platform/platform.h"
#include "support/log_capture.h"

namespace {

class Memory : public ::testing::Test {
protected:
    void SetUp() override { zeb_mem_free_all(); }
    void TearDown() override { zeb_mem_free_all(); }
};

TEST_F(Memory, ListStartsAt1024EntriesAndDoublesForThe1025thBlock)
{
    EXPECT_EQ(zeb_mem_get_stats().capacity, 0u);
    std::vector<void*> blocks;
    blocks.push_back(zeb_mem_alloc(8));
    EXPECT_EQ(zeb_mem_get_stats().capacity, 1024u);
    while (blocks.size() < 1024)
        blocks.push_back(zeb_mem_alloc(8));
    EXPECT_EQ(zeb_mem_get_stats().capacity, 1024u);
    blocks.push_back(zeb_mem_alloc(8));
    EXPECT_EQ(zeb_mem_get_stats().capacity, 2048u);
    EXPECT_EQ(zeb_mem_get_stats().count, 1025u);
    for (void* b : blocks)
        ASSERT_NE(b, nullptr);
    // Every block keeps its own entry after the growth.
    for (size_t i = 0; i < blocks.size(); ++i)
        EXPECT_EQ(zeb_mem_find(blocks[i]), int32_t(i));
}

TEST_F(Memory, NewBlockTakesTheLowestFreeEntry)
{
    void* a = zeb_mem_alloc(1);
    void* b = zeb_mem_alloc(1);
    void* c = zeb_mem_alloc(1);
    zeb_mem_free(c);
    zeb_mem_free(a);
    void* d = zeb_mem_alloc(1);
    EXPECT_EQ(zeb_mem_find(d), 0);
    EXPECT_EQ(zeb_mem_find(b), 1);
    void* e = zeb_mem_alloc(1);
    EXPECT_EQ(zeb_mem_find(e), 2);
    EXPECT_EQ(zeb_mem_get_stats().count, 3u);
}

TEST_F(Memory, UnknownPointerIsReportedAndNotReleased)
{
    LogCapture log;
    static char not_ours[16];
    zeb_mem_alloc(4);
    zeb_mem_free(not_ours);  // would crash if handed to free()
    char expected[64];
    std::snprintf(expected, sizeof expected, "Invalid pointer not found: %p", (void*)not_ours);
    EXPECT_TRUE(log.has("WARN", expected));
    EXPECT_EQ(zeb_mem_get_stats().count, 1u);

    log.clear();
    EXPECT_EQ(zeb_mem_realloc(not_ours, 64), nullptr);
    EXPECT_TRUE(log.has("WARN", expected));
}

TEST_F(Memory, FreeAllReleasesEveryBlockAndStartsAfresh)
{
    zeb_mem_alloc(10);
    zeb_mem_calloc(3, 4);
    zeb_mem_strdup("abc");
    EXPECT_EQ(zeb_mem_free_all(), 3);
    EXPECT_EQ(zeb_mem_get_stats().capacity, 0u);
    EXPECT_EQ(zeb_mem_get_stats().count, 0u);
    EXPECT_EQ(zeb_mem_free_all(), 0);
    zeb_mem_alloc(1);
    EXPECT_EQ(zeb_mem_get_stats().capacity, 1024u);
}

TEST_F(Memory, CallocZeroFillsAndReallocKeepsTheEntry)
{
    auto* z = static_cast<unsigned char*>(zeb_mem_calloc(16, 4));
    for (int i = 0; i < 64; ++i)
        ASSERT_EQ(z[i], 0);
    void* other = zeb_mem_alloc(1);
    int32_t entry = zeb_mem_find(z);
    std::memcpy(z, "keep", 5);
    auto* grown = static_cast<char*>(zeb_mem_realloc(z, 100000));
    ASSERT_NE(grown, nullptr);
    EXPECT_STREQ(grown, "keep");
    EXPECT_EQ(zeb_mem_find(grown), entry);
    EXPECT_EQ(zeb_mem_get_stats().count, 2u);
    zeb_mem_free(other);
    zeb_mem_free(grown);
    EXPECT_EQ(zeb_mem_get_stats().count, 0u);
}

TEST_F(Memory, StrndupCopiesAtMostNCharacters)
{
    struct Case {
        size_t n;
        const char* expected;
    } cases[] = {{3, "abc"}, {6, "abcdef"}, {10, "abcdef"}, {0, ""}};
    for (const auto& c : cases) {
        char* copy = zeb_mem_strndup("abcdef", c.n);
        ASSERT_NE(copy, nullptr);
        EXPECT_STREQ(copy, c.expected) << "n=" << c.n;
        zeb_mem_free(copy);
    }
    EXPECT_EQ(zeb_mem_get_stats().count, 0u);
}

// Formatters that record the buffer sizes they were offered.
std::vector<size_t> g_sizes;

int c99_formatter(char* buffer, size_t size, const char* format, va_list args)
{
    g_sizes.push_back(size);
    return std::vsnprintf(buffer, size, format, args);
}

int negative_formatter(char* buffer, size_t size, const char* format, va_list args)
{
    g_sizes.push_back(size);
    int n = std::vsnprintf(buffer, size, format, args);
    return size_t(n) >= size ? -1 : n;
}

int call_with(zeb_mem_formatter f, char** out, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    int n = zeb_mem_vasprintf_with(f, out, format, args);
    va_end(args);
    return n;
}

TEST_F(Memory, AsprintfGrowsToTheNeededLength)
{
    const std::string text(250, 'x');
    struct Case {
        zeb_mem_formatter formatter;
        std::vector<size_t> sizes;
    } cases[] = {{c99_formatter, {100, 251}}, {negative_formatter, {100, 200, 400}}};
    for (const auto& c : cases) {
        g_sizes.clear();
        char* out = nullptr;
        EXPECT_EQ(call_with(c.formatter, &out, "%s", text.c_str()), 250);
        ASSERT_NE(out, nullptr);
        EXPECT_EQ(std::string(out), text);
        EXPECT_EQ(g_sizes, c.sizes);
        zeb_mem_free(out);
    }
    char* out = nullptr;
    EXPECT_EQ(zeb_mem_asprintf(&out, "%s;%s", "zebcam0", "model"), 13);
    EXPECT_STREQ(out, "zebcam0;model");
    EXPECT_EQ(zeb_mem_asprintf(&out, "%s", text.c_str()), 250);
    EXPECT_EQ(std::string(out), text);
    EXPECT_EQ(zeb_mem_get_stats().count, 2u);
}

struct Worker {
    int iterations;
    bool ok = true;
};

void churn(void* arg)
{
    auto* w = static_cast<Worker*>(arg);
    std::vector<void*> held;
    for (int i = 0; i < w->iterations; ++i) {
        void* b = zeb_mem_alloc(16 + i % 64);
        if (!b) {
            w->ok = false;
            return;
        }
        std::memset(b, i & 0xFF, 16);
        held.push_back(b);
        if (i % 3 == 2) {
            zeb_mem_free(held.front());
            held.erase(held.begin());
        }
        if (held.size() > 200) {
            for (void* h : held)
                zeb_mem_free(h);
            held.clear();
        }
    }
    for (void* h : held)
        zeb_mem_free(h);
}

TEST_F(Memory, ThreadsAllocatingAndReleasingAtOnceKeepTheListConsistent)
{
    LogCapture log;
    constexpr int threads = 4;
    Worker workers[threads] = {{20000}, {20000}, {20000}, {20000}};
    zp::Thread t[threads];
    for (int i = 0; i < threads; ++i)
        ASSERT_TRUE(t[i].start(churn, &workers[i]));
    for (auto& th : t)
        ASSERT_TRUE(th.join(zp::wait_forever));
    for (const auto& w : workers)
        EXPECT_TRUE(w.ok);
    EXPECT_EQ(zeb_mem_get_stats().count, 0u);
    EXPECT_TRUE(log.messages().empty()) << log.messages().front();
}

}  // namespace
