#include "matrix/matrix_bounds.h"

#include <cstdio>
#include <sstream>

#include "libzeb/contract/kernel_driver.h"
#include "libzeb/contract/stepper_protocol.h"
#include "libzeb/core/serial_connection.h"
#include "libzeb/stepper/stepper_driver.h"
#include "libzeb/stepper/stepper_motion.h"
#include "libzeb/stepper/wheeldata.h"
#include "libzeb/transport/device_record.h"
#include "libzeb/transport/serial_exchange.h"
#include "libzeb/transport/usb_transfer.h"

namespace matrix {

namespace {

// The longest reply a wheel or focuser sends: its model text.
constexpr int32_t longest_reply = 32;

bool starts(const std::string& text, const char* start)
{
    return text.compare(0, std::char_traits<char>::length(start), start) == 0;
}

std::string number(double v)
{
    char text[32];
    std::snprintf(text, sizeof text, "%g", v);
    return text;
}

}  // namespace

Exchanges count_exchanges(const Family& family, const std::vector<std::string>& messages)
{
    Exchanges made;
    for (const std::string& m : messages) {
        if (starts(m, "IOW ep:") || starts(m, "IOR ep:")) {
            ++made.usb_transfers;
        } else if (starts(m, "SER IOW:")) {
            ++made.serial_exchanges;
            unsigned count = 0, b0 = 0, b1 = 0;
            if (family.classic_stepper() &&
                std::sscanf(m.c_str(), "SER IOW: %x [%x %x]", &count, &b0, &b1) == 3 &&
                (b0 << 8 | b1) == ZEB_STEPPER_HOME)
                ++made.classic_homes;
        } else if (starts(m, "Write:")) {
            ++made.parallel_requests;
        }
    }
    return made;
}

double usb_transfer_bound_ms()
{
    // Each of its requests waits at most the driver's time-out, which the
    // simulated driver counts on the simulator's clock.
    return ZEB_USB_RETRY_BUDGET * (ZEB_USB_REQUEST_TIMEOUT_MS * time_scale) +
           (ZEB_USB_RETRY_BUDGET - 1) * double(ZEB_USB_RETRY_PAUSE_MS);
}

double serial_exchange_bound_ms(int32_t io_timeout_ms)
{
    return io_timeout_ms + double(ZEB_SERIAL_MS_PER_BYTE) * longest_reply;
}

int32_t home_timeout_ms(const Family& family)
{
    if (!family.classic_stepper())
        return ZEB_STEPPER_IO_TIMEOUT_MS;
    return zeb_classic_types[family.kind == Kind::focuser ? ZEB_CLASSIC_FOCUSER
                                                          : classic_wheel_type]
        .home_timeout_ms;
}

int32_t first_timeout_ms(const Family& family, const Op& op)
{
    return op.id == OpId::home ? home_timeout_ms(family) : ZEB_STEPPER_IO_TIMEOUT_MS;
}

double bound_ms(const Family& family, const Op& op, const Exchanges& made)
{
    double bound = made.usb_transfers * usb_transfer_bound_ms();
    bound += (made.serial_exchanges - made.classic_homes) *
             serial_exchange_bound_ms(ZEB_STEPPER_IO_TIMEOUT_MS);
    bound += made.classic_homes * serial_exchange_bound_ms(home_timeout_ms(family));
    // A wait for a motion sleeps before each of its polls.
    if (!family.camera())
        bound += (made.usb_transfers / 2 + made.serial_exchanges) * double(ZEB_STEPPER_POLL_MS);
    // The probe tries the second speed after a pause.
    if (op.id == OpId::open && family.path == Path::serial)
        bound += ZEB_SERIAL_PROBE_PAUSE_MS;
    // The parallel-port link waits on no clock: the driver's time-outs are
    // the driver's units (the simulated driver answers at once), the
    // register route counts polls of the port.
    return bound;
}

double margin_ms(double bound) { return 1500 + bound / 4; }

namespace {

// The move's steps and the rate the driver counts with.
void motion_of(const Family& family, int32_t* steps, int32_t* rate)
{
    if (family.described) {
        // A self-describing wheel reports no steps: the most one request
        // carries stands for its move; a focuser's whole extent for its.
        *steps = family.kind == Kind::wheel ? ZEB_STEPPER_MAX_CHUNK : described_extent;
        *rate = described_rate;
        return;
    }
    const zeb_classic_type& type =
        zeb_classic_types[family.kind == Kind::wheel ? classic_wheel_type : ZEB_CLASSIC_FOCUSER];
    *rate = type.stepspersec;
    *steps = 0;
    if (family.kind == Kind::focuser) {
        *steps = focuser_steps;
        return;
    }
    for (int32_t k = 0; k < wheel_targets[0]; ++k)
        *steps += wheeldata[type.tableindex].slot_steps[k];
}

}  // namespace

int32_t motion_limit_s(const Family& family)
{
    int32_t steps = 0, rate = 0;
    motion_of(family, &steps, &rate);
    return zeb_stepper_time_limit(steps, rate);
}

double motion_wait_bound_ms(const Family& family)
{
    // Whole seconds are counted, and the test comes after a poll: the wait
    // gives up within a second more than its limit, and a poll later; the
    // step request and the last poll are exchanges.
    const double exchange = family.path == Path::usb
                                ? 2 * usb_transfer_bound_ms()
                                : serial_exchange_bound_ms(ZEB_STEPPER_IO_TIMEOUT_MS);
    return (motion_limit_s(family) + 1) * 1000.0 + ZEB_STEPPER_POLL_MS + 2 * exchange;
}

std::string bounds_markdown()
{
    std::ostringstream md;
    md << "| exchange | bound in the matrix | from |\n|---|---|---|\n";
    md << "| a USB bulk transfer | " << number(usb_transfer_bound_ms())
       << " ms: " << ZEB_USB_RETRY_BUDGET << " requests of " << ZEB_USB_REQUEST_TIMEOUT_MS
       << " simulated ms each (" << number(ZEB_USB_REQUEST_TIMEOUT_MS * time_scale)
       << " real ms at the matrix's clock), " << ZEB_USB_RETRY_PAUSE_MS
       << " ms apart | `ZEB_USB_REQUEST_TIMEOUT_MS`, `ZEB_USB_RETRY_BUDGET`, "
          "`ZEB_USB_RETRY_PAUSE_MS` |\n";
    md << "| an exchange with a wheel or focuser on a serial line | "
       << number(serial_exchange_bound_ms(ZEB_STEPPER_IO_TIMEOUT_MS))
       << " ms: " << ZEB_STEPPER_IO_TIMEOUT_MS << " ms and " << ZEB_SERIAL_MS_PER_BYTE
       << " ms for each of at most " << longest_reply
       << " reply bytes | `ZEB_STEPPER_IO_TIMEOUT_MS`, `ZEB_SERIAL_MS_PER_BYTE` |\n";
    for (const Kind kind : {Kind::wheel, Kind::focuser}) {
        Family f{"", "", kind, Path::serial};
        md << "| a classic " << (kind == Kind::wheel ? "7-slot wheel's" : "focuser's")
           << " home request on a serial line | "
           << number(serial_exchange_bound_ms(home_timeout_ms(f)))
           << " ms | `home_timeout_ms` of `zeb_classic_types` |\n";
    }
    md << "| each exchange of a wheel or focuser, for the pause before a poll while it waits "
          "for a motion | + "
       << ZEB_STEPPER_POLL_MS << " ms | `ZEB_STEPPER_POLL_MS` |\n";
    for (const Family& f : families())
        if (!f.camera()) {
            int32_t steps = 0, rate = 0;
            motion_of(f, &steps, &rate);
            md << "| a wait for the end of a motion, " << f.title << ": " << steps << " steps at "
               << rate << " a second | " << motion_limit_s(f)
               << " s, given up within a second more (whole seconds are counted) and a poll: "
               << number(motion_wait_bound_ms(f))
               << " ms with the step request and the last poll | `zeb_stepper_time_limit`, "
                  "`ZEB_STEPPER_POLL_MS` |\n";
        }
    md << "| opening a serial device: the pause between the probe's two speeds | + "
       << ZEB_SERIAL_PROBE_PAUSE_MS << " ms | `ZEB_SERIAL_PROBE_PAUSE_MS` |\n";
    md << "| a request or reply on the parallel-port link | no wait on a clock: the link's "
          "time-outs ("
       << ZEB_PARPORT_TIMEOUT
       << " each, rows and flushes from the sensor's width) are the driver's units, or polls "
          "of the port on the register route | `ZEB_PARPORT_TIMEOUT` |\n";
    md << "| the margin on top of a cell's bound, for the work around the waits | "
       << number(margin_ms(0)) << " ms and a quarter of the bound | the matrix |\n";
    return md.str();
}

}  // namespace matrix
