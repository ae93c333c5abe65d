// Reading a command's line: its options, each a flag or an option with a
// value (the argument after it), and the one argument that is no option
// (DEVICE).  Every command of zeb reads its line with it, so a wrong line
// is told alike: "--time needs a value", "--time 1s: expected seconds, from
// 0 to 2147483", "unexpected argument --fast".
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace cli {

// Checks an option's value and keeps it: "" when taken, else what was
// expected ("expected seconds, from 0 to 2147483").  Lines after the first
// are told on lines of their own after the message (the domain names).
using TakeValue = std::function<std::string(const std::string& value)>;

class OptionReader {
public:
    // A flag; *given becomes true when it is there.
    OptionReader& flag(const char* name, bool* given);
    // A flag; `given` runs each time it is there.
    OptionReader& flag(const char* name, std::function<void()> given);
    // An option with a value; *given (when asked for) becomes true once a
    // value was taken.  Given again, the last value counts.
    OptionReader& value(const char* name, TakeValue take, bool* given = nullptr);
    // The one argument that does not start with "--"; without it every
    // argument must be an option.
    OptionReader& operand(std::string* operand);

    // Reads the arguments in order; false at the first that is wrong, with
    // what is wrong in *problem.
    bool read(const std::vector<std::string>& args, std::string* problem) const;

private:
    struct Option {
        std::string name;
        std::function<void()> flag;  // a flag's
        TakeValue take;              // an option's with a value
        bool* given = nullptr;
    };
    std::vector<Option> options_;
    std::string* operand_ = nullptr;
};

// The values options take.
// Any text.
TakeValue text_value(std::string* to);
// A real number from `low` to `high`.
TakeValue real_value(double* to, double low, double high, const std::string& expected);
// A whole number from `low` to `high`.
TakeValue whole_value(int32_t* to, long long low, long long high, const std::string& expected);
// A part of the sensor, X0,Y0,X1,Y1 in unbinned pixels with X1 and Y1
// outside it: 0 <= X0 < X1 and 0 <= Y0 < Y1.
TakeValue area_value(int32_t area[4]);
// A bin factor, 1 to 255.
TakeValue bin_value(int* to);

// A wrong command line told: "zeb: <the problem's first line> (see zeb
// <command> --help)", its further lines after it.  Returns `usage`.
int wrong_line(const char* command, const std::string& problem);

}  // namespace cli
