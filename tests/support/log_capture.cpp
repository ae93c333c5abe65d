/*
 * Collects the library's debugger-hook output under a mutex, storing each raw text with the thread
 * that sent it. Every query parses the stored texts afresh into word, stamp and message, so
 * clear() affects all later queries.
 */
#include "log_capture.h"

#include <regex>

#include "platform/platform.h"

LogCapture::LogCapture() { zp::set_debugger_hook(&LogCapture::hook, this); }

// The hook is removed before the members are destroyed, so it cannot write into a destroyed
// capture.
LogCapture::~LogCapture() { zp::set_debugger_hook(nullptr, nullptr); }

void LogCapture::hook(const char* text, void* self)
{
    auto* capture = static_cast<LogCapture*>(self);
    std::lock_guard<std::mutex> lock(capture->mutex_);
    capture->raw_.push_back({text, std::this_thread::get_id()});
}

bool parse_log_line(const std::string& raw, LogLine& out)
{
    // Matches a level word, a stamp of 8 to 14 characters in angle brackets, then the message up
    // to one final newline. For example, "INFO<00000000>: ok\n" gives word INFO and message "ok".
    static const std::regex form(R"(^(INFO|WARN|FAIL| ALL)<(.{8,14})>: ([\s\S]*)\n$)");
    std::smatch m;
    if (!std::regex_match(raw, m, form))
        return false;
    out = {m[1], m[2], m[3], raw, {}};
    return true;
}

std::vector<LogLine> LogCapture::lines() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<LogLine> result;
    for (const auto& sent : raw_) {
        LogLine line;
        if (!parse_log_line(sent.text, line))
            line = {"", "", sent.text, sent.text, {}};
        line.thread = sent.thread;
        result.push_back(line);
    }
    return result;
}

std::vector<std::string> LogCapture::messages() const
{
    std::vector<std::string> result;
    for (const auto& line : lines())
        result.push_back(line.message);
    return result;
}

std::vector<std::string> LogCapture::messages(const std::string& word) const
{
    std::vector<std::string> result;
    for (const auto& line : lines())
        if (line.word == word)
            result.push_back(line.message);
    return result;
}

bool LogCapture::has(const std::string& word, const std::string& message) const
{
    for (const auto& line : lines())
        if (line.word == word && line.message == message)
            return true;
    return false;
}

bool LogCapture::contains(const std::string& fragment) const
{
    for (const auto& line : lines())
        if (line.message.find(fragment) != std::string::npos)
            return true;
    return false;
}

void LogCapture::clear()
{
    std::lock_guard<std::mutex> lock(mutex_);
    raw_.clear();
}
