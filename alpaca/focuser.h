// A focuser as Alpaca's IFocuserV4: absolute positions from 0 to the
// focuser's extent.  A move is started on the device (it steps on its own)
// and the request returns at once; IsMoving and Position follow it.  The
// library has no call that stops a move, so Halt is not implemented.
#pragma once

#include <string>

#include "alpaca/device.h"

namespace alpaca {

class Focuser : public Device {
public:
    Focuser(Identity identity, Settings& settings);
    ~Focuser() override;

    struct Status {
        bool connected = false;
        int32_t position = 0, extent = 0;
        bool moving = false;
        std::optional<double> temperature;
        std::string problem;
    };
    Status status();

protected:
    int on_open(zeb_handle handle, std::string* doing) override;
    void on_close() override;
    int interface_version() const override { return 4; }
    nlohmann::json state_items() override;

private:
    Outcome position();
    Outcome is_moving();
    Outcome temperature();
    Outcome move(int32_t target);
    Outcome not_connected_outcome() const;

    int32_t extent_ = 0;
    bool has_temperature_ = false;
};

}  // namespace alpaca
