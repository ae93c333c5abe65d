/*
 * Serves a libzeb focuser as an INDI focuser, opened by open_device, with its extent and position
 * read once at connection. A move starts with an asynchronous step call, and homing runs on a
 * std::async thread. motion_ records which of the two is under way, and TimerHit polls the
 * matching routine every 100 ms until motion_ is none. It then goes back to the polling period,
 * reading position and temperature. device_failed and device_answered move the absolute-position
 * state to alert and back to OK.
 */
#include "indi/focuser/zeb_focuser.h"

#include <chrono>
#include <cstring>
#include <memory>

#include <libindi/indilogger.h>

namespace {

constexpr int busy_period_ms = 100;

// A static object, built when the program starts and destroyed at its exit, so the driver lives as
// long as the process.
std::unique_ptr<ZebFocuser> driver(new ZebFocuser());

}  // namespace

ZebFocuser::ZebFocuser()
{
    setVersion(1, 0);
    // Connect opens the device itself through open_device, so no INDI serial or network connection
    // is offered.
    setSupportedConnections(CONNECTION_NONE);
    // The library moves by steps from where the focuser stands; it has no
    // call that stops a move.
    FI::SetCapability(FOCUSER_CAN_ABS_MOVE | FOCUSER_CAN_REL_MOVE);
}

bool ZebFocuser::initProperties()
{
    INDI::Focuser::initProperties();
    device_choice_.fill(getDeviceName(), "Focuser", CONNECTION_TAB);
    IUFillNumber(&TemperatureN[0], "TEMPERATURE", "Celsius", "%.2f", -100, 100, 0, 0);
    IUFillNumberVector(&TemperatureNP, TemperatureN, 1, getDeviceName(), "FOCUS_TEMPERATURE",
                       "Temperature", MAIN_CONTROL_TAB, IP_RO, 60, IPS_IDLE);
    IUFillSwitch(&HomeS[0], "GO", "Home", ISS_OFF);
    IUFillSwitchVector(&HomeSP, HomeS, 1, getDeviceName(), "FOCUS_HOME", "Home", MAIN_CONTROL_TAB,
                       IP_RW, ISR_ATMOST1, 60, IPS_IDLE);
    addAuxControls();
    return true;
}

bool ZebFocuser::updateProperties()
{
    INDI::Focuser::updateProperties();
    if (isConnected()) {
        defineProperty(&HomeSP);
        if (has_temperature_)
            defineProperty(&TemperatureNP);
        // Polling starts only once connected; TimerHit also returns at once while disconnected.
        SetTimer(getCurrentPollingPeriod());
    } else {
        deleteProperty(HomeSP.name);
        deleteProperty(TemperatureNP.name);
    }
    return true;
}

bool ZebFocuser::ISNewSwitch(const char* dev, const char* name, ISState* states, char* names[],
                             int n)
{
    if (dev && !std::strcmp(dev, getDeviceName()) && !std::strcmp(name, HomeSP.name)) {
        // The switch is reset first so it shows off when the request is refused; on acceptance GO
        // is turned back on below.
        IUResetSwitch(&HomeSP);
        if (motion_ != Motion::none) {
            HomeSP.s = IPS_ALERT;
            LOG_ERROR("The focuser is moving; home it when it stands.");
        } else {
            // The thread gets a copy of the handle rather than the member, and Disconnect waits
            // for the future before closing that handle.
            const zeb_handle focuser = focuser_;
            home_ = std::async(std::launch::async, [focuser] { return ZEBHomeFocuser(focuser); });
            motion_ = Motion::homing;
            HomeS[0].s = ISS_ON;
            HomeSP.s = IPS_BUSY;
            FocusAbsPosNP.s = IPS_BUSY;
            IDSetNumber(&FocusAbsPosNP, nullptr);
            LOG_INFO("Homing.");
            SetTimer(busy_period_ms);
        }
        IDSetSwitch(&HomeSP, nullptr);
        return true;
    }
    return INDI::Focuser::ISNewSwitch(dev, name, states, names, n);
}

bool ZebFocuser::Connect()
{
    const zeb_indi::Opened o = zeb_indi::open_device(ZEB_TYPE_FOCUSER, device_choice_.wanted());
    if (o.error) {
        LOGF_ERROR("No focuser connected: %s.", o.problem.c_str());
        return false;
    }
    focuser_ = o.handle;
    name_ = o.name;
    extent_ = 0;
    // An extent of zero or less counts as a failure, reported as ZEB_ERR_IO when the call itself
    // succeeded.
    if (int error = ZEBGetFocuserExtent(focuser_, &extent_); error || extent_ <= 0) {
        LOGF_ERROR("%s does not tell its extent: %s", name_.c_str(),
                   zeb_indi::error_text(error ? error : ZEB_ERR_IO).c_str());
        ZEBClose(focuser_);
        focuser_ = -1;
        return false;
    }
    // Each failed step closes the handle and resets it to -1, so a failed Connect leaves nothing
    // open.
    if (!read_position()) {
        ZEBClose(focuser_);
        focuser_ = -1;
        return false;
    }
    double degrees = 0;
    // Whether the first read succeeds decides, for the whole connection, whether updateProperties
    // defines the temperature property.
    has_temperature_ = ZEBReadTemperature(focuser_, 0, &degrees) == ZEB_OK;
    TemperatureN[0].value = degrees;
    // The extent is the device's; INDI's maximum shows it and stays there.
    FocusMaxPosN[0].value = FocusMaxPosN[0].max = FocusMaxPosN[0].min = extent_;
    FocusMaxPosNP.p = IP_RO;
    FocusAbsPosN[0].min = 0;
    FocusAbsPosN[0].max = extent_;
    // A step is a hundredth of the travel: an extent of 5000 gives 50.
    FocusAbsPosN[0].step = extent_ / 100.0;
    FocusRelPosN[0].min = 0;
    FocusRelPosN[0].max = extent_;
    FocusRelPosN[0].step = extent_ / 100.0;
    motion_ = Motion::none;
    failing_ = false;
    char model[64] = "";
    ZEBGetModel(focuser_, model, sizeof model);
    LOGF_INFO("Connected to %s: %s, %d steps, at %d.", name_.c_str(), model, int(extent_),
              int(FocusAbsPosN[0].value));
    return true;
}

bool ZebFocuser::Disconnect()
{
    if (home_.valid())
        home_.wait();  // homing cannot be stopped; let it end before closing
    if (focuser_ >= 0)
        ZEBClose(focuser_);
    focuser_ = -1;
    motion_ = Motion::none;
    return true;
}

bool ZebFocuser::SetFocuserMaxPosition(uint32_t ticks)
{
    // Only the value the read-only property already holds is accepted.
    if (int32_t(ticks) == extent_)
        return true;
    LOGF_ERROR("The focuser's travel is its own: %d steps.", int(extent_));
    return false;
}

bool ZebFocuser::read_position()
{
    int32_t position = 0;
    if (int error = ZEBGetStepperPosition(focuser_, &position)) {
        device_failed("read its position", error);
        return false;
    }
    FocusAbsPosN[0].value = position;
    return true;
}

IPState ZebFocuser::MoveAbsFocuser(uint32_t target)
{
    if (motion_ != Motion::none) {
        LOG_ERROR("The focuser is still moving.");
        return IPS_ALERT;
    }
    if (target > uint32_t(extent_)) {
        LOGF_ERROR("%u is beyond the focuser's travel (0 to %d).", target, int(extent_));
        return IPS_ALERT;
    }
    // The position is read again so the steps count from where the focuser stands: target 1200
    // from 1000 gives +200.
    if (!read_position())
        return IPS_ALERT;
    const int32_t steps = int32_t(target) - int32_t(FocusAbsPosN[0].value);
    // No move is started and no fast timer is set, so motion_ stays none.
    if (steps == 0)
        return IPS_OK;
    if (int error = ZEBStepMotorAsync(focuser_, steps)) {
        device_failed("start the move", error);
        return IPS_ALERT;
    }
    // A move that starts counts as an answer and clears an alert left by an earlier failure.
    device_answered();
    motion_ = Motion::moving;
    SetTimer(busy_period_ms);
    return IPS_BUSY;
}

IPState ZebFocuser::MoveRelFocuser(FocusDirection direction, uint32_t ticks)
{
    const int64_t from = int64_t(FocusAbsPosN[0].value);
    // 64-bit arithmetic keeps large tick counts from wrapping: from 100, inward 300 gives -200,
    // clamped to 0; outward past the extent is clamped to the extent.
    int64_t to = direction == FOCUS_INWARD ? from - int64_t(ticks) : from + int64_t(ticks);
    to = std::max<int64_t>(0, std::min<int64_t>(to, extent_));
    const IPState state = MoveAbsFocuser(uint32_t(to));
    // Busy here lets poll_move turn the relative property to OK when the move ends.
    FocusRelPosNP.s = state;
    return state;
}

void ZebFocuser::TimerHit()
{
    if (!isConnected())
        return;
    if (motion_ == Motion::moving)
        poll_move();
    else if (motion_ == Motion::homing)
        poll_home();
    else
        poll_temperature();
    SetTimer(motion_ == Motion::none ? getCurrentPollingPeriod() : busy_period_ms);
}

void ZebFocuser::poll_move()
{
    int32_t remaining = 0;
    // On any failure the move is abandoned: motion_ back to none ends fast polling, and both
    // position properties show alert.
    if (int error = ZEBGetStepsRemaining(focuser_, &remaining)) {
        motion_ = Motion::none;
        FocusRelPosNP.s = IPS_ALERT;
        IDSetNumber(&FocusRelPosNP, nullptr);
        return device_failed("read the steps remaining", error);
    }
    if (!read_position()) {
        motion_ = Motion::none;
        FocusRelPosNP.s = IPS_ALERT;
        IDSetNumber(&FocusRelPosNP, nullptr);
        return;
    }
    if (remaining == 0) {
        motion_ = Motion::none;
        FocusAbsPosNP.s = IPS_OK;
        // Only a relative move left this busy, so an absolute move does not touch it.
        if (FocusRelPosNP.s == IPS_BUSY) {
            FocusRelPosNP.s = IPS_OK;
            IDSetNumber(&FocusRelPosNP, nullptr);
        }
    }
    IDSetNumber(&FocusAbsPosNP, nullptr);
}

void ZebFocuser::poll_home()
{
    // The zero wait keeps the timer from blocking. get() runs only when the result is ready and
    // leaves the future invalid, so Disconnect has nothing to wait for afterwards.
    if (home_.wait_for(std::chrono::seconds(0)) != std::future_status::ready)
        return;
    motion_ = Motion::none;
    const int error = home_.get();
    IUResetSwitch(&HomeSP);
    if (error) {
        HomeSP.s = IPS_ALERT;
        IDSetSwitch(&HomeSP, nullptr);
        return device_failed("home", error);
    }
    HomeSP.s = IPS_OK;
    IDSetSwitch(&HomeSP, nullptr);
    if (read_position()) {
        FocusAbsPosNP.s = IPS_OK;
        IDSetNumber(&FocusAbsPosNP, nullptr);
        LOGF_INFO("Home, at %d.", int(FocusAbsPosN[0].value));
    }
}

void ZebFocuser::poll_temperature()
{
    // Asking for the position tells whether the focuser still answers.
    if (!read_position())
        return;
    // A failed position read has already alerted the position and skips the temperature.
    device_answered();
    if (!has_temperature_)
        return;
    double degrees = 0;
    if (int error = ZEBReadTemperature(focuser_, 0, &degrees)) {
        TemperatureNP.s = IPS_ALERT;
        IDSetNumber(&TemperatureNP, nullptr);
        return device_failed("read the temperature", error);
    }
    TemperatureN[0].value = degrees;
    TemperatureNP.s = IPS_OK;
    IDSetNumber(&TemperatureNP, nullptr);
}

void ZebFocuser::device_failed(const char* doing, int error)
{
    FocusAbsPosNP.s = IPS_ALERT;
    IDSetNumber(&FocusAbsPosNP, nullptr);
    log_failure(doing, error);
}

void ZebFocuser::device_answered()
{
    // Without an earlier failure, nothing is sent, so idle polls do not publish the position each
    // time.
    if (!failing_)
        return;
    FocusAbsPosNP.s = IPS_OK;
    IDSetNumber(&FocusAbsPosNP, nullptr);
    log_answer();
}
