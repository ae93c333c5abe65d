/*
 * Runs one camera as an INDI CCD through the library, from connection to a finished frame. Connect
 * opens the chosen camera, reads its identity, probes its largest binning and its readout modes,
 * and learns whether it has a cooler and a power reading; updateProperties then shapes the frame
 * from the camera's visible area. An exposure moves through phase_ (idle, waiting, exposing,
 * downloading), and each TimerHit advances it: it waits for the camera's lock, polls the exposure,
 * then downloads rows in slices. The lock is held from an exposure's settings to its download's
 * end, and the cooler is polled at most once a second whenever no exposure is waiting.
 */
#include "indi/ccd/zeb_ccd.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

#include <libindi/indilogger.h>
#include <libzeb_ext.h>

#include "tools/focus/frame_download.h"

namespace {

using Clock = std::chrono::steady_clock;

// Timer periods: quick while an exposure ends or a frame comes in.
constexpr int busy_period_ms = 50;
// Time spent downloading in one timer tick before the driver listens again.
constexpr auto download_slice = std::chrono::milliseconds(100);
// How close to the set point counts as there.
constexpr double temperature_threshold = 0.5;
// An exposure whose status has not changed for this long (beyond its
// length) has stalled.
constexpr auto stall_limit = std::chrono::seconds(60);

// Constructed when the program loads, so the constructor's lock-wait handler is registered before
// any client message reaches the driver.
std::unique_ptr<ZebCCD> driver(new ZebCCD());

// The same text goes to the log and to the IMAGETYP keyword; any type but the three named, the
// light frame included, reads as a light frame.
const char* frame_type_text(INDI::CCDChip::CCD_FRAME type)
{
    switch (type) {
    case INDI::CCDChip::DARK_FRAME:
        return "Dark Frame";
    case INDI::CCDChip::BIAS_FRAME:
        return "Bias Frame";
    case INDI::CCDChip::FLAT_FRAME:
        return "Flat Field";
    default:
        return "Light Frame";
    }
}

// A wait for the camera's lock, which another program holds: given up at
// once (after the library's interval), so that the driver keeps answering
// its clients; an exposure then waits, trying again at each timer tick.
int32_t ZEBAPI give_up_waiting(const char*, int32_t, int32_t state, void*)
{
    return state == ZEB_EXT_LOCK_WAITING ? 1 : 0;
}

// How long one try for the camera's lock lasts.
constexpr int32_t lock_try_ms = 250;

}  // namespace

ZebCCD::ZebCCD()
{
    setVersion(1, 0);
    // Registered once, so every ZEBLockDevice call (in StartExposure and at each tick while
    // waiting) gives up after one 250 ms try.
    ZEBSetLockWaitHandler(give_up_waiting, lock_try_ms, nullptr);
}

bool ZebCCD::initProperties()
{
    INDI::CCD::initProperties();

    // The camera chosen here is read only by Connect, through wanted(); DeviceChosen only warns
    // that a change waits for the next connection.
    device_choice_.fill(getDeviceName(), "Camera", CONNECTION_TAB);

    // Read-only, 0 to 100 %, and defined only for a camera whose power read succeeded at Connect.
    IUFillNumber(&CoolerPowerN[0], "CCD_COOLER_VALUE", "Power (%)", "%.1f", 0, 100, 0, 0);
    IUFillNumberVector(&CoolerPowerNP, CoolerPowerN, 1, getDeviceName(), "CCD_COOLER_POWER",
                       "Cooler power", MAIN_CONTROL_TAB, IP_RO, 60, IPS_IDLE);

    IUFillText(&InfoT[0], "MODEL", "Model", "");
    IUFillText(&InfoT[1], "SENSOR", "Sensor", "");
    IUFillText(&InfoT[2], "SERIAL", "Serial number", "");
    IUFillText(&InfoT[3], "FIRMWARE", "Firmware", "");
    IUFillTextVector(&InfoTP, InfoT, 4, getDeviceName(), "ZEB_CAMERA_INFO", "Camera", INFO_TAB,
                     IP_RO, 60, IPS_IDLE);

    // Our own wheel and focuser are the ones whose filter names and
    // position go in the header, unless the user names others.
    IUSaveText(&ActiveDeviceT[ACTIVE_FILTER], "ZEB Wheel");
    IUSaveText(&ActiveDeviceT[ACTIVE_FOCUSER], "ZEB Focuser");
    // Slot and names feed the FILTER keyword through ISSnoopDevice and settle_filter_slot; the
    // focuser's position and temperature go to the base class.
    IDSnoopDevice(ActiveDeviceT[ACTIVE_FILTER].text, "FILTER_SLOT");
    IDSnoopDevice(ActiveDeviceT[ACTIVE_FILTER].text, "FILTER_NAME");
    IDSnoopDevice(ActiveDeviceT[ACTIVE_FOCUSER].text, "ABS_FOCUS_POSITION");
    IDSnoopDevice(ActiveDeviceT[ACTIVE_FOCUSER].text, "FOCUS_TEMPERATURE");

    // The 1 ms step matches begin_exposure, which rounds to whole milliseconds; 36000 s is
    // 36,000,000 ms, within int32_t.
    PrimaryCCD.setMinMaxStep("CCD_EXPOSURE", "CCD_EXPOSURE_VALUE", 0, 36000, 0.001, false);
    addAuxControls();
    return true;
}

bool ZebCCD::updateProperties()
{
    if (isConnected()) {
        // Before the base class defines the frame and binning properties.
        int32_t x0, y0, x1, y1;
        double pw = 0, ph = 0;
        // The visible area gives both the frame size and its origin, which begin_exposure adds
        // back to each subframe: an area 10,20 to 1034,788 gives a 1024x768 frame with origin
        // 10,20.
        ZEBGetVisibleArea(camera_, &x0, &y0, &x1, &y1);
        ZEBGetPixelSize(camera_, &pw, &ph);
        origin_x_ = x0;
        origin_y_ = y0;
        SetCCDParams(x1 - x0, y1 - y0, 16, float(pw), float(ph));
        PrimaryCCD.setMinMaxStep("CCD_BINNING", "HOR_BIN", 1, max_bin_, 1, false);
        PrimaryCCD.setMinMaxStep("CCD_BINNING", "VER_BIN", 1, max_bin_, 1, false);
        // Two bytes per 16-bit pixel: 1024x768 needs 1,572,864 bytes.
        PrimaryCCD.setFrameBufferSize(PrimaryCCD.getXRes() * PrimaryCCD.getYRes() * 2);
    }
    // Runs between the two blocks, so the base class defines its frame and binning properties from
    // the sizes and limits just set.
    INDI::CCD::updateProperties();
    if (isConnected()) {
        defineProperty(&InfoTP);
        if (has_power_)
            defineProperty(&CoolerPowerNP);
        // A single mode is not offered as a choice; ModeSP is still deleted unconditionally on
        // disconnect.
        if (ModeS.size() > 1)
            defineProperty(&ModeSP);
        // Starts the timer; from then on TimerHit reschedules itself each tick.
        schedule();
    } else {
        deleteProperty(InfoTP.name);
        deleteProperty(CoolerPowerNP.name);
        deleteProperty(ModeSP.name);
    }
    return true;
}

void ZebCCD::DeviceChosen()
{
    if (isConnected())
        LOG_INFO("The camera chosen is used from the next connection on.");
}

bool ZebCCD::ISNewSwitch(const char* dev, const char* name, ISState* states, char* names[], int n)
{
    // Only this device's readout-mode switch is handled here; an empty ModeS means read_modes
    // found no mode to offer.
    if (dev && !std::strcmp(dev, getDeviceName()) && !ModeS.empty() &&
        !std::strcmp(name, ModeSP.name)) {
        // Kept so a refused mode can be switched back to what the client last saw.
        const int before = IUFindOnSwitchIndex(&ModeSP);
        IUUpdateSwitch(&ModeSP, states, names, n);
        const int wanted = IUFindOnSwitchIndex(&ModeSP);
        int32_t kept = -1;
        // A mode counts as taken only when the camera reads it back: if 2 is set without error but
        // 0 reads back, the switch returns to before and shows an alert.
        const int error = wanted < 0 ? ZEB_ERR_INVALID : ZEBSetCameraMode(camera_, wanted);
        if (error == ZEB_OK && ZEBGetCameraMode(camera_, &kept) == ZEB_OK && kept == wanted) {
            mode_ = wanted;
            ModeSP.s = IPS_OK;
            LOGF_INFO("Readout mode: %s", modes_[size_t(wanted)].c_str());
        } else {
            IUResetSwitch(&ModeSP);
            // When no switch was on before (-1), all stay off.
            if (before >= 0)
                ModeS[size_t(before)].s = ISS_ON;
            ModeSP.s = IPS_ALERT;
            LOGF_ERROR("The camera did not take the readout mode: %s",
                       error ? zeb_indi::error_text(error).c_str() : "it kept another");
        }
        IDSetSwitch(&ModeSP, nullptr);
        return true;
    }
    return INDI::CCD::ISNewSwitch(dev, name, states, names, n);
}

// INDI's base class takes the wheel's slot as it comes and, writing the
// header, reads the filter's name at slot - 1 of the names it heard: a
// slot outside 1 to the number of names would end the driver there.  So
// the base class sees a slot only while it names a filter and the wheel
// says it stands at it; otherwise none (-1), and the header has no FILTER.
bool ZebCCD::ISSnoopDevice(XMLEle* root)
{
    // The base class runs first so CurrentFilterSlot and FilterNames hold this message's values
    // before they are checked.
    const bool result = INDI::CCD::ISSnoopDevice(root);
    const char* property = findXMLAttValu(root, "name");
    if (property && !std::strcmp(property, "FILTER_SLOT") &&
        !std::strcmp(findXMLAttValu(root, "device"), ActiveDeviceT[ACTIVE_FILTER].text)) {
        // The raw slot is kept apart, since settle_filter_slot may overwrite CurrentFilterSlot
        // with -1.
        snooped_slot_ = CurrentFilterSlot;
        const char* state = findXMLAttValu(root, "state");
        if (state && *state)  // a message without one leaves it as it was
            slot_settled_ = !std::strcmp(state, "Ok") || !std::strcmp(state, "Idle");
    }
    // Runs for every snooped message, FILTER_NAME included, so a slot refused for lack of names
    // comes back once they arrive: slot 5 with 4 names gives -1, and with 5 names gives 5.
    settle_filter_slot();
    return result;
}

void ZebCCD::settle_filter_slot()
{
    const bool named = snooped_slot_ >= 1 && size_t(snooped_slot_) <= FilterNames.size();
    CurrentFilterSlot = slot_settled_ && named ? snooped_slot_ : -1;
}

bool ZebCCD::saveConfigItems(FILE* fp)
{
    Driver::saveConfigItems(fp);
    // The mode is saved only when the camera offered modes.
    if (!ModeS.empty())
        IUSaveConfigSwitch(fp, &ModeSP);
    return true;
}

bool ZebCCD::Connect()
{
    // On failure the handle and the previous state are left alone and o.problem says why.
    const zeb_indi::Opened o = zeb_indi::open_device(ZEB_TYPE_CAMERA, device_choice_.wanted());
    if (o.error) {
        LOGF_ERROR("No camera connected: %s.", o.problem.c_str());
        return false;
    }
    camera_ = o.handle;
    name_ = o.name;
    // Identity, binning limit and modes are read before updateProperties defines the properties
    // built from them.
    read_identity();
    max_bin_ = probe_max_bin();
    read_modes();

    double temperature = 0, power = 0;
    // A cooler is assumed only when the temperature can be read, and a power reading only when
    // there is a cooler.
    has_cooler_ = ZEBGetTemperature(camera_, &temperature) == ZEB_OK;
    has_power_ = has_cooler_ && ZEBGetCoolerPower(camera_, &power) == ZEB_OK;
    uint32_t capability = CCD_CAN_ABORT | CCD_CAN_BIN | CCD_CAN_SUBFRAME | CCD_HAS_SHUTTER;
    if (has_cooler_)
        capability |= CCD_HAS_COOLER;
    SetCCDCapability(capability);
    TemperatureN[0].value = temperature;
    // Per-connection state starts over: the set point stays unknown until SetTemperature succeeds,
    // so SET-TEMP and the cooler's OK state wait for it.
    set_point_known_ = false;
    failing_ = false;
    phase_ = Phase::idle;
    holding_ = false;
    // Due at once, so the first tick reads the temperature.
    next_cooler_poll_ = Clock::now();
    LOGF_INFO("Connected to %s: %s, sensor %s, serial number %s.", name_.c_str(), model_.c_str(),
              sensor_.empty() ? "unnamed" : sensor_.c_str(),
              serial_.empty() ? "none" : serial_.c_str());
    return true;
}

bool ZebCCD::Disconnect()
{
    if (camera_ >= 0) {
        // Only a started exposure is cancelled; a waiting one never reached the camera. The lock
        // is released before the handle is closed.
        if (phase_ == Phase::exposing || phase_ == Phase::downloading)
            ZEBCancelExposure(camera_);
        release_camera();
        ZEBClose(camera_);
    }
    // -1 marks no camera, so a second Disconnect does nothing.
    camera_ = -1;
    phase_ = Phase::idle;
    InExposure = false;
    return true;
}

void ZebCCD::read_identity()
{
    char text[256];
    // Each string is empty when the library does not give it; the log and the header treat empty
    // as absent.
    model_ = ZEBGetModel(camera_, text, sizeof text) == ZEB_OK ? text : "";
    serial_ = ZEBGetSerialString(camera_, text, sizeof text) == ZEB_OK ? text : "";
    sensor_ = ZEBGetSensorName(camera_, text, sizeof text) == ZEB_OK ? text : "";
    firmware_ = 0;
    ZEBGetFWRevision(camera_, &firmware_);
    char firmware[16];
    // Four hex digits, as 0x0102; 0x0000 when the revision cannot be read.
    std::snprintf(firmware, sizeof firmware, "0x%04x", unsigned(firmware_));
    IUSaveText(&InfoT[0], model_.c_str());
    IUSaveText(&InfoT[1], sensor_.c_str());
    IUSaveText(&InfoT[2], serial_.c_str());
    IUSaveText(&InfoT[3], firmware);
}

// The library tells no binning limit; the camera's driver refuses what the
// camera cannot do, so the largest accepted factor (up to 16) is the limit.
int ZebCCD::probe_max_bin()
{
    int best = 1;
    // Largest factor first, so the first factor both axes accept is the limit: a camera that
    // refuses 16 and 8 but takes 4 gives 4. One axis refusing moves on to the next factor.
    for (int bin : {16, 8, 4, 3, 2}) {
        if (ZEBSetHBin(camera_, bin) == ZEB_OK && ZEBSetVBin(camera_, bin) == ZEB_OK) {
            best = bin;
            break;
        }
    }
    // Binning is put back to 1x1 whatever was accepted; begin_exposure sets it again for each
    // exposure.
    ZEBSetHBin(camera_, 1);
    ZEBSetVBin(camera_, 1);
    return best;
}

void ZebCCD::read_modes()
{
    modes_.clear();
    char text[64];
    // Names are read until the library refuses an index, at most 16; an empty name becomes "Mode
    // n".
    for (int32_t m = 0; m < 16 && ZEBGetCameraModeString(camera_, m, text, sizeof text) == ZEB_OK;
         ++m)
        modes_.push_back(text[0] ? text : "Mode " + std::to_string(m));
    int32_t current = 0;
    // A mode that cannot be read or lies outside the list counts as mode 0.
    if (ZEBGetCameraMode(camera_, &current) != ZEB_OK || current < 0 ||
        size_t(current) >= modes_.size())
        current = 0;
    mode_ = current;
    // ModeSP points into ModeS's storage; both are rebuilt together here, so the pointer follows
    // any reallocation.
    ModeS.assign(modes_.size(), ISwitch{});
    for (size_t i = 0; i < modes_.size(); ++i)
        IUFillSwitch(&ModeS[i], ("MODE_" + std::to_string(i)).c_str(), modes_[i].c_str(),
                     int(i) == current ? ISS_ON : ISS_OFF);
    IUFillSwitchVector(&ModeSP, ModeS.data(), int(ModeS.size()), getDeviceName(), "READOUT_MODE",
                       "Readout mode", IMAGE_SETTINGS_TAB, IP_RW, ISR_1OFMANY, 60, IPS_IDLE);
}

int ZebCCD::SetTemperature(double temperature)
{
    const int error = ZEBSetTemperature(camera_, temperature);
    if (error) {
        LOGF_ERROR("The camera did not take the set point %.2f C: %s", temperature,
                   zeb_indi::error_text(error).c_str());
        return -1;
    }
    set_point_ = temperature;
    set_point_known_ = true;
    LOGF_INFO("Cooling to %.2f C.", temperature);
    // INDI's answer: 1 when already within 0.5 C, 0 (busy) otherwise, and poll_cooler later turns
    // busy into OK once the temperature gets there.
    return std::fabs(TemperatureN[0].value - temperature) <= temperature_threshold ? 1 : 0;
}

bool ZebCCD::UpdateCCDFrame(int x, int y, int w, int h)
{
    const int bx = PrimaryCCD.getBinX(), by = PrimaryCCD.getBinY();
    // The frame is in unbinned sensor pixels and must hold at least one binned pixel each way.
    if (x < 0 || y < 0 || w < bx || h < by || x + w > PrimaryCCD.getXRes() ||
        y + h > PrimaryCCD.getYRes()) {
        LOGF_ERROR("The frame %d,%d %dx%d is not within the sensor's %dx%d pixels.", x, y, w, h,
                   PrimaryCCD.getXRes(), PrimaryCCD.getYRes());
        return false;
    }
    PrimaryCCD.setFrame(x, y, w, h);
    // Binned size rounds down: width 1001 at bin 2 gives 500 columns.
    PrimaryCCD.setFrameBufferSize((w / bx) * (h / by) * 2);
    return true;
}

bool ZebCCD::UpdateCCDBin(int hor, int ver)
{
    if (hor < 1 || ver < 1 || hor > max_bin_ || ver > max_bin_) {
        LOGF_ERROR("Binning %dx%d is beyond the camera's 1 to %d.", hor, ver, max_bin_);
        return false;
    }
    PrimaryCCD.setBin(hor, ver);
    // The current subframe is checked again because the buffer size depends on the new binning.
    return UpdateCCDFrame(PrimaryCCD.getSubX(), PrimaryCCD.getSubY(), PrimaryCCD.getSubW(),
                          PrimaryCCD.getSubH());
}

bool ZebCCD::StartExposure(float duration)
{
    // reopen does nothing unless the phase is idle.
    if (failing_)
        reopen();
    // The camera is the exposure's from its settings to its download.
    const int error = ZEBLockDevice(camera_);
    // The exposure is reported as started and waits; each 50 ms tick tries the lock again through
    // take_camera_when_free.
    if (error == ZEB_EXT_ERR_BUSY) {
        phase_ = Phase::waiting;
        waiting_duration_ = duration;
        InExposure = true;
        PrimaryCCD.setExposureLeft(duration);
        LOGF_INFO("%s is in use by another program: the exposure waits for it.", name_.c_str());
        schedule();
        return true;
    }
    if (error) {
        LOGF_ERROR("The exposure did not start: could not take the camera's lock: %s",
                   zeb_indi::error_text(error).c_str());
        return false;
    }
    holding_ = true;
    return begin_exposure(duration);
}

// Once the other program has let go, the exposure that waited begins.
void ZebCCD::take_camera_when_free()
{
    const int error = ZEBLockDevice(camera_);
    // Still busy: the exposure keeps waiting for the next tick.
    if (error == ZEB_EXT_ERR_BUSY)
        return;
    // Waiting ends before begin_exposure, which sets exposing when it succeeds.
    phase_ = Phase::idle;
    InExposure = false;
    if (error) {
        LOGF_ERROR("The exposure did not start: could not take the camera's lock: %s",
                   zeb_indi::error_text(error).c_str());
        PrimaryCCD.setExposureFailed();
        return;
    }
    holding_ = true;
    LOGF_INFO("%s is free: the exposure begins.", name_.c_str());
    if (!begin_exposure(waiting_duration_))
        PrimaryCCD.setExposureFailed();
}

// The camera that failed, opened again under the name it was connected
// under; when that works, the driver goes on with the new handle and sets
// the camera up as it was (its readout mode, its cooler's set point).
void ZebCCD::reopen()
{
    // Only while idle, so an exposure in progress keeps its handle.
    if (phase_ != Phase::idle)
        return;
    const zeb_indi::Opened o = zeb_indi::open_device(ZEB_TYPE_CAMERA, name_);
    // When the camera does not open, the old handle stays and a later call tries again.
    if (o.error)
        return;
    // The lock is released on the old handle before it is closed.
    release_camera();
    ZEBClose(camera_);
    camera_ = o.handle;
    // Only a mode other than 0 is set again, and the set point only when one was accepted.
    if (mode_ > 0)
        ZEBSetCameraMode(camera_, mode_);
    if (set_point_known_)
        ZEBSetTemperature(camera_, set_point_);
    LOGF_INFO("%s was opened again.", name_.c_str());
}

void ZebCCD::release_camera()
{
    if (holding_)
        ZEBUnlockDevice(camera_);
    holding_ = false;
}

bool ZebCCD::begin_exposure(float duration)
{
    const INDI::CCDChip::CCD_FRAME type = PrimaryCCD.getFrameType();
    const bool bias = type == INDI::CCDChip::BIAS_FRAME;
    const bool closed = bias || type == INDI::CCDChip::DARK_FRAME;
    const int bx = PrimaryCCD.getBinX(), by = PrimaryCCD.getBinY();
    // Binned columns and rows: a 1000x800 subframe at 2x2 gives 500x400. The subframe's offset is
    // added to the visible area's origin.
    columns_ = PrimaryCCD.getSubW() / bx;
    rows_ = PrimaryCCD.getSubH() / by;
    const int32_t ul_x = origin_x_ + PrimaryCCD.getSubX(), ul_y = origin_y_ + PrimaryCCD.getSubY();
    // Rounded to whole milliseconds: 1.0005 s gives 1001 ms; a bias frame is always 0.
    const int32_t milliseconds = bias ? 0 : int32_t(std::lround(double(duration) * 1000));

    // Each runs only when the ones before succeeded.
    int error = ZEB_OK;
    const char* doing = "";
    // Each step runs only while no step has failed, and records what it was doing for the message.
    auto step = [&](const char* what, auto call) {
        if (error == ZEB_OK) {
            doing = what;
            error = call();
        }
    };
    step("take control of the shutter",
         [&] { return ZEBControlShutter(camera_, ZEB_SHUTTER_CLOSE); });
    step("set the frame type", [&] {
        // Dark and bias frames both use the dark frame type.
        return ZEBSetFrameType(camera_, closed ? ZEB_FRAME_TYPE_DARK : ZEB_FRAME_TYPE_NORMAL);
    });
    step("set the binning", [&] { return ZEBSetHBin(camera_, bx); });
    step("set the binning", [&] { return ZEBSetVBin(camera_, by); });
    step("set the image area",
         [&] { return ZEBSetImageArea(camera_, ul_x, ul_y, ul_x + columns_, ul_y + rows_); });
    step("set the exposure time", [&] { return ZEBSetExposureTime(camera_, milliseconds); });
    step("start the exposure", [&] { return ZEBExposeFrame(camera_); });
    if (error) {
        // Any failed step releases the lock; only I/O and no-device errors go to log_failure.
        release_camera();
        LOGF_ERROR("The exposure did not start: could not %s: %s", doing,
                   zeb_indi::error_text(error).c_str());
        if (error == ZEB_ERR_IO || error == ZEB_ERR_NO_DEVICE)
            log_failure(doing, error);
        return false;
    }
    log_answer();
    // Sized from the binned frame just set, which download_rows fills.
    PrimaryCCD.setFrameBufferSize(columns_ * rows_ * 2);
    PrimaryCCD.setExposureDuration(bias ? 0 : duration);
    PrimaryCCD.setExposureLeft(bias ? 0 : duration);
    InExposure = true;
    phase_ = Phase::exposing;
    next_row_ = 0;
    // -1 makes the first poll count as a change, so the stall clock starts from the first reading.
    last_remaining_ = -1;
    last_status_ = ZEB_CAMERA_STATUS_UNKNOWN;
    last_change_ = Clock::now();
    LOGF_INFO("Exposing %s: %.3f s, %dx%d pixels binned %dx%d.", frame_type_text(type),
              bias ? 0.0 : double(duration), columns_, rows_, bx, by);
    schedule();
    return true;
}

bool ZebCCD::AbortExposure()
{
    // Nothing to abort; a waiting exposure never reached the camera and holds no lock.
    if (phase_ == Phase::idle)
        return true;
    const bool started = phase_ != Phase::waiting;
    phase_ = Phase::idle;
    InExposure = false;
    if (!started) {
        LOG_INFO("Exposure aborted.");
        return true;
    }
    const int error = ZEBCancelExposure(camera_);
    release_camera();
    if (error) {
        LOGF_ERROR("The camera did not take the abort: %s", zeb_indi::error_text(error).c_str());
        return false;
    }
    LOG_INFO("Exposure aborted.");
    return true;
}

void ZebCCD::TimerHit()
{
    if (!isConnected())
        return;
    // The phases are checked in turn, so a phase entered by one call runs in the same tick: a lock
    // taken goes straight to a first exposure poll, and a finished exposure starts downloading at
    // once.
    if (phase_ == Phase::waiting)
        take_camera_when_free();
    if (phase_ == Phase::exposing)
        poll_exposure();
    if (phase_ == Phase::downloading)
        download_rows();
    // (While another program has the camera, its temperature waits too.)
    if (has_cooler_ && phase_ != Phase::waiting && Clock::now() >= next_cooler_poll_)
        poll_cooler();
    schedule();
}

void ZebCCD::schedule()
{
    // 50 ms while an exposure waits, runs or downloads; otherwise the user's polling period.
    SetTimer(phase_ == Phase::idle ? getCurrentPollingPeriod() : busy_period_ms);
}

void ZebCCD::poll_exposure()
{
    int32_t remaining = 0;
    uint32_t status = ZEB_CAMERA_STATUS_UNKNOWN;
    int error = ZEBGetExposureStatus(camera_, &remaining);
    if (error)
        return fail_exposure("read the exposure status", error);
    if ((error = ZEBGetDeviceStatus(camera_, &status)))
        return fail_exposure("read the camera's status", error);
    // The library's remaining time is in milliseconds; a negative value shows as 0.
    PrimaryCCD.setExposureLeft(std::max(0, remaining) / 1000.0);
    const bool reports = status != ZEB_CAMERA_STATUS_UNKNOWN;
    const uint32_t state = status & ZEB_CAMERA_STATUS_MASK;
    // Done when no time remains and the camera either reports no status, says its data is ready,
    // or is idle.
    if (remaining <= 0 &&
        (!reports || (status & ZEB_CAMERA_DATA_READY) || state == ZEB_CAMERA_STATUS_IDLE)) {
        phase_ = Phase::downloading;
        LOG_DEBUG("Exposure done, downloading.");
        return;
    }
    // The stall clock restarts at any change, so a long exposure whose remaining time keeps
    // falling never stalls; only 60 s with neither value changing fails.
    if (remaining != last_remaining_ || status != last_status_) {
        last_remaining_ = remaining;
        last_status_ = status;
        last_change_ = Clock::now();
    } else if (Clock::now() - last_change_ > stall_limit) {
        return fail_exposure("finish the exposure (no change for a minute)", ZEB_ERR_IO);
    }
}

void ZebCCD::download_rows()
{
    auto* pixels = reinterpret_cast<uint16_t*>(PrimaryCCD.getFrameBuffer());
    // At most about 100 ms per tick; a row begun before the deadline finishes, and next_row_
    // carries the place to the next tick.
    const auto until = Clock::now() + download_slice;
    while (next_row_ < rows_ && Clock::now() < until) {
        // Row n starts at n times columns_ pixels, within the buffer sized columns_ x rows_ x 2
        // bytes.
        uint16_t* row = pixels + size_t(next_row_) * size_t(columns_);
        int error = ZEBGrabRow(camera_, row, columns_);
        // A row whose data did not arrive is no image: the camera failed.
        if (!error && !focus::row_arrived(row, columns_))
            error = ZEB_ERR_IO;
        if (error)
            return fail_exposure(
                ("download row " + std::to_string(next_row_ + 1) + " of " + std::to_string(rows_))
                    .c_str(),
                error);
        ++next_row_;
    }
    // Rows left: the phase stays downloading and the next 50 ms tick goes on.
    if (next_row_ < rows_)
        return;
    // The driver is idle and the lock released before the base class sends the frame.
    phase_ = Phase::idle;
    InExposure = false;
    release_camera();
    log_answer();
    LOG_INFO("Download complete.");
    ExposureComplete(&PrimaryCCD);
}

void ZebCCD::fail_exposure(const char* doing, int error)
{
    phase_ = Phase::idle;
    InExposure = false;
    // The camera is told to cancel and the lock released, whatever the failure.
    ZEBCancelExposure(camera_);
    release_camera();
    PrimaryCCD.setExposureFailed();
    log_failure(doing, error);
}

void ZebCCD::poll_cooler()
{
    // Set first, so every return path below waits a full second before the next read.
    next_cooler_poll_ = Clock::now() + std::chrono::seconds(1);
    double temperature = 0;
    int error = ZEBGetTemperature(camera_, &temperature);
    // Busy is no failure: the temperature state is left as it was.
    if (error == ZEB_EXT_ERR_BUSY)
        return;  // another program has the camera: asked again at the next poll
    if (error) {
        TemperatureNP.s = IPS_ALERT;
        IDSetNumber(&TemperatureNP, nullptr);
        // Failing again: the camera may have been unplugged and plugged in
        // again, which leaves the handle dead; opened anew, it answers.
        if (failing_)
            reopen();
        return log_failure("read the temperature", error);
    }
    log_answer();
    TemperatureN[0].value = temperature;
    // OK again after an alert once a read succeeds, or when a busy cool-down comes within 0.5 C of
    // the set point.
    if (TemperatureNP.s == IPS_ALERT ||
        (TemperatureNP.s == IPS_BUSY && set_point_known_ &&
         std::fabs(temperature - set_point_) <= temperature_threshold))
        TemperatureNP.s = IPS_OK;
    IDSetNumber(&TemperatureNP, nullptr);
    if (has_power_) {
        // A busy power read leaves the last value shown.
        if ((error = ZEBGetCoolerPower(camera_, &cooler_power_)) == ZEB_EXT_ERR_BUSY)
            return;
        if (error) {
            CoolerPowerNP.s = IPS_ALERT;
            IDSetNumber(&CoolerPowerNP, nullptr);
            return log_failure("read the cooler's power", error);
        }
        CoolerPowerN[0].value = cooler_power_;
        CoolerPowerNP.s = IPS_OK;
        IDSetNumber(&CoolerPowerNP, nullptr);
    }
}

void ZebCCD::addFITSKeywords(INDI::CCDChip* chip)
{
    // Settled again just before the base class writes FILTER, since names may have changed since
    // the last slot message.
    settle_filter_slot();
    INDI::CCD::addFITSKeywords(chip);
    fitsfile* f = *chip->fitsFilePointer();
    if (!f)
        return;
    int status = 0;
    // Empty values are left out. cfitsio routines do nothing once status is nonzero, so after one
    // failure the rest are skipped and the warning names the first error.
    auto text = [&](const char* key, const std::string& value, const char* comment) {
        if (!value.empty())
            fits_update_key_str(f, key, value.c_str(), comment, &status);
    };
    text("IMAGETYP", frame_type_text(chip->getFrameType()), "Type of image");
    text("CAMMODEL", model_, "Camera model");
    text("SENSOR", sensor_, "Sensor");
    text("SERIALNO", serial_, "Camera serial number");
    text("FIRMWARE", InfoT[3].text, "Camera firmware revision");
    if (size_t(mode_) < modes_.size())
        text("READMODE", modes_[size_t(mode_)], "Readout mode");
    // In binned pixels: subframe x 100 at bin 2 gives 50.
    fits_update_key_lng(f, "XORGSUBF", chip->getSubX() / chip->getBinX(),
                        "Subframe origin, binned pixels", &status);
    fits_update_key_lng(f, "YORGSUBF", chip->getSubY() / chip->getBinY(),
                        "Subframe origin, binned pixels", &status);
    if (has_cooler_ && set_point_known_)
        fits_update_key_dbl(f, "SET-TEMP", set_point_, 3, "Cooler set point (C)", &status);
    if (has_power_)
        fits_update_key_dbl(f, "COOLPOWR", cooler_power_, 3, "Cooler power (%)", &status);
    if (status) {
        char message[FLEN_STATUS];
        fits_get_errstatus(status, message);
        LOGF_WARN("Some FITS keywords were not written: %s", message);
    }
}
