// The camera's housekeeping: the cooler, the readable array, and the four
// output lines of its I/O port pulsed for guiding.
#include <cstdint>

#include "plugin/ccd_plug.h"
#include "plugin/guard.h"
#include "plugin/plugin_system.h"
#include "plugin/trace.h"

namespace {

// What stands for a temperature the camera did not supply: the largest
// single-precision value.
constexpr double kNoTemperature = 3.4028234663852886e38;
// The camera's answer for a sensor it cannot read.
constexpr double kUnreadTemperature = 255.0;
// Cooler power for "not supplied".
constexpr int16_t kNoCoolerPower = 101;

// The lines of the I/O port a pulse drives, by axis and sign.
constexpr int kSecondNegative = 0x1, kFirstNegative = 0x2, kFirstPositive = 0x4,
              kSecondPositive = 0x8;
// The port takes a driven line as 0, an idle one as 1.
constexpr int kPortIdle = 0xF;
// In the last moments of a pulse IsRelayDone waits for its end itself.
constexpr int32_t kRelayBusyWaitMs = 100;

// When a pulse of `duration` hundredths of a second (either sign) begun now
// ends, on the clock's scale; 0 for no pulse.  False when that lies beyond
// what the clock's 32-bit milliseconds reach.
bool RelayDeadline(int duration, int32_t* deadline)
{
    *deadline = 0;
    if (duration == 0)
        return true;
    const int64_t length = duration < 0 ? -int64_t(duration) : int64_t(duration);
    const int64_t at = int64_t(System().clock_ms()) + length * 1000 / 100;
    if (at > INT32_MAX)
        return false;
    *deadline = int32_t(at);
    return true;
}

}  // namespace

// "Off" is regulation to 20 °C: the cooler is never switched off as such.
int16_t CCCDPlug::SetTemperature(int16_t cooler_on, int16_t warm, double set_point)
{
    return Guarded<int16_t>(0, [&] {
        CFuncTrace trace("CCCDPlug::SetTemperature");
        if (set_point > 45.0)
            set_point = 45.0;
        if (set_point < -55.0)
            set_point = -55.0;
        if (cooler_on == 0 || warm != 0)
            set_point = 20.0;
        cooler_on_ = cooler_on != 0;
        return int16_t(ZEBSetTemperature(camera_, set_point) == 0 ? 1 : 0);
    });
}

int CCCDPlug::GetTemperature(int* cooler_on, double* ccd_temperature, double* second_temperature,
                             int16_t* cooler_power)
{
    return Guarded(PLUGIN_DEVICE_ERROR, [&] {
        CFuncTrace trace;
        double temperature = 0;
        if (ZEBGetTemperature(camera_, &temperature) != 0)
            return PLUGIN_DEVICE_ERROR;
        double power = 0;
        if (ZEBGetCoolerPower(camera_, &power) != 0) {
            *cooler_power = kNoCoolerPower;
        } else {
            // Percent; held to 0 to 100 so that no reading can overflow the
            // conversion.
            *cooler_power = int16_t(power < 0 ? 0 : power > 100 ? 100 : power);
        }
        *ccd_temperature = temperature == kUnreadTemperature ? kNoTemperature : temperature;
        *second_temperature = kNoTemperature;
        *cooler_on = cooler_on_;
        return PLUGIN_OK;
    });
}

// The readable array: the visible area, or with overscan everything from the
// device's column and row 0 to past the visible area.
void CCCDPlug::GetCameraStats(int* width, int* height, int* x, int* y, int16_t* out1, int16_t* out2,
                              int16_t* out3, int16_t* out4, int16_t* out5)
{
    Guarded([&] {
        CFuncTrace trace("CCCDPlug::GetCameraStats");
        int32_t ul_x = 0, ul_y = 0, lr_x = 0, lr_y = 0;
        if (ZEBGetVisibleArea(camera_, &ul_x, &ul_y, &lr_x, &lr_y) != 0) {
            ZEBClose(camera_);
            camera_ = -1;
            return;
        }
        if (overscan_enable_) {
            array_width_ = lr_x + overscan_width_;
            array_height_ = lr_y + overscan_height_;
            origin_x_ = 0;
            origin_y_ = 0;
        } else {
            array_width_ = lr_x - ul_x;
            array_height_ = lr_y - ul_y;
            origin_x_ = ul_x;
            origin_y_ = ul_y;
        }
        *width = array_width_;
        *height = array_height_;
        *x = 16;
        *y = 16;
        *out1 = 1;
        *out2 = 1;
        *out3 = 1;
        *out4 = 0;
        *out5 = 0;
    });
}

// A new pulse replaces any still running.
int CCCDPlug::ActivateRelay(int first, int second)
{
    return Guarded(PLUGIN_DEVICE_ERROR, [&] {
        CFuncTrace trace("CCCDPlug::ActivateRelay");
        int32_t deadline1 = 0, deadline2 = 0;
        if (!RelayDeadline(first, &deadline1) || !RelayDeadline(second, &deadline2)) {
            trace.Print("Relay pulse too long: %d, %d hundredths of a second", first, second);
            return PLUGIN_BAD_ARGUMENT;
        }
        relay_mask_ = 0;
        if (first < 0)
            relay_mask_ |= kFirstNegative;
        if (first > 0)
            relay_mask_ |= kFirstPositive;
        if (second < 0)
            relay_mask_ |= kSecondNegative;
        if (second > 0)
            relay_mask_ |= kSecondPositive;
        relay_deadline1_ = deadline1;
        relay_deadline2_ = deadline2;
        if (ZEBWriteIOPort(camera_, relay_mask_ ^ kPortIdle) != 0)
            return PLUGIN_DEVICE_ERROR;
        return PLUGIN_OK;
    });
}

// Ends the pulses whose time has come.  A pulse due within the next 100 ms is
// waited for here, so that it ends to the millisecond when the host polls
// often.  A failed write is not retried: the deadline is already cleared.
int16_t CCCDPlug::IsRelayDone()
{
    return Guarded<int16_t>(1, [&] {
        CFuncTrace trace("CCCDPlug::IsRelayDone");
        if (relay_deadline1_ == 0 && relay_deadline2_ == 0)
            return int16_t(1);
        int32_t t = relay_deadline1_;
        if (t == 0 || (relay_deadline2_ != 0 && relay_deadline2_ < t))
            t = relay_deadline2_;
        if (t - System().clock_ms() < kRelayBusyWaitMs) {
            while (System().clock_ms() < t) {
            }
            const int32_t now = System().clock_ms();
            if (relay_deadline1_ != 0 && now >= relay_deadline1_) {
                relay_deadline1_ = 0;
                relay_mask_ &= ~(kFirstNegative | kFirstPositive);
            }
            if (relay_deadline2_ != 0 && now >= relay_deadline2_) {
                relay_deadline2_ = 0;
                relay_mask_ &= ~(kSecondNegative | kSecondPositive);
            }
            ZEBWriteIOPort(camera_, relay_mask_ ^ kPortIdle);
        }
        return int16_t(relay_deadline1_ == 0 && relay_deadline2_ == 0 ? 1 : 0);
    });
}
