/*
 * OptionReader's builder calls store each option in `options_` in order of registration. read()
 * walks the arguments left to right and matches each one by its exact name. A flag's callback
 * runs, or the next argument goes to the option's TakeValue, and the first refusal stops the walk.
 * The TakeValue factories return closures that parse, range-check and store into caller-owned
 * variables, which must outlive the call to read(). wrong_line turns a problem into the
 * usage-error message.
 */
#include "tools/zeb/option_reader.h"

#include "tools/zeb/cli.h"

namespace cli {

OptionReader& OptionReader::flag(const char* name, bool* given)
{
    // A bool flag is stored as a callback that sets the bool.
    return flag(name, [given] { *given = true; });
}

OptionReader& OptionReader::flag(const char* name, std::function<void()> given)
{
    // A flag has a callback and no TakeValue, and read() tells the two kinds apart by this.
    options_.push_back({name, std::move(given), nullptr, nullptr});
    return *this;
}

OptionReader& OptionReader::value(const char* name, TakeValue take, bool* given)
{
    options_.push_back({name, nullptr, std::move(take), given});
    return *this;
}

OptionReader& OptionReader::operand(std::string* operand)
{
    // Only one operand target is kept, so a later call replaces the earlier one.
    operand_ = operand;
    return *this;
}

bool OptionReader::read(const std::vector<std::string>& args, std::string* problem) const
{
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        const Option* option = nullptr;
        // The name must match the whole argument, so "--time=5" matches nothing. If a name was
        // registered twice, the later registration is used.
        for (const Option& o : options_)
            if (a == o.name)
                option = &o;
        // An argument that matches no option becomes the operand only while operand_ is set, still
        // empty and the argument does not start with "--". A second bare argument, or an unknown
        // "--x", is an unexpected argument.
        if (option && option->flag) {
            option->flag();
        } else if (option) {
            if (i + 1 >= args.size()) {
                *problem = a + " needs a value";
                return false;
            }
            // The value is consumed, so the next pass skips it. A value starting with "--" is
            // still taken as a value.
            const std::string& value = args[++i];
            const std::string expected = option->take(value);
            // Values accepted before a refusal stay stored in their targets.
            if (!expected.empty()) {
                *problem = a + " " + value + ": " + expected;
                return false;
            }
            // `given` is set only after the value was accepted.
            if (option->given)
                *option->given = true;
        } else if (operand_ && operand_->empty() && a.rfind("--", 0) != 0) {
            *operand_ = a;
        } else {
            *problem = "unexpected argument " + a;
            return false;
        }
    }
    return true;
}

TakeValue text_value(std::string* to)
{
    // Takes any text, even an empty one.
    return [to](const std::string& value) {
        *to = value;
        return std::string();
    };
}

TakeValue real_value(double* to, double low, double high, const std::string& expected)
{
    return [=](const std::string& value) {
        double v = 0;
        // On refusal `*to` is unchanged and the caller's `expected` text is the message.
        if (!parse_real(value, &v) || v < low || v > high)
            return expected;
        *to = v;
        return std::string();
    };
}

TakeValue whole_value(int32_t* to, long long low, long long high, const std::string& expected)
{
    return [=](const std::string& value) {
        long long v = 0;
        if (!parse_whole(value, &v) || v < low || v > high)
            return expected;
        *to = int32_t(v);
        return std::string();
    };
}

TakeValue area_value(int32_t area[4])
{
    return [area](const std::string& value) {
        long long n[4] = {};
        if (!parse_whole_list(value, 4, n))
            return std::string("expected X0,Y0,X1,Y1 (four whole numbers)");
        // Each number must fit in int32_t before the cast below.
        for (long long v : n)
            if (v < -0x7FFFFFFF || v > 0x7FFFFFFF)
                return std::string("expected X0,Y0,X1,Y1 (four whole numbers)");
        // "0,0,100,50" is taken, while "10,0,10,5" is refused because X1 must exceed X0.
        if (n[0] < 0 || n[1] < 0 || n[2] <= n[0] || n[3] <= n[1])
            return std::string("expected 0 <= X0 < X1 and 0 <= Y0 < Y1");
        // `area` is written only after every check, so a refused value leaves it unchanged.
        for (int k = 0; k < 4; ++k)
            area[k] = int32_t(n[k]);
        return std::string();
    };
}

TakeValue bin_value(int* to)
{
    return [to](const std::string& value) {
        long long v = 0;
        if (!parse_whole(value, &v) || v < 1 || v > 255)
            return std::string("expected a bin factor from 1 to 255");
        *to = int(v);
        return std::string();
    };
}

int wrong_line(const char* command, const std::string& problem)
{
    // Example: problem "a\nb\n" for list gives "a (see zeb list --help)\nb". The hint goes after
    // the first line, and trailing newlines are dropped from the rest.
    const size_t end = problem.find('\n');
    std::string text = problem.substr(0, end) + " (see zeb " + command + " --help)";
    if (end != std::string::npos) {
        std::string more = problem.substr(end);
        while (!more.empty() && more.back() == '\n')
            more.pop_back();
        text += more;
    }
    return fail(usage, text);
}

}  // namespace cli
