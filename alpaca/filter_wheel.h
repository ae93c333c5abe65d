// A filter wheel as Alpaca's IFilterWheelV3.  A move runs on the wheel's
// own thread (the library's move returns when the wheel has arrived), so the
// Position request that asks for it returns at once and Position reads -1
// until the wheel is there.  The filters' names and focus offsets are the
// user's (set on the setup page) and kept in the settings.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "alpaca/device.h"

namespace alpaca {

class FilterWheel : public Device {
public:
    FilterWheel(Identity identity, Settings& settings);
    ~FilterWheel() override;

    struct Status {
        bool connected = false;
        int slots = 0;
        int position = -1;  // -1 while moving or unknown
        bool moving = false;
        std::vector<std::string> names;
        std::vector<int> offsets;
        std::string problem;
    };
    Status status();
    // The setup page's names and offsets, one per slot.
    Outcome set_filters(const std::vector<std::string>& names, const std::vector<int>& offsets);

    // What a filter name may be: printable, at most this long.
    static constexpr size_t longest_name = 32;

protected:
    int on_open(zeb_handle handle, std::string* doing) override;
    void on_close() override;
    int interface_version() const override { return 3; }
    nlohmann::json state_items() override;

private:
    Outcome position();
    Outcome put_position(int32_t slot);
    void move_later(int slot);
    void load_filters();  // names and offsets from the settings, one per slot

    int slots_ = 0;
    bool moving_ = false;
    int target_ = -1;
    std::optional<Outcome> move_failure_;  // told on the next Position read
    std::vector<std::string> names_;
    std::vector<int> offsets_;
};

}  // namespace alpaca
