// indi_zeb_wheel: a libzeb filter wheel as an INDI filter wheel ("ZEB
// Wheel").  A slot move blocks in the library until the wheel is there, so
// it runs on a thread of its own while INDI's timer watches for its end;
// nothing else touches the wheel meanwhile.
#pragma once

#include <future>
#include <string>

#include <libindi/indifilterwheel.h>

#include "indi/device_choice.h"

class ZebWheel : public INDI::FilterWheel {
public:
    ZebWheel();

    const char* getDefaultName() override { return "ZEB Wheel"; }
    bool initProperties() override;
    void ISGetProperties(const char* dev) override;
    bool ISNewText(const char* dev, const char* name, char* texts[], char* names[], int n) override;

protected:
    bool Connect() override;
    bool Disconnect() override;
    int QueryFilter() override;
    bool SelectFilter(int slot) override;
    void TimerHit() override;
    bool saveConfigItems(FILE* fp) override;

private:
    // Shows the alert; logs a failure once, until the wheel answers again.
    void device_failed(const char* doing, int error);

    zeb_indi::Library library_;
    zeb_handle wheel_ = -1;
    std::string name_;
    std::future<int> move_;  // the slot move on its way
    int target_ = 0;         // INDI's slot number (from 1)
    bool failing_ = false;

    zeb_indi::DeviceChoice device_choice_;
};
