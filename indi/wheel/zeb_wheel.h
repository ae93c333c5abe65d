// indi_zeb_wheel: a libzeb filter wheel as an INDI filter wheel ("ZEB
// Wheel").  A slot move blocks in the library until the wheel is there, so
// it runs on a thread of its own while INDI's timer watches for its end;
// nothing else touches the wheel meanwhile.
#pragma once

#include <future>

#include <libindi/indifilterwheel.h>

#include "indi/zeb_driver.h"

class ZebWheel : public zeb_indi::Driver<INDI::FilterWheel> {
public:
    ZebWheel();

    const char* getDefaultName() override { return "ZEB Wheel"; }
    bool initProperties() override;

protected:
    bool Connect() override;
    bool Disconnect() override;
    int QueryFilter() override;
    bool SelectFilter(int slot) override;
    void TimerHit() override;

private:
    // Shows the alert; logs a failure once, until the wheel answers again.
    void device_failed(const char* doing, int error);

    zeb_handle wheel_ = -1;
    std::future<int> move_;    // the slot move on its way
    int target_ = 0;           // INDI's slot number (from 1)
    bool slot_known_ = false;  // the wheel knows where it stands (CurrentFilter)
};
