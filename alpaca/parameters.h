// The parameters of one Alpaca request: from the query string of a GET,
// whose keys come in any letter case, or from the form body of a PUT, whose
// keys are spelt as the API defines them (BinX, not binx).  Values are read
// strictly: a required parameter that is missing or not a number is a
// BadRequest (HTTP 400).
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include <httplib.h>

namespace alpaca {

class Parameters {
public:
    // The query of a GET, the form body of a PUT.
    static Parameters of(const httplib::Request& request);

    // The raw text, if the parameter was given.
    std::optional<std::string> text(const std::string& name) const;

    // Required values; BadRequest when missing or malformed.
    std::string required_text(const std::string& name) const;
    int32_t required_int(const std::string& name) const;
    double required_double(const std::string& name) const;
    bool required_bool(const std::string& name) const;

    // ClientID and ClientTransactionID: 0 when not given or not a number
    // (they are for logs; nothing fails for them).
    uint32_t client_id() const { return id("ClientID"); }
    uint32_t client_transaction_id() const { return id("ClientTransactionID"); }

private:
    uint32_t id(const std::string& name) const;

    bool any_case_ = false;  // query keys match in any letter case
    std::multimap<std::string, std::string> values_;
};

// Strict readers, also for the setup pages: the whole text must be the number.
std::optional<int64_t> parse_integer(const std::string& text);
std::optional<double> parse_real(const std::string& text);
std::optional<bool> parse_bool(const std::string& text);

}  // namespace alpaca
