// The parallel-port camera's side of its protocol: 16-bit request words
// (most significant byte first), each answered by a 2-byte reply word; a
// row request is answered by the row's samples and then the request word.
// The camera keeps the readout settings it is sent, times its exposures in
// ticks of its time base on the simulator's clock, reads its rows out of
// the image its sky gives for the exposure, and cools towards its set point.
#include <algorithm>
#include <cmath>
#include <deque>

#include "libzeb/contract/parport_camera_protocol.h"
#include "libzeb/contract/sensors.h"
#include "sim/devices/cooler.h"
#include "sim/devices/parallel_camera.h"

namespace sim {

namespace {

constexpr double tick_seconds = ZEB_PAR_TICK_MS / 1000;  // one tick of time base 1

// The cooler: 40 degrees below ambient at most, a time constant of 20 s.
CoolerConfig cooler_config(double ambient)
{
    CoolerConfig c;
    c.ambient = ambient;
    c.max_delta = 40;
    c.time_constant = 20;
    return c;
}

// The converter of the hardware revision; a revision without one of its
// own has the first revision's.
zeb_par_converter converter(uint8_t hwrev)
{
    zeb_par_converter c = {};
    if (!zeb_par_find_converter(hwrev, &c))
        zeb_par_find_converter(1, &c);
    return c;
}

// The four lines of the I/O port on the bits of each hardware revision.
uint8_t io_bits(uint8_t hwrev, uint8_t lines)
{
    switch (hwrev) {
    case 1:
        return uint8_t((lines & 0x7) | (lines & 0x8) << 4);
    case 2:
        return uint8_t((lines & 0xF) << 3);
    default:
        return uint8_t(lines & 0xF);
    }
}

class ParallelCamera : public EcpDevice {
public:
    ParallelCamera(const ParallelCameraConfig& config, const Shared& shared,
                   std::unique_ptr<Sky> sky)
        : c_(config), clock_(shared.clock), world_(shared.world), sky_(std::move(sky)),
          converter_(converter(config.hwrev)), fault_seen_(config.faults.size()),
          cooler_(cooler_config(config.ambient))
    {
        if (const zeb_ccd_model* sensor = zeb_find_ccd_model(config.model_id))
            array_height_ = sensor->array_area.lr_y;
        taken_.shutter_open = false;
        publish(clock_->now());
    }

    // Faults added while the camera runs count its replies from now.
    void add_faults(const std::vector<ParallelFault>& faults)
    {
        c_.faults.insert(c_.faults.end(), faults.begin(), faults.end());
        fault_seen_.resize(c_.faults.size(), 0);
    }

    void clear_faults()
    {
        c_.faults.clear();
        fault_seen_.clear();
    }

protected:
    void take(uint8_t byte) override
    {
        if (!have_high_) {
            high_ = byte;
            have_high_ = true;
            return;
        }
        have_high_ = false;
        serve(uint16_t(high_ << 8 | byte));
    }

    bool ready() override
    {
        while (!out_.empty() && out_.front().at == out_.front().bytes.size())
            out_.pop_front();
        return !out_.empty() && out_.front().ready_at <= clock_->now();
    }

    uint8_t next() override
    {
        Chunk& c = out_.front();
        return c.bytes[c.at++];
    }

private:
    // A reply on its way: sent from `ready_at` on.
    struct Chunk {
        double ready_at;
        std::vector<uint8_t> bytes;
        size_t at = 0;
    };

    void serve(const uint16_t request)
    {
        const double now = clock_->now();
        const uint16_t value = request & ZEB_PAR_PARAMETER_MASK;
        uint16_t reply = request;  // the request's echo unless it says more
        double at = now;
        switch (request & ZEB_PAR_REQUEST_MASK) {
        case ZEB_PAR_ROW_OFFSET:
            row_offset_ = value;
            break;
        case ZEB_PAR_ROW_WIDTH:  // the row width and the flush bins: rows are as long as
        case ZEB_PAR_HFLUSHBIN:  // the row requests say, and flushing takes no time here
        case ZEB_PAR_VFLUSHBIN:
            break;
        case ZEB_PAR_HBIN:
            hbin_ = value ? value : 1;
            break;
        case ZEB_PAR_VBIN:
            vbin_ = value ? value : 1;
            break;
        case ZEB_PAR_TIMEBASE:
            timebase_ = value;
            break;
        case ZEB_PAR_IO_CONFIGURE:  // and the other I/O port words
            if ((request & 0xFF00) == ZEB_PAR_IO_CONFIGURE)
                io_config_ = uint8_t(request);
            else if ((request & 0xFF00) == ZEB_PAR_IO_WRITE)
                io_output_ = uint8_t(request);
            else if ((request & 0xFF00) == ZEB_PAR_IO_READ)
                reply = uint16_t(ZEB_PAR_IO_READ | io_bits(c_.hwrev, inputs()));
            break;
        case ZEB_PAR_ECHO& ZEB_PAR_REQUEST_MASK:  // the echo and the queries
            reply = identity(request);
            break;
        case ZEB_PAR_MODE:
            mode_ = value;
            break;
        case ZEB_PAR_EXPOSE:
            if (request == ZEB_PAR_EXPOSURE_STATUS)
                reply = uint16_t(ZEB_PAR_EXPOSE | ticks_to_go(now));
            else
                expose(request, now);
            break;
        case ZEB_PAR_GRAB_ROW:
            grab(request, now);
            publish(now);
            return;
        case ZEB_PAR_FLUSH_ROWS:
            // Clearing rows waits for the exposure to end.
            next_row_ += value;
            at = std::max(now, exposure_end_);
            break;
        case ZEB_PAR_SET_TEMP:
            if (request == ZEB_PAR_GET_TEMP)
                reply = uint16_t(ZEB_PAR_SET_TEMP | raw_temperature(now));
            else
                cooler_.set_point(now, value * converter_.slope + converter_.intercept);
            break;
        default:
            break;  // not understood: the word comes back
        }
        queue(request, {uint8_t(reply >> 8), uint8_t(reply)}, at, false);
        publish(now);
    }

    uint16_t identity(uint16_t word) const
    {
        switch (word) {
        case ZEB_PAR_GET_MODEL_ID:
            return uint16_t(ZEB_PAR_ECHO | c_.model_id);
        case ZEB_PAR_GET_FWREV:
            return uint16_t(ZEB_PAR_ECHO | c_.fwrev);
        case ZEB_PAR_GET_SERIAL_HIGH:
            return uint16_t(ZEB_PAR_ECHO | c_.serno >> 8);
        case ZEB_PAR_GET_SERIAL_LOW:
            return uint16_t(ZEB_PAR_ECHO | (c_.serno & 0xFF));
        case ZEB_PAR_GET_HWREV:
            return uint16_t(ZEB_PAR_ECHO | c_.hwrev);
        default:
            return ZEB_PAR_ECHO;  // the echo, and what it does not know
        }
    }

    // ---- Exposures --------------------------------------------------------

    double tick() const { return timebase_ * tick_seconds; }

    uint16_t ticks_to_go(double now) const
    {
        if (now >= exposure_end_ || tick() <= 0)
            return 0;
        const double ticks = std::ceil((exposure_end_ - now) / tick() - 1e-9);
        return uint16_t(std::min(ticks, double(ZEB_PAR_MAX_TICKS)));
    }

    // Time base 0 makes the expose word a shutter command: the shutter
    // stays as it says, an exposure still running ends now, and none
    // starts.  An external trigger is taken as present at once.
    void expose(uint16_t word, double now)
    {
        const bool open = (word & ZEB_PAR_EXPOSE_SHUTTER_OPEN) != 0;
        if (timebase_ == 0) {
            held_open_ = open;
            if (now < exposure_end_) {
                taken_.seconds -= exposure_end_ - now;
                exposure_end_ = now;
            }
            return;
        }
        held_open_ = false;
        exposure_end_ = now + (word & ZEB_PAR_MAX_TICKS) * tick();
        taken_ = Exposure{};
        taken_.seconds = exposure_end_ - now;
        taken_.shutter_open = open;
        taken_.sensor_celsius = temperature(now);
        taken_.frame_number = ++frames_;
        next_row_ = 0;
        frame_.clear();
    }

    // The binned row starting at the current sensor row: n samples from
    // column row_offset on.  The exposure's image is rendered once, from
    // the first row read to the bottom of the array.
    const uint16_t* row_samples(uint16_t n)
    {
        const int32_t down = next_row_ - frame_top_;
        const bool fits = !frame_.empty() && frame_columns_ == n && frame_hbin_ == hbin_ &&
                          frame_vbin_ == vbin_ && frame_left_ == row_offset_ && down >= 0 &&
                          down % vbin_ == 0 && down / vbin_ < frame_rows_;
        if (!fits) {
            Exposure e = taken_;
            e.ul_x = row_offset_;
            e.ul_y = next_row_;
            e.columns = n;
            e.hbin = hbin_;
            e.vbin = vbin_;
            e.rows =
                next_row_ < array_height_ ? (array_height_ - next_row_ + vbin_ - 1) / vbin_ : 1;
            frame_ = sky_->render(e);
            frame_top_ = next_row_;
            frame_rows_ = e.rows;
            frame_columns_ = n;
            frame_hbin_ = hbin_;
            frame_vbin_ = vbin_;
            frame_left_ = row_offset_;
        }
        return frame_.data() + size_t((next_row_ - frame_top_) / vbin_) * n;
    }

    // The row comes once the exposure has ended, then the request word.
    void grab(uint16_t request, double now)
    {
        const uint16_t n = request & ZEB_PAR_PARAMETER_MASK;
        std::vector<uint8_t> bytes;
        const bool sixteen = (mode_ & ZEB_PAR_MODE_16_BIT) == ZEB_PAR_MODE_16_BIT;
        bytes.reserve(size_t(n) * 2 + 2);
        const uint16_t* samples = n ? row_samples(n) : nullptr;
        // Revision 1 sends its samples offset by half the range; the 8-bit
        // converter sends the top byte offset by half its range.
        const uint16_t offset = c_.hwrev == 1 ? 0x8000 : 0;
        for (uint16_t i = 0; i < n; ++i) {
            if (sixteen) {
                const uint16_t v = uint16_t(samples[i] + offset);
                bytes.push_back(uint8_t(v >> 8));
                bytes.push_back(uint8_t(v));
            } else {
                bytes.push_back(uint8_t((samples[i] >> 8) - 128));
            }
        }
        bytes.push_back(uint8_t(request >> 8));
        bytes.push_back(uint8_t(request));
        next_row_ += vbin_;
        queue(request, std::move(bytes), std::max(now, exposure_end_), true);
    }

    // ---- Temperature and I/O ----------------------------------------------

    double temperature(double now) const { return cooler_.temperature(now); }

    uint16_t raw_temperature(double now)
    {
        const double raw = std::round((temperature(now) - converter_.intercept) / converter_.slope);
        return uint16_t(std::clamp(raw, 0.0, 255.0));
    }

    uint8_t inputs() const
    {
        return uint8_t(world_->get(c_.port + ".io_inputs", c_.io_inputs)) & 0xF;
    }

    // What others see of the camera, as of its last request.
    void publish(double now)
    {
        const bool open = held_open_ || (taken_.shutter_open && now < exposure_end_);
        world_->set(c_.port + ".shutter", open ? 1 : 0);
        world_->set(c_.port + ".temperature", temperature(now));
        world_->set(c_.port + ".io_config", io_config_);
        world_->set(c_.port + ".io_output", io_output_);
    }

    // ---- Replies and their faults -----------------------------------------

    // The reply to `request`, sent from `at` on, as the faults leave it.
    void queue(uint16_t request, std::vector<uint8_t> bytes, double at, bool row)
    {
        for (size_t k = 0; k < c_.faults.size(); ++k) {
            const ParallelFault& f = c_.faults[k];
            if ((f.on == ParallelFault::On::row && !row) || (f.one_request && f.request != request))
                continue;
            const uint32_t i = fault_seen_[k]++;
            if (i < f.after || (f.count != 0 && i - f.after >= f.count))
                continue;
            if (f.kind == ParallelFault::Kind::word) {
                if (bytes.size() < 2)
                    continue;  // an earlier fault cut the reply: no word left to change
                bytes[bytes.size() - 2] = uint8_t(f.word >> 8);
                bytes[bytes.size() - 1] = uint8_t(f.word);
            } else if (f.deliver < bytes.size()) {
                bytes.resize(f.deliver);  // the rest never comes
            }
        }
        out_.push_back({at, std::move(bytes)});
    }

    ParallelCameraConfig c_;
    std::shared_ptr<Clock> clock_;
    std::shared_ptr<World> world_;
    std::unique_ptr<Sky> sky_;
    zeb_par_converter converter_;
    int32_t array_height_ = 0;

    uint8_t high_ = 0;
    bool have_high_ = false;
    std::deque<Chunk> out_;
    std::vector<uint32_t> fault_seen_;  // replies each fault has seen

    // The settings words.
    uint16_t row_offset_ = 0;
    uint16_t hbin_ = 1, vbin_ = 1, timebase_ = 1, mode_ = ZEB_PAR_MODE_16_BIT;
    uint8_t io_config_ = 0, io_output_ = 0;

    // The exposure and its readout.
    bool held_open_ = false;
    double exposure_end_ = 0;
    Exposure taken_;  // before any: a dark frame of no time
    uint64_t frames_ = 0;
    int32_t next_row_ = 0;  // unbinned sensor row the next row starts at
    std::vector<uint16_t> frame_;
    int32_t frame_top_ = 0, frame_rows_ = 0;
    uint16_t frame_columns_ = 0, frame_hbin_ = 0, frame_vbin_ = 0, frame_left_ = 0;
    Cooler cooler_;
};

}  // namespace

std::unique_ptr<EcpDevice> make_parallel_camera(const ParallelCameraConfig& config,
                                                const Shared& shared, std::unique_ptr<Sky> sky)
{
    return std::make_unique<ParallelCamera>(config, shared, std::move(sky));
}

bool add_parallel_camera_faults(ParallelModel& model, const std::vector<ParallelFault>& faults)
{
    auto* camera = dynamic_cast<ParallelCamera*>(&model);
    if (camera)
        camera->add_faults(faults);
    return camera != nullptr;
}

bool clear_parallel_camera_faults(ParallelModel& model)
{
    auto* camera = dynamic_cast<ParallelCamera*>(&model);
    if (camera)
        camera->clear_faults();
    return camera != nullptr;
}

}  // namespace sim
