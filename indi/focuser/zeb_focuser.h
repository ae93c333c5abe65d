// indi_zeb_focuser: a libzeb focuser as an INDI focuser ("ZEB Focuser").
// Moves are started without waiting (the library's asynchronous step) and
// watched from INDI's timer; homing blocks in the library, so it runs on a
// thread of its own, and nothing else touches the focuser meanwhile.
#pragma once

#include <future>

#include <libindi/indifocuser.h>

#include "indi/zeb_driver.h"

class ZebFocuser : public zeb_indi::Driver<INDI::Focuser> {
public:
    ZebFocuser();

    const char* getDefaultName() override { return "ZEB Focuser"; }
    bool initProperties() override;
    bool updateProperties() override;
    bool ISNewSwitch(const char* dev, const char* name, ISState* states, char* names[],
                     int n) override;

protected:
    bool Connect() override;
    bool Disconnect() override;
    IPState MoveAbsFocuser(uint32_t target) override;
    IPState MoveRelFocuser(FocusDirection direction, uint32_t ticks) override;
    bool SetFocuserMaxPosition(uint32_t ticks) override;
    void TimerHit() override;

private:
    enum class Motion { none, moving, homing };

    bool read_position();
    void poll_move();
    void poll_home();
    void poll_temperature();
    void device_failed(const char* doing, int error);
    void device_answered();

    zeb_handle focuser_ = -1;
    int32_t extent_ = 0;
    bool has_temperature_ = false;
    Motion motion_ = Motion::none;
    std::future<int> home_;

    INumber TemperatureN[1]{};
    INumberVectorProperty TemperatureNP{};
    ISwitch HomeS[1]{};
    ISwitchVectorProperty HomeSP{};
};
