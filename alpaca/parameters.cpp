/*
 * Reads an Alpaca request's parameters by name and converts them. of picks the source by method:
 * for a PUT, the form body, with names matched exactly; otherwise the query, with every name
 * lowercased on the way in and again on lookup, so ClientID finds clientid. The required_ readers
 * throw BadRequest when a value is missing or does not convert, while id falls back to 0.
 */
#include "alpaca/parameters.h"

#include <charconv>
#include <cmath>

#include "alpaca/outcome.h"

namespace alpaca {
namespace {

// Changes ASCII letters only, so the result does not depend on the locale.
std::string lower(std::string s)
{
    for (char& c : s)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return s;
}

}  // namespace

Parameters Parameters::of(const httplib::Request& request)
{
    Parameters p;
    if (request.method == "PUT") {
        // The form body alone: cpp-httplib mixes the query into its params.
        httplib::Params form;
        httplib::detail::parse_query_text(request.body, form);
        for (auto& [key, value] : form)
            p.values_.emplace(key, value);
    } else {
        p.any_case_ = true;
        for (auto& [key, value] : request.params)
            p.values_.emplace(lower(key), value);
    }
    return p;
}

std::optional<std::string> Parameters::text(const std::string& name) const
{
    const auto found = values_.find(any_case_ ? lower(name) : name);
    if (found == values_.end())
        return std::nullopt;
    return found->second;
}

std::string Parameters::required_text(const std::string& name) const
{
    auto t = text(name);
    if (!t)
        throw BadRequest("the parameter " + name + " is missing");
    return *t;
}

int32_t Parameters::required_int(const std::string& name) const
{
    const std::string t = required_text(name);
    const auto v = parse_integer(t);
    // A value that parses as int64 but lies outside int32, such as 3000000000, is refused the same
    // way as text that is not a number.
    if (!v || *v < INT32_MIN || *v > INT32_MAX)
        throw BadRequest("the parameter " + name + " is not a whole number: '" + t + "'");
    return int32_t(*v);
}

double Parameters::required_double(const std::string& name) const
{
    const std::string t = required_text(name);
    const auto v = parse_real(t);
    if (!v)
        throw BadRequest("the parameter " + name + " is not a number: '" + t + "'");
    return *v;
}

bool Parameters::required_bool(const std::string& name) const
{
    const std::string t = required_text(name);
    const auto v = parse_bool(t);
    if (!v)
        throw BadRequest("the parameter " + name + " is neither true nor false: '" + t + "'");
    return *v;
}

// A missing, malformed or negative value, or one above UINT32_MAX, gives 0: "-1" and "4294967296"
// both do.
uint32_t Parameters::id(const std::string& name) const
{
    const auto t = text(name);
    if (!t)
        return 0;
    const auto v = parse_integer(*t);
    return v && *v >= 0 && *v <= UINT32_MAX ? uint32_t(*v) : 0;
}

// from_chars takes no '+', so one is skipped first: "+42" gives 42. An empty text, a leading
// space, trailing characters ("42x") or a value outside int64 all give nullopt.
std::optional<int64_t> parse_integer(const std::string& text)
{
    int64_t v = 0;
    const char* end = text.data() + text.size();
    const char* start = text.data();
    if (start != end && *start == '+')
        ++start;
    const auto [at, error] = std::from_chars(start, end, v);
    if (text.empty() || error != std::errc() || at != end)
        return std::nullopt;
    return v;
}

// from_chars reads "inf" and "nan", and isfinite refuses them; a value beyond double's range fails
// in from_chars with an error.
std::optional<double> parse_real(const std::string& text)
{
    // Always the period as decimal separator, whatever the locale.
    double v = 0;
    const char* end = text.data() + text.size();
    const char* start = text.data();
    if (start != end && *start == '+')
        ++start;
    const auto [at, error] = std::from_chars(start, end, v);
    if (text.empty() || error != std::errc() || at != end || !std::isfinite(v))
        return std::nullopt;
    return v;
}

// Case does not matter, so "TRUE" and "False" count, but "1" and "0" do not.
std::optional<bool> parse_bool(const std::string& text)
{
    const std::string t = lower(text);
    if (t == "true")
        return true;
    if (t == "false")
        return false;
    return std::nullopt;
}

}  // namespace alpaca
