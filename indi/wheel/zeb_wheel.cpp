#include "indi/wheel/zeb_wheel.h"

#include <chrono>
#include <cstring>
#include <memory>

#include <libindi/indilogger.h>

namespace {

constexpr int busy_period_ms = 100;

std::unique_ptr<ZebWheel> driver(new ZebWheel());

}  // namespace

ZebWheel::ZebWheel()
{
    setVersion(1, 0);
    setFilterConnection(CONNECTION_NONE);
}

bool ZebWheel::initProperties()
{
    INDI::FilterWheel::initProperties();
    device_choice_.fill(getDeviceName(), "Wheel", CONNECTION_TAB);
    addAuxControls();
    return true;
}

bool ZebWheel::Connect()
{
    const zeb_indi::Opened o = zeb_indi::open_device(ZEB_TYPE_FILTERWHEEL, device_choice_.wanted());
    if (o.error) {
        LOGF_ERROR("No filter wheel connected: %s.", o.problem.c_str());
        return false;
    }
    int32_t slots = 0;
    if (int error = ZEBGetFilterCount(o.handle, &slots); error || slots < 1) {
        LOGF_ERROR("%s does not tell its slots: %s", o.name.c_str(),
                   zeb_indi::error_text(error ? error : ZEB_ERR_IO).c_str());
        ZEBClose(o.handle);
        return false;
    }
    wheel_ = o.handle;
    name_ = o.name;
    char model[64] = "";
    ZEBGetModel(wheel_, model, sizeof model);
    FilterSlotN[0].min = 1;
    FilterSlotN[0].max = slots;
    slot_known_ = false;
    QueryFilter();
    if (CurrentFilter < 1 || CurrentFilter > slots)
        CurrentFilter = 1;
    FilterSlotN[0].value = CurrentFilter;
    FilterSlotNP.s = slot_known_ ? IPS_OK : IPS_ALERT;
    LOGF_INFO("Connected to %s: %s, %d slots.", name_.c_str(), model, int(slots));
    if (!slot_known_)
        LOGF_INFO(
            "%s does not know its slot until it has found its home, which it does "
            "before its first move; until then the slot shows %d in the alert state.",
            name_.c_str(), CurrentFilter);
    SetTimer(getCurrentPollingPeriod());
    return true;
}

bool ZebWheel::Disconnect()
{
    if (move_.valid())
        move_.wait();  // the wheel cannot be stopped; let it arrive before closing
    if (wheel_ >= 0)
        ZEBClose(wheel_);
    wheel_ = -1;
    return true;
}

// INDI counts slots from 1, the library from 0.  A wheel that does not know
// where it stands (before it has found its index) reports below 0; INDI
// takes only 1 to the slot count, so the slot shown stays the last one
// known, and the property's state tells that it is not certain.
int ZebWheel::QueryFilter()
{
    int32_t position = -1;
    if (int error = ZEBGetFilterPos(wheel_, &position)) {
        device_failed("read the slot", error);
        slot_known_ = false;
        return CurrentFilter;
    }
    slot_known_ = position >= 0 && position < FilterSlotN[0].max;
    if (slot_known_)
        CurrentFilter = position + 1;
    return CurrentFilter;
}

void ZebWheel::device_failed(const char* doing, int error)
{
    FilterSlotNP.s = IPS_ALERT;
    IDSetNumber(&FilterSlotNP, nullptr);
    log_failure(doing, error);
}

bool ZebWheel::SelectFilter(int slot)
{
    if (move_.valid()) {
        LOG_ERROR("The wheel is still moving.");
        return false;
    }
    target_ = slot;
    const zeb_handle wheel = wheel_;
    failing_ = false;
    move_ =
        std::async(std::launch::async, [wheel, slot] { return ZEBSetFilterPos(wheel, slot - 1); });
    SetTimer(busy_period_ms);
    return true;
}

void ZebWheel::TimerHit()
{
    if (!isConnected())
        return;
    if (move_.valid()) {
        if (move_.wait_for(std::chrono::seconds(0)) != std::future_status::ready) {
            SetTimer(busy_period_ms);
            return;
        }
        const int error = move_.get();
        if (error) {
            slot_known_ = false;
            device_failed(("reach slot " + std::to_string(target_)).c_str(), error);
        } else {
            failing_ = false;
            SelectFilterDone(QueryFilter());
            if (!slot_known_) {
                FilterSlotNP.s = IPS_ALERT;
                IDSetNumber(&FilterSlotNP, nullptr);
            }
        }
    } else {
        // Idle: ask the wheel how it is, so that one that stopped answering
        // shows as soon as it does.
        uint32_t status = 0;
        if (int error = ZEBGetDeviceStatus(wheel_, &status)) {
            device_failed("read its status", error);
        } else if (failing_) {
            FilterSlotNP.s = slot_known_ ? IPS_OK : IPS_ALERT;
            IDSetNumber(&FilterSlotNP, nullptr);
            log_answer();
        }
    }
    SetTimer(getCurrentPollingPeriod());
}
