// Reading one object of a device description, with errors that name their
// place ("usb[0].camera.array: expected a list of 2 values").  Every reader
// of the description goes through this, so its messages read alike.
#pragma once

#include <array>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <type_traits>
#include <vector>

namespace sim {

class Reading {
public:
    // `where` is the object's place: "" for the whole description.
    Reading(const nlohmann::json& value, std::string where);

    const nlohmann::json& value() const { return value_; }
    const std::string& where() const { return where_; }
    std::string place_of(const char* field) const;
    bool has(const char* field) const { return value_.contains(field); }

    // "<where>: <what>"
    [[noreturn]] void invalid(const std::string& what) const;
    // "<where>.<field>: <what>"
    [[noreturn]] void invalid(const char* field, const std::string& what) const;

    // Whole numbers may be JSON numbers or texts ("0x0120"); the fallback
    // when the field is missing, an error above `max`.
    uint64_t number(const char* field, uint64_t fallback, uint64_t max) const;
    double real(const char* field, double fallback) const;
    // A real number at or above `least` (above it when `strictly`): "expected
    // a number of at least 0", "expected a number above 0" otherwise.
    double real_at_least(const char* field, double fallback, double least,
                         bool strictly = false) const;
    std::string text(const char* field, const std::string& fallback) const;
    bool flag(const char* field, bool fallback) const;
    // The field that must be there.
    void require(const char* field) const;
    // A field holding a list of texts; the fallback when it is missing.
    std::vector<std::string> texts(const char* field,
                                   const std::vector<std::string>& fallback) const;
    // A field holding an object; an empty one when it is missing.
    Reading object(const char* field) const;
    // A field holding a list of objects ("usb[0]", "usb[1]", ...); none when
    // it is missing.  `what` completes "expected a list of ...".
    std::vector<Reading> objects(const char* field, const char* what) const;

    // A list of exactly N values.
    template <size_t N, typename T>
    void values(const char* field, std::array<T, N>& out, uint64_t max = 0) const
    {
        if (!has(field))
            return;
        const Reading list(value_[field], place_of(field));
        if (!list.value_.is_array() || list.value_.size() != N)
            list.invalid("expected a list of " + std::to_string(N) + " values");
        for (size_t i = 0; i < N; ++i) {
            if constexpr (std::is_floating_point_v<T>) {
                if (!list.value_[i].is_number())
                    list.invalid("expected numbers");
                out[i] = list.value_[i].template get<T>();
            } else {
                uint64_t v = list.whole(list.value_[i]);
                if (v > max)
                    list.invalid("too large (at most " + std::to_string(max) + ")");
                out[i] = T(v);
            }
        }
    }

private:
    uint64_t whole(const nlohmann::json& value) const;

    const nlohmann::json& value_;
    std::string where_;
};

}  // namespace sim
