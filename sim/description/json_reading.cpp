/*
 * A Reading pairs a JSON value with its dotted place in the description. Every accessor returns
 * the field's value, returns the fallback when the field is absent, or throws a runtime_error that
 * starts with that place. object and objects hand out child Readings whose places extend the
 * parent's, for example "dev.faults[2]", so an error found deep inside names its whole path.
 */
#include "sim/description/json_reading.h"

#include <cstdlib>
#include <stdexcept>

namespace sim {

using nlohmann::json;

Reading::Reading(const json& value, std::string where) : value_(value), where_(std::move(where)) {}

// An empty place, meaning the description's top, gives the bare field name.
std::string Reading::place_of(const char* field) const
{
    return where_.empty() ? field : where_ + "." + field;
}

void Reading::invalid(const std::string& what) const
{
    throw std::runtime_error((where_.empty() ? "description" : where_) + ": " + what);
}

void Reading::invalid(const char* field, const std::string& what) const
{
    throw std::runtime_error(place_of(field) + ": " + what);
}

// Accepts JSON integers, or a string that strtoull with base 0 parses to its end, so "42",
// "0x0120" (288) and "010" (8) all pass. Negative integers, empty strings and strings with
// trailing text are rejected.
uint64_t Reading::whole(const json& value) const
{
    if (value.is_number_unsigned() || value.is_number_integer()) {
        if (value.is_number_integer() && value.get<int64_t>() < 0)
            invalid("must not be negative");
        return value.get<uint64_t>();
    }
    if (value.is_string()) {
        const std::string& text = value.get_ref<const std::string&>();
        char* end = nullptr;
        // strtoull would accept "-1" and wrap it, so a leading minus is refused; end must reach
        // the terminator, so "12abc" fails.
        uint64_t v = std::strtoull(text.c_str(), &end, 0);
        if (!text.empty() && text[0] != '-' && end && *end == '\0')
            return v;
    }
    invalid("expected a number");
}

uint64_t Reading::number(const char* field, uint64_t fallback, uint64_t max) const
{
    if (!has(field))
        return fallback;
    // The child Reading gives whole's errors the field's own place.
    uint64_t v = Reading(value_[field], place_of(field)).whole(value_[field]);
    if (v > max)
        invalid(field, "too large (at most " + std::to_string(max) + ")");
    return v;
}

double Reading::real(const char* field, double fallback) const
{
    if (!has(field))
        return fallback;
    if (!value_[field].is_number())
        invalid(field, "expected a number");
    return value_[field].get<double>();
}

double Reading::real_at_least(const char* field, double fallback, double least, bool strictly) const
{
    // The fallback is checked too, so a fallback below the bound throws even when the field is
    // absent.
    const double v = real(field, fallback);
    if (strictly ? !(v > least) : !(v >= least))
        invalid(field, std::string("expected a number ") + (strictly ? "above " : "of at least ") +
                           std::to_string(int(least)));
    return v;
}

std::string Reading::text(const char* field, const std::string& fallback) const
{
    if (!has(field))
        return fallback;
    if (!value_[field].is_string())
        invalid(field, "expected a text");
    return value_[field].get<std::string>();
}

// One item that is not a text rejects the whole list; the sizes differ exactly when some item was
// skipped.
std::vector<std::string> Reading::texts(const char* field,
                                        const std::vector<std::string>& fallback) const
{
    if (!has(field))
        return fallback;
    const json& a = value_[field];
    std::vector<std::string> list;
    if (a.is_array())
        for (const json& t : a)
            if (t.is_string())
                list.push_back(t.get<std::string>());
    if (!a.is_array() || list.size() != a.size())
        invalid(field, "expected a list of texts");
    return list;
}

bool Reading::flag(const char* field, bool fallback) const
{
    if (!has(field))
        return fallback;
    if (!value_[field].is_boolean())
        invalid(field, "expected true or false");
    return value_[field].get<bool>();
}

void Reading::require(const char* field) const
{
    if (!has(field))
        invalid(std::string(field) + " is missing");
}

// A missing field reads as an empty object at the field's place, so optional sections need no has
// check; a field that is present but not an object throws.
Reading Reading::object(const char* field) const
{
    static const json empty = json::object();
    Reading r(has(field) ? value_[field] : empty, place_of(field));
    if (!r.value_.is_object())
        r.invalid("expected an object");
    return r;
}

// Each element gets the place field[i], and the first element that is not an object throws with
// its index in the message.
std::vector<Reading> Reading::objects(const char* field, const char* what) const
{
    std::vector<Reading> list;
    if (!has(field))
        return list;
    const json& a = value_[field];
    if (!a.is_array())
        invalid(field, std::string("expected a list of ") + what);
    for (size_t i = 0; i < a.size(); ++i) {
        list.emplace_back(a[i], place_of(field) + "[" + std::to_string(i) + "]");
        if (!a[i].is_object())
            list.back().invalid("expected an object");
    }
    return list;
}

}  // namespace sim
