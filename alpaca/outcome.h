// What a member of a device answers: a value, or an Alpaca error number with
// its message.  Errors the device refuses with go back with HTTP 200 (the
// request was understood); a request that is malformed is a BadRequest,
// answered with HTTP 400 before any device is asked.
#pragma once

#include <stdexcept>
#include <string>

#include <nlohmann/json.hpp>

namespace alpaca {

// The Alpaca error numbers this server answers with.
enum Error : int {
    ok = 0,
    not_implemented = 0x400,
    invalid_value = 0x401,
    value_not_set = 0x402,
    not_connected = 0x407,
    invalid_operation = 0x40B,
    action_not_implemented = 0x40C,
    // The library's own errors: 0x500 plus the library's error number
    // without its sign (-5 is 0x505), within 0x500 to 0xFFF.
    library_base = 0x500,
};

struct Outcome {
    int error = ok;
    std::string message;
    nlohmann::json value;  // null: a method, which answers no Value

    static Outcome of(nlohmann::json v)
    {
        Outcome o;
        o.value = std::move(v);
        return o;
    }
    static Outcome done() { return Outcome{}; }
    static Outcome fail(int error, std::string message)
    {
        Outcome o;
        o.error = error;
        o.message = std::move(message);
        return o;
    }
};

// The Alpaca number for one of the library's error numbers (-5 -> 0x505).
int library_error_number(int zeb_error);

// "-5 (input/output error: ...)", the library's own text.
std::string library_error_text(int zeb_error);

// A refusal by the library while doing something to a device: its number
// and "zebcam0: could not set the binning: -22 (invalid argument)".
Outcome library_failure(const std::string& device, const std::string& doing, int zeb_error);

// A request the server cannot understand: answered with HTTP 400 and the
// reason as plain text.
class BadRequest : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

}  // namespace alpaca
