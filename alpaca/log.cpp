/*
 * Writes one line with a local timestamp to standard error. The stamp is made outside the lock,
 * which covers only the write and the flush, so lines from different threads never interleave.
 */
#include "alpaca/log.h"

#include <chrono>
#include <cstdio>
#include <ctime>
#include <mutex>

namespace alpaca {

void log_line(const std::string& text)
{
    static std::mutex mutex;
    const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    std::tm local{};
    localtime_r(&now, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &local);
    std::lock_guard<std::mutex> lock(mutex);
    std::fprintf(stderr, "%s zeb-alpaca: %s\n", stamp, text.c_str());
    std::fflush(stderr);
}

}  // namespace alpaca
