// What users set that outlives the server: which device each Alpaca device
// number serves, a camera's cooler set point, a wheel's filter names and
// focus offsets.  One JSON file, replaced whole at each change (never left
// half-written): by default corvane-instrumentation/zeb-alpaca.json under
// $ZEB_USER_CONFIG_DIR, $XDG_CONFIG_HOME or ~/.config.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace alpaca {

class Settings {
public:
    // Reads `path` ("" for the default place).  A file that cannot be read
    // leaves the defaults, and says why in *problem.
    explicit Settings(const std::string& path, std::string* problem = nullptr);

    const std::string& path() const { return path_; }

    // The device keys (Identity::key) in the order of their numbers, for a
    // device type ("camera").
    std::vector<std::string> order(const std::string& type) const;
    void set_order(const std::string& type, const std::vector<std::string>& keys);

    // One device's own settings ({} when none).
    nlohmann::json device(const std::string& key) const;
    void set_device(const std::string& key, const nlohmann::json& values);

    // Writes the file; false with *problem set when it cannot be written.
    bool save(std::string* problem);

    // Where the file is by default.
    static std::string default_path();

private:
    mutable std::mutex mutex_;
    std::mutex save_mutex_;  // one writer of the file at a time, the latest data last
    std::string path_;
    nlohmann::json data_ = nlohmann::json::object();
};

}  // namespace alpaca
