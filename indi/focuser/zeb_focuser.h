// indi_zeb_focuser: a libzeb focuser as an INDI focuser ("ZEB Focuser").
// Moves are started without waiting (the library's asynchronous step) and
// watched from INDI's timer; homing blocks in the library, so it runs on a
// thread of its own, and nothing else touches the focuser meanwhile.
#pragma once

#include <future>
#include <string>

#include <libindi/indifocuser.h>

#include "indi/device_choice.h"

class ZebFocuser : public INDI::Focuser {
public:
    ZebFocuser();

    const char* getDefaultName() override { return "ZEB Focuser"; }
    bool initProperties() override;
    void ISGetProperties(const char* dev) override;
    bool updateProperties() override;
    bool ISNewText(const char* dev, const char* name, char* texts[], char* names[], int n) override;
    bool ISNewSwitch(const char* dev, const char* name, ISState* states, char* names[],
                     int n) override;

protected:
    bool Connect() override;
    bool Disconnect() override;
    IPState MoveAbsFocuser(uint32_t target) override;
    IPState MoveRelFocuser(FocusDirection direction, uint32_t ticks) override;
    bool SetFocuserMaxPosition(uint32_t ticks) override;
    void TimerHit() override;
    bool saveConfigItems(FILE* fp) override;

private:
    enum class Motion { none, moving, homing };

    bool read_position();
    void poll_move();
    void poll_home();
    void poll_temperature();
    void device_failed(const char* doing, int error);
    void device_answered();

    zeb_indi::Library library_;
    zeb_handle focuser_ = -1;
    std::string name_;
    int32_t extent_ = 0;
    bool has_temperature_ = false;
    Motion motion_ = Motion::none;
    std::future<int> home_;
    bool failing_ = false;

    zeb_indi::DeviceChoice device_choice_;
    INumber TemperatureN[1]{};
    INumberVectorProperty TemperatureNP{};
    ISwitch HomeS[1]{};
    ISwitchVectorProperty HomeSP{};
};
