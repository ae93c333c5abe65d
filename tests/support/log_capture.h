// Captures every line the library sends to the debugger output while alive.
#pragma once

#include <mutex>
#include <string>
#include <thread>
#include <vector>

struct LogLine {
    std::string word;        // "INFO", "WARN", "FAIL" or " ALL"
    std::string stamp;       // the 8-character time stamp
    std::string message;     // without the trailing newline
    std::string raw;         // the line exactly as sent
    std::thread::id thread;  // the thread that logged it
};

class LogCapture {
public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    std::vector<LogLine> lines() const;
    std::vector<std::string> messages() const;                         // every level
    std::vector<std::string> messages(const std::string& word) const;  // one level
    bool has(const std::string& word, const std::string& message) const;
    bool contains(const std::string& fragment) const;  // in any message
    void clear();

private:
    static void hook(const char* text, void* self);
    mutable std::mutex mutex_;
    struct Sent {
        std::string text;
        std::thread::id thread;
    };
    std::vector<Sent> raw_;
};

// Parse one library log line; false when it does not have the library's form.
bool parse_log_line(const std::string& raw, LogLine& out);
