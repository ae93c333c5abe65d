/*
 * Keeps the user's settings as one JSON object in memory. The constructor reads the file once;
 * after that only save() touches it. order and set_order work on the "numbers" object, keyed by
 * device type; device and set_device work on "devices", keyed by device key; all of them lock
 * mutex_. Setters change only the memory, so a caller must call save() for a change to outlive the
 * server.
 */
#include "alpaca/settings.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "tools/zeb/output_file.h"

namespace alpaca {

// Each variable counts only when set and non-empty: ZEB_USER_CONFIG_DIR first, then
// XDG_CONFIG_HOME, then $HOME/.config, or ./.config when HOME is unset.
std::string Settings::default_path()
{
    std::string root;
    if (const char* d = std::getenv("ZEB_USER_CONFIG_DIR"); d && *d)
        root = d;
    else if (const char* x = std::getenv("XDG_CONFIG_HOME"); x && *x)
        root = x;
    else
        root = std::string(std::getenv("HOME") ? std::getenv("HOME") : ".") + "/.config";
    return root + "/corvane-instrumentation/zeb-alpaca.json";
}

Settings::Settings(const std::string& path, std::string* problem)
    : path_(path.empty() ? default_path() : path)
{
    std::ifstream in(path_);
    // A missing or unreadable file is no problem: data_ stays the empty object and *problem is
    // left untouched.
    if (!in)
        return;  // nothing set yet
    std::stringstream text;
    text << in.rdbuf();
    // Parsing with exceptions off returns a discarded value for bad JSON. Valid JSON that is not
    // an object, such as an array, is refused as well, so data_ is always an object.
    auto parsed = nlohmann::json::parse(text.str(), nullptr, false);
    if (parsed.is_discarded() || !parsed.is_object()) {
        if (problem)
            *problem = path_ + " is not a settings file of zeb-alpaca; starting from the defaults";
        return;
    }
    data_ = std::move(parsed);
}

std::vector<std::string> Settings::order(const std::string& type) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<std::string> keys;
    const auto numbers = data_.find("numbers");
    if (numbers == data_.end() || !numbers->is_object())
        return keys;
    const auto list = numbers->find(type);
    if (list == numbers->end() || !list->is_array())
        return keys;
    // Entries that are not strings are skipped. A missing or mistyped "numbers" or type entry
    // gives an empty list, which start() treats as no saved order.
    for (const auto& k : *list)
        if (k.is_string())
            keys.push_back(k.get<std::string>());
    return keys;
}

void Settings::set_order(const std::string& type, const std::vector<std::string>& keys)
{
    std::lock_guard<std::mutex> lock(mutex_);
    // A "numbers" value of any other type is replaced by an object, since subscripting a
    // non-object with a string would throw.
    if (!data_["numbers"].is_object())
        data_["numbers"] = nlohmann::json::object();
    data_["numbers"][type] = keys;
}

nlohmann::json Settings::device(const std::string& key) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    const auto devices = data_.find("devices");
    if (devices == data_.end() || !devices->is_object())
        return nlohmann::json::object();
    const auto found = devices->find(key);
    // Returns a copy, so a caller edits it and hands it back through set_device; an entry that is
    // not an object reads as {}.
    return found != devices->end() && found->is_object() ? *found : nlohmann::json::object();
}

void Settings::set_device(const std::string& key, const nlohmann::json& values)
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (!data_["devices"].is_object())
        data_["devices"] = nlohmann::json::object();
    // Replaces the device's whole object, so values the caller left out are dropped.
    data_["devices"][key] = values;
}

bool Settings::save(std::string* problem)
{
    // The snapshot is taken under mutex_ only for the dump, so readers and setters are not held up
    // while the file is written.
    std::lock_guard<std::mutex> saving(save_mutex_);
    std::string text;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        text = data_.dump(2) + "\n";
    }
    std::error_code ignored;
    // Errors are ignored here; a directory that could not be made shows up as write_whole_file
    // failing, with its problem text.
    std::filesystem::create_directories(std::filesystem::path(path_).parent_path(), ignored);
    return cli::write_whole_file(path_, std::vector<unsigned char>(text.begin(), text.end()),
                                 problem);
}

}  // namespace alpaca
