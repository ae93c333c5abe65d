/*
 * Runs one operation of the test matrix on a simulated device and judges the outcome against a
 * healthy device of the same family. reference() reads the healthy device's identity, frame and
 * temperatures once per family, configuring the simulator itself and disabling it afterwards. The
 * cell then calls prepare() to set up what the operation needs under its fault, run() to perform
 * it through the library and store what was read in the Context, and check() to compare that
 * Context with the reference and with the simulator's own quantities. check() returns an empty
 * string on success, otherwise a sentence naming the first mismatch.
 */
#include "matrix/matrix_ops.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <map>
#include <mutex>
#include <thread>

#include "matrix/matrix_bounds.h"
#include "sim/sim.h"

namespace matrix {

namespace {

// The matrix's exposure: 32 x 24 pixels (unbinned) of the visible area,
// 100 ms.
struct Area {
    // Corners in unbinned pixels; the lower-right corner is exclusive, so {8, 4, 40, 28} gives 32
    // columns and 24 rows.
    int32_t ul_x, ul_y, lr_x, lr_y;
    int32_t columns() const { return lr_x - ul_x; }
    int32_t rows() const { return lr_y - ul_y; }
};
Area area_of(const Family& f)
{
    // Both windows are 32 x 24; only their placement differs.
    return f.kind == Kind::parallel_camera ? Area{20, 10, 52, 34} : Area{8, 4, 40, 28};
}
constexpr int32_t exposure_ms = 100;
// An exposure that goes on for the whole cell, and one that never ends.
constexpr int32_t long_exposure_ms = 10000000;
// 20,000,000 ms is 20,000 s, just under the 2047 × 10 s (about 20,470 s) the parallel-port camera
// can count.
int32_t endless_exposure_ms(const Family& f)
{
    // The parallel-port camera counts at most 2047 ticks of about 10 s.
    return f.kind == Kind::parallel_camera ? 20000000 : 1000000000;
}
// One that ends a fifth of a real second after it starts: rows asked for
// at once come before it, and their replies after it.
constexpr int32_t late_exposure_ms = 200000;
// A set point below what the cooler reaches (40 degrees under the 20 around
// it): the sensor settles at the cooler's floor.
constexpr double set_point = -50;

// What a motion that sticks leaves to go.
constexpr int32_t stuck_steps = 50;

void sleep_ms(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// Takes any of the library's text getters; on a nonzero return the marker "(failed)" is kept like
// any text, so it still compares with the reference.
std::string text_of(int32_t(ZEBAPI* get)(zeb_handle, char*, int32_t), zeb_handle h)
{
    char text[128] = {};
    return get(h, text, sizeof text) == 0 ? std::string(text) : std::string("(failed)");
}

std::string quantity(const Family& f, const char* name) { return f.sim_name() + "." + name; }

// Rounds the simulator's value to the nearest integer; -999999 stands for a quantity the simulator
// does not publish, so a comparison with it fails.
int32_t world(const Family& f, const char* name)
{
    const auto v = sim::quantity(quantity(f, name));
    return v ? int32_t(std::lround(*v)) : -999999;
}

// Binning is set to 1 before the area so the area is in unbinned pixels; a failed ASSERT leaves
// only this helper, and its caller carries on.
void set_up_exposure(const Context& ctx, int32_t milliseconds)
{
    const Area a = area_of(ctx.family);
    ASSERT_EQ(ZEBSetHBin(ctx.h, 1), 0);
    ASSERT_EQ(ZEBSetVBin(ctx.h, 1), 0);
    ASSERT_EQ(ZEBSetImageArea(ctx.h, a.ul_x, a.ul_y, a.lr_x, a.lr_y), 0);
    ASSERT_EQ(ZEBSetFrameType(ctx.h, ZEB_FRAME_TYPE_NORMAL), 0);
    ASSERT_EQ(ZEBSetExposureTime(ctx.h, milliseconds), 0);
}

// Until the exposure has ended and its image waits (healthy device).
std::string await_image(const Context& ctx)
{
    // Real time, not simulated: a healthy device ends a 100 ms exposure long before this.
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    for (;;) {
        int32_t remaining = -1;
        if (ZEBGetExposureStatus(ctx.h, &remaining) != 0)
            return "the exposure status failed";
        bool ready = remaining == 0;
        // For this kind a zero time left is not enough; the image is ready only once the status
        // also shows ZEB_CAMERA_DATA_READY.
        if (ready && ctx.family.kind == Kind::camera10) {
            uint32_t status = 0;
            if (ZEBGetDeviceStatus(ctx.h, &status) != 0)
                return "the device status failed";
            ready = (status & ZEB_CAMERA_DATA_READY) != 0;
        }
        if (ready)
            return "";
        if (std::chrono::steady_clock::now() > give_up)
            return "the exposure did not end";
        sleep_ms(1);
    }
}

// Rows are grabbed in order and appended, so the frame is row-major; on the first failing row that
// row's error is returned and the frame holds only the rows before it.
int grab_frame(const Context& ctx, std::vector<uint16_t>& frame)
{
    const Area a = area_of(ctx.family);
    frame.clear();
    std::vector<uint16_t> row(size_t(a.columns()));
    for (int32_t r = 0; r < a.rows(); ++r) {
        if (int error = ZEBGrabRow(ctx.h, row.data(), a.columns()))
            return error;
        frame.insert(frame.end(), row.begin(), row.end());
    }
    return 0;
}

// The size is compared first so that indexing want and frame by the same index stays in range;
// only the first differing pixel is reported.
std::string frame_problem(const std::vector<uint16_t>& frame, const std::vector<uint16_t>& want)
{
    if (frame.size() != want.size())
        return "the frame has " + std::to_string(frame.size()) + " pixels, not " +
               std::to_string(want.size());
    for (size_t i = 0; i < want.size(); ++i)
        if (frame[i] != want[i])
            return "pixel " + std::to_string(i) + " is " + std::to_string(frame[i]) +
                   ", the device's is " + std::to_string(want[i]);
    return "";
}

// Healthy: the set point, and time for the sensor to settle there.
void settle_cooler(const Context& ctx)
{
    ASSERT_EQ(ZEBSetTemperature(ctx.h, set_point), 0);
    sleep_ms(300);  // ten time constants of the coolers at the matrix's clock
}

// The focuser reads its sensor 0 and has no set point; a camera gets the set point again before
// its primary sensor is read, and only camera10 reports cooler power, so ctx.power is left as it
// was otherwise.
int read_temperatures(Context& ctx)
{
    if (ctx.family.kind == Kind::focuser)
        return ZEBReadTemperature(ctx.h, 0, &ctx.temperature);
    if (int error = ZEBSetTemperature(ctx.h, set_point))
        return error;
    if (int error = ZEBReadTemperature(ctx.h, ZEB_TEMPERATURE_PRIMARY, &ctx.temperature))
        return error;
    if (ctx.family.kind == Kind::camera10)
        return ZEBGetCoolerPower(ctx.h, &ctx.power);
    return 0;
}

// Wheels and focusers share ctx.count: the filter count or the focuser's extent; cameras leave it
// untouched and read a serial string instead.
int read_identity(Context& ctx)
{
    ctx.model = text_of(ZEBGetModel, ctx.h);
    if (ctx.family.camera()) {
        ctx.serial = text_of(ZEBGetSerialString, ctx.h);
        return 0;
    }
    return ctx.family.kind == Kind::wheel ? ZEBGetFilterCount(ctx.h, &ctx.count)
                                          : ZEBGetFocuserExtent(ctx.h, &ctx.count);
}

// Until the motor has no steps left (healthy device); where it then
// stands, as the device reports it and publishes it.
int32_t rest_position(const Context& ctx)
{
    // The loop also stops when a read fails; left then stays -1 if no read succeeded, and the
    // expectation below fails.
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    int32_t left = -1, position = 0;
    while (ZEBGetStepsRemaining(ctx.h, &left) == 0 && left != 0 &&
           std::chrono::steady_clock::now() < give_up)
        sleep_ms(1);
    EXPECT_EQ(left, 0) << "the motor did not come to rest";
    EXPECT_EQ(ZEBGetStepperPosition(ctx.h, &position), 0);
    return position;
}

// A self-describing wheel homes by itself after its home request: until
// it says it is done (healthy device).
std::string await_rest(const Context& ctx)
{
    // Rest means both the moving bits and the homing bit are clear.
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    for (;;) {
        uint32_t status = 0;
        if (ZEBGetDeviceStatus(ctx.h, &status) != 0)
            return "the device status failed";
        if ((status & (ZEB_FILTER_STATUS_MOVING_MASK | ZEB_FILTER_STATUS_HOMING)) == 0)
            return "";
        if (std::chrono::steady_clock::now() > give_up)
            return "the motion did not end";
        sleep_ms(1);
    }
}

// The simulator's position is held against the target first, so a wrong motion is told apart from
// a wrong report of a right one.
std::string position_problem(const Context& ctx, int32_t want)
{
    int32_t reported = 0;
    if (ZEBGetStepperPosition(ctx.h, &reported) != 0)
        return "the position cannot be read back";
    const int32_t actual = world(ctx.family, "position");
    if (actual != want)
        return "the motor stands at " + std::to_string(actual) + ", not " + std::to_string(want);
    if (reported != actual)
        return "the position reads " + std::to_string(reported) + ", the motor is at " +
               std::to_string(actual);
    return "";
}

// The reported slot is compared with want; once the slot in the beam equals want this is the same
// as comparing it with the beam.
std::string slot_problem(const Context& ctx, int32_t want)
{
    int32_t reported = -1;
    if (ZEBGetFilterPos(ctx.h, &reported) != 0)
        return "the slot cannot be read back";
    const int32_t actual = world(ctx.family, "slot");
    if (actual != want)
        return "slot " + std::to_string(actual) + " is in the beam, not " + std::to_string(want);
    if (reported != want)
        return "the wheel says slot " + std::to_string(reported) + ", slot " +
               std::to_string(actual) + " is in the beam";
    return "";
}

// Absolute, inclusive tolerance: a reading of -49.5 against -50 passes within 0.6 and fails within
// 0.4.
std::string near(const char* what, double got, double want, double within)
{
    if (std::fabs(got - want) <= within)
        return "";
    return std::string(what) + " reads " + std::to_string(got) + ", the device's is " +
           std::to_string(want);
}

// If the healthy device does not open, the reference stays default-constructed and every later
// comparison runs against those defaults.
Reference read_reference(const Family& family)
{
    Reference ref;
    std::string error;
    EXPECT_TRUE(sim::configure(family.description(), &error)) << error;
    Context ctx(family);
    EXPECT_EQ(open_device(ctx), 0) << "the healthy " << family.title << " does not open";
    if (ctx.h < 0)
        return ref;
    read_identity(ctx);
    ref.model = ctx.model;
    ref.serial = ctx.serial;
    ref.count = ctx.count;
    if (family.camera()) {
        set_up_exposure(ctx, exposure_ms);
        EXPECT_EQ(ZEBExposeFrame(ctx.h), 0);
        EXPECT_EQ(await_image(ctx), "");
        EXPECT_EQ(grab_frame(ctx, ref.frame), 0);
        settle_cooler(ctx);
    }
    if (family.camera() || family.kind == Kind::focuser) {
        EXPECT_EQ(read_temperatures(ctx), 0);
        ref.temperature = ctx.temperature;
        ref.power = ctx.power;
    }
    ZEBClose(ctx.h);
    sim::disable();
    return ref;
}

}  // namespace

// For example, 20,000,000 ms becomes 20,000 s.
double endless_exposure_seconds(const Family& family)
{
    return endless_exposure_ms(family) / 1000.0;
}

// On the parallel path the late reply is the late exposure's length at the matrix's clock; on the
// others it comes 300 ms after the first exchange's time-out, which for a classic home is the home
// time-out.
double late_reply_ms(const Family& family, const Op& op)
{
    if (family.path == Path::parallel)
        return late_exposure_ms * time_scale;
    return first_timeout_ms(family, op) + 300.0;
}

// The lock is held while the reference is read, so concurrent cells of one family wait and the
// device is read only once; entries are keyed by the Family's address, and std::map keeps the
// returned reference valid as others are added.
const Reference& reference(const Family& family)
{
    static std::mutex mutex;
    static std::map<const Family*, Reference> known;
    std::lock_guard<std::mutex> lock(mutex);
    auto it = known.find(&family);
    if (it == known.end())
        it = known.emplace(&family, read_reference(family)).first;
    return it->second;
}

// ctx.h is written only on success, so a failed open leaves the Context's handle as it was.
int open_device(Context& ctx)
{
    zeb_handle h = -1;
    const int error = ZEBOpen(&h, ctx.family.open_name().c_str(), ctx.family.domain());
    if (!error)
        ctx.h = h;
    return error;
}

// Early returns inside ASSERT macros end only this function, leaving the Context partly prepared
// while the cell goes on.
void prepare(Context& ctx, const Fault& fault, const Op& op)
{
    const Family& f = ctx.family;
    if (op.id == OpId::open)
        return;
    if (f.camera()) {
        switch (op.id) {
        case OpId::expose:
            set_up_exposure(ctx, exposure_ms);
            break;
        case OpId::rows:
            // An endless exposure makes the row grab wait on data that never comes.
            if (fault.id == FaultId::never_finishes) {
                set_up_exposure(ctx, endless_exposure_ms(f));
                ASSERT_EQ(ZEBExposeFrame(ctx.h), 0);
            } else if (fault.id == FaultId::too_late && f.path == Path::parallel) {
                set_up_exposure(ctx, late_exposure_ms);
                ASSERT_EQ(ZEBExposeFrame(ctx.h), 0);
            } else {
                set_up_exposure(ctx, exposure_ms);
                ASSERT_EQ(ZEBExposeFrame(ctx.h), 0);
                ASSERT_EQ(await_image(ctx), "");
            }
            break;
        case OpId::temperature:
            settle_cooler(ctx);
            break;
        case OpId::status:
            set_up_exposure(ctx, fault.id == FaultId::never_finishes ? endless_exposure_ms(f)
                                                                     : long_exposure_ms);
            ASSERT_EQ(ZEBExposeFrame(ctx.h), 0);
            // Taken before the first reading, so the simulated time measured in check() covers
            // both readings.
            ctx.sim_before = sim::simulated_time();
            ASSERT_EQ(ZEBGetExposureStatus(ctx.h, &ctx.remaining), 0);
            break;
        default:
            break;
        }
        return;
    }
    // A move starts from a slot the wheel knows (its first move would home
    // it first: that is the home's cell); a home starts from where the
    // device stands at open.
    ctx.stalled = fault.id == FaultId::never_finishes;
    switch (op.id) {
    case OpId::move:
        if (f.kind == Kind::focuser)
            ctx.position = rest_position(ctx);
        else
            ASSERT_EQ(ZEBSetFilterPos(ctx.h, 0), 0);
        break;
    case OpId::status:
        rest_position(ctx);  // whatever moved before has come to rest
        if (ctx.stalled) {
            // The motion the status then reports: started, and stuck.
            std::string error;
            // The fault is added only after the motor has come to rest, so it catches the 50-step
            // motion started next and leaves it stuck.
            ASSERT_TRUE(sim::add_faults(f.sim_name(), fault_json(f, fault, op, 0), &error))
                << error;
            ASSERT_EQ(ZEBStepMotorAsync(ctx.h, stuck_steps), 0);
        }
        break;
    default:
        break;
    }
}

// Returns the library's error code, or ZEB_ERR_INVALID for an operation it does not know.
int run(Context& ctx, const Op& op)
{
    const Family& f = ctx.family;
    switch (op.id) {
    case OpId::open: {
        const int error = open_device(ctx);
        // Identity is read only when the open succeeded; its error then becomes the operation's.
        return error ? error : read_identity(ctx);
    }
    case OpId::expose:
        return ZEBExposeFrame(ctx.h);
    case OpId::rows:
        return grab_frame(ctx, ctx.frame);
    case OpId::temperature:
        return read_temperatures(ctx);
    case OpId::move:
        // ctx.again picks the wheel's target in wheel_targets.
        return f.kind == Kind::wheel ? ZEBSetFilterPos(ctx.h, wheel_targets[ctx.again])
                                     : ZEBStepMotor(ctx.h, focuser_steps);
    case OpId::home:
        return f.kind == Kind::wheel ? ZEBHomeDevice(ctx.h) : ZEBHomeFocuser(ctx.h);
    case OpId::status:
        if (f.camera()) {
            if (int error = ZEBGetExposureStatus(ctx.h, &ctx.remaining_now))
                return error;
            // Only a USB camera's device status is read here; on the other paths ctx.status keeps
            // the value it held before.
            return f.path == Path::usb ? ZEBGetDeviceStatus(ctx.h, &ctx.status) : 0;
        }
        if (int error = ZEBGetDeviceStatus(ctx.h, &ctx.status))
            return error;
        if (int error = ZEBGetStepperPosition(ctx.h, &ctx.slot))
            return error;
        return ZEBGetStepsRemaining(ctx.h, &ctx.steps_left);
    }
    return ZEB_ERR_INVALID;
}

std::string check(Context& ctx, const Op& op)
{
    const Family& f = ctx.family;
    const Reference& ref = reference(f);
    switch (op.id) {
    case OpId::open:
        if (ctx.model != ref.model)
            return "the model reads \"" + ctx.model + "\", not \"" + ref.model + "\"";
        if (ctx.serial != ref.serial)
            return "the serial number reads \"" + ctx.serial + "\", not \"" + ref.serial + "\"";
        if (ctx.count != ref.count)
            return "the slots or extent read " + std::to_string(ctx.count) + ", not " +
                   std::to_string(ref.count);
        return "";
    case OpId::expose: {
        // What the exposure recorded.
        if (std::string problem = await_image(ctx); !problem.empty())
            return problem;
        std::vector<uint16_t> frame;
        if (grab_frame(ctx, frame) != 0)
            return "the frame cannot be downloaded";
        return frame_problem(frame, ref.frame);
    }
    case OpId::rows:
        return frame_problem(ctx.frame, ref.frame);
    case OpId::temperature:
        if (f.kind == Kind::focuser)
            return near("the temperature", ctx.temperature, ref.temperature, 0.01);
        // A camera's temperature may drift by 0.6 degrees and its cooler power by 2 from the
        // reference; the focuser's reading must match within 0.01.
        if (std::string p = near("the temperature", ctx.temperature, ref.temperature, 0.6);
            !p.empty())
            return p;
        return near("the cooler power", ctx.power, ref.power, 2);
    case OpId::move:
        return f.kind == Kind::wheel ? slot_problem(ctx, wheel_targets[ctx.again])
                                     : position_problem(ctx, ctx.position + focuser_steps);
    case OpId::home:
        if (f.kind == Kind::focuser)
            return position_problem(ctx, 0);
        // The home request started the homing (a motor that stuck turns on
        // once the fault is gone).
        if (f.described)
            if (std::string p = await_rest(ctx); !p.empty())
                return p;
        return slot_problem(ctx, 0);
    case OpId::status:
        if (f.camera()) {
            // Simulated milliseconds since the reading before; the
            // parallel-port camera counts in ticks of about 10 s.
            const double passed = (sim::simulated_time() - ctx.sim_before) * 1000;
            // Worked example: a first reading of 10,000,000 ms with 5 simulated ms passed and
            // slack 10 accepts 9,999,985 to 10,000,010 ms.
            const double slack = f.path == Path::parallel ? 11000 : 10;
            if (ctx.remaining_now > ctx.remaining + slack ||
                ctx.remaining_now < ctx.remaining - passed - slack)
                return std::to_string(ctx.remaining_now) + " ms left, the exposure had " +
                       std::to_string(ctx.remaining) + " and " + std::to_string(passed) +
                       " have passed";
            if (f.kind == Kind::camera10 && ctx.status != ZEB_CAMERA_STATUS_EXPOSING)
                return "status " + std::to_string(ctx.status) + " while exposing";
            if (f.kind == Kind::camera2 && ctx.status != ZEB_CAMERA_STATUS_UNKNOWN)
                return "status " + std::to_string(ctx.status) + " from a camera without one";
            return "";
        } else {
            const int32_t actual = world(f, "position");
            if (ctx.slot != actual)
                return "the position reads " + std::to_string(ctx.slot) + ", the motor is at " +
                       std::to_string(actual);
            // A stalled motion must still show all 50 steps left; a healthy one none.
            const int32_t left = ctx.stalled ? stuck_steps : 0;
            if (ctx.steps_left != left)
                return std::to_string(ctx.steps_left) + " steps remain, not " +
                       std::to_string(left);
            const uint32_t moving = ctx.stalled ? ZEB_FILTER_STATUS_MOVING_MASK : 0;
            // A classic device adds ZEB_FILTER_STATUS_LEGACY to its status; the moving bits are
            // expected only while stalled.
            const uint32_t want = f.described ? moving : ZEB_FILTER_STATUS_LEGACY | moving;
            if (ctx.status != want)
                return "status " + std::to_string(ctx.status) + ", not " + std::to_string(want);
            return "";
        }
    }
    // Reached for an operation id the switch does not handle.
    return "no check";
}

}  // namespace matrix
