/*
 * Progress draws a single status line on stderr, returning with '\r' and overwriting it. `drawn_`
 * keeps the length now on screen, so shorter text is padded out. `shown_` is fixed at construction
 * by error_is_terminal, and when it is false every draw does nothing. done() ends the line, and
 * the destructor calls it, so a drawn line is always finished by a newline.
 */
#include "tools/zeb/progress.h"

#include <algorithm>
#include <cstdio>

#include "tools/zeb/terminal.h"

namespace cli {

Progress::Progress() : shown_(error_is_terminal()) {}

Progress::~Progress() { done(); }

void Progress::bar(const std::string& label, double fraction, const std::string& detail)
{
    constexpr int width = 30;
    // Out-of-range fractions are clamped and the count is rounded. 0.52 of 30 gives 16 '#' and 14
    // '.'.
    const int filled = int(std::clamp(fraction, 0.0, 1.0) * width + 0.5);
    draw(label + " [" + std::string(size_t(filled), '#') +
         std::string(size_t(width - filled), '.') + "]  " + detail);
}

void Progress::line(const std::string& text) { draw(text); }

void Progress::draw(const std::string& text)
{
    if (!shown_)
        return;
    // Blanks over what a longer line left.
    const size_t pad = drawn_ > text.size() ? drawn_ - text.size() : 0;
    std::fprintf(stderr, "\r%s%s", text.c_str(), std::string(pad, ' ').c_str());
    std::fflush(stderr);
    drawn_ = text.size();
}

void Progress::done()
{
    if (shown_ && drawn_) {
        std::fputc('\n', stderr);
        std::fflush(stderr);
    }
    // Reset even when nothing is shown, so a second done() prints no extra newline.
    drawn_ = 0;
}

}  // namespace cli
