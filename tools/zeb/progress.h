// One line of progress on standard error, redrawn in place; drawn only when
// standard error is a terminal, so logs and pipes stay clean.
#pragma once

#include <string>

namespace cli {

class Progress {
public:
    Progress();
    ~Progress();
    Progress(const Progress&) = delete;
    Progress& operator=(const Progress&) = delete;

    // "<label> [#######.......]  <detail>"; fraction 0 to 1.
    void bar(const std::string& label, double fraction, const std::string& detail);
    // "<label>  <detail>" without a bar.
    void line(const std::string& text);
    // Ends the line (when one is drawn) so that what follows starts afresh.
    void done();

private:
    void draw(const std::string& text);

    const bool shown_;
    size_t drawn_ = 0;  // length of the line now on the terminal
};

}  // namespace cli
