// Product-10 cameras: commands on endpoints 0x01/0x81, the image streamed
// on bulk endpoint 0x82 in the readout order of the geometry the camera
// reports with each exposure.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "sim/camera_models.h"
#include "sim/cooler.h"
#include "sim/exposure_timer.h"

namespace sim {
namespace {

// The only IN endpoint that carries image bytes; send_data and end_stream ignore every other
// endpoint.
constexpr uint8_t image_endpoint = 0x82;
// A frame larger than this is never rendered (only a camera reporting a
// geometry that describes no real sensor asks for one).
constexpr uint64_t largest_frame = uint64_t(1) << 30;

// Command fields are big-endian: the bytes 0x01 0x20 read as 0x0120 = 288, and be32 joins two such
// halves.
uint32_t be16(const uint8_t* p) { return uint32_t(p[0] << 8 | p[1]); }
uint32_t be32(const uint8_t* p) { return be16(p) << 16 | be16(p + 2); }

void put_be32(std::vector<uint8_t>& out, size_t at, uint32_t v)
{
    put_be16(out, at, v >> 16);
    put_be16(out, at + 2, v);
}

// A 16-bit fixed-point temperature with 8 fraction bits.
uint32_t fixed8(double degrees)
{
    // Rounds to 1/256 degree and clamps to the int16 range before the value is read as unsigned:
    // -10.5 degrees becomes -2688 and is sent as 0xF580 (62848); 200 degrees would be 51200 and is
    // clamped to 32767.
    return uint16_t(int16_t(std::clamp(std::lround(degrees * 256.0), -32768L, 32767L)));
}

class Camera10 : public CommandModel {
public:
    // The sky is built once from the config's sensor geometry and renders every later frame; the
    // cooler is built from the config's cooler settings.
    Camera10(const CameraConfig& c, const Shared& shared, const SkyMaker& sky)
        : CommandModel(0x01, 0x81), c_(c), shared_(shared), sky_(sky(sensor_geometry(c))),
          cooler_(c.cooler)
    {
    }

protected:
    // Request size for each command word, 2 bytes for any word not listed; word 0x0005 takes 64
    // bytes when the firmware release reports geometry and 32 otherwise.
    size_t request_length(uint16_t word, size_t) const override
    {
        switch (word) {
        case 0x0005:
            return reports_geometry() ? 64 : 32;
        case 0x000A:
            return 3;
        case 0x0013:
            return 6;
        case 0x0009:
        case 0x000B:
        case 0x000E:
        case 0x000F:
        case 0x0010:
        case 0x0011:
        case 0x0015:
        case 0x0016:
            return 4;
        default:
            return 2;
        }
    }

    void serve(uint16_t word, const uint8_t* request, size_t, std::vector<uint8_t>& reply) override
    {
        // Every command settles first, so an exposure whose readout has finished has its image
        // waiting on the image endpoint before the reply is formed.
        const double now = shared_.clock->now();
        settle(now);
        switch (word) {
        case 0x0001:  // revision, serial number, length of the information block
            put_be16(reply, 0, c_.hwrev);
            put_be16(reply, 2, c_.serno);
            put_be16(reply, 4, c_.info_length);
            break;
        case 0x0003:
            information(reply);
            break;
        case 0x0002:  // the two names, 32 bytes each
            put_text(reply, 0, 32, c_.sensor);
            put_text(reply, 32, 32, c_.model);
            break;
        case 0x0005:
            expose(now, request, reply);
            break;
        case 0x0006:
            put_be32(reply, 0, timer_.remaining_ms(now));
            break;
        case 0x0007:  // cancel: the exposure, its image and video end
            timer_.stop();
            drop_frame();
            video_ = false;
            put_be16(reply, 0, 0);
            break;
        case 0x0008:  // sensor and heat sink temperatures, cooler power
            put_be16(reply, 0, fixed8(cooler_.temperature(now)));
            put_be16(reply, 2, fixed8(cooler_.heat_sink(now)));
            put_be16(reply, 4, uint16_t(int16_t(std::lround(cooler_.power(now)))));
            // The three 16-bit values are followed by zero padding up to 14 bytes.
            reply.resize(14, 0);
            break;
        case 0x0009: {
            // The set-point comes as signed 8.8 fixed point in the second word: 0xF600 is int16
            // -2560, that is -10.0 degrees; the raw word is echoed back.
            const uint32_t v = be16(request + 2);
            cooler_.set_point(now, int16_t(v) / 256.0);
            put_be16(reply, 0, v);
            break;
        }
        case 0x000C:
            put_be32(reply, 0, timer_.status_word(now));
            break;
        case 0x000D:
            put_be16(reply, 0, mode_);
            break;
        case 0x000E: {
            const uint32_t mode = be16(request + 2);
            // A mode index past the configured list gets an empty 32-byte name rather than no
            // reply.
            put_text(reply, 0, 32, mode < c_.modes.size() ? c_.modes[mode] : "");
            break;
        }
        case 0x000F: {
            const uint32_t mode = be16(request + 2);
            // An out-of-range mode leaves the current one in place; the reply reports whichever
            // mode is in force afterwards.
            if (mode < c_.modes.size())
                mode_ = uint16_t(mode);
            put_be16(reply, 0, mode_);
            break;
        }
        case 0x0010:  // configure the I/O port
            io_direction_ = uint8_t(be16(request + 2));
            put_be16(reply, 0, 0);
            break;
        case 0x0011:
            io_value_ = uint8_t(be16(request + 2));
            put_be16(reply, 0, 0);
            break;
        case 0x0012:
            put_be16(reply, 0, io_value_);
            break;
        case 0x0015:  // end (1) or trigger (2) the exposure
            // Any other value changes nothing but still gets the zero reply.
            if (be16(request + 2) == 1)
                timer_.end(now);
            else if (be16(request + 2) == 2)
                timer_.trigger(now);
            put_be32(reply, 0, 0);
            break;
        case 0x0016:
            // The camera does not keep the fan speed; it only publishes it to the world, and only
            // when it has a name.
            publish("fan_speed", be16(request + 2));
            put_be16(reply, 0, 0);
            break;
        case 0x000A:  // shutter, background flush, TDI rate: kept, nothing to show
        case 0x000B:
        case 0x0013:
            put_be16(reply, 0, 0);
            break;
        default:
            break;  // not understood: no reply
        }
    }

    size_t send_data(uint8_t endpoint, uint8_t* data, size_t size) override
    {
        if (endpoint != image_endpoint)
            return 0;
        const double now = shared_.clock->now();
        settle(now);
        // Nothing is sent while no image is waiting, so a read during the exposure or readout
        // returns 0.
        if (!streaming_)
            return 0;
        // With a 1000-byte stream and 512-byte reads, the first read gets 512 bytes, the second
        // gets 488 and completes the frame, and later reads get 0 until the next readout.
        const size_t n = std::min(size, stream_.size() - sent_);
        std::memcpy(data, stream_.data() + sent_, n);
        sent_ += n;
        if (sent_ == stream_.size())
            frame_taken(now);
        return n;
    }

    void end_stream(uint8_t endpoint) override
    {
        // A stream cut short counts as a completed frame, so in video mode the next exposure still
        // starts.
        if (endpoint == image_endpoint)
            frame_taken(shared_.clock->now());
    }

private:
    // Firmware from release 0x0200 on reports the readout geometry with each exposure.
    bool reports_geometry() const { return c_.release >= 0x0200; }

    void information(std::vector<uint8_t>& reply) const
    {
        // The information block is little-endian, unlike the command words, and the visible area
        // goes out in the order [2], [3], [0], [1].
        put_le16(reply, 0, c_.array[0]);
        put_le16(reply, 2, c_.array[1]);
        put_le16(reply, 4, c_.visible[2]);
        put_le16(reply, 6, c_.visible[3]);
        put_le16(reply, 8, c_.visible[0]);
        put_le16(reply, 10, c_.visible[1]);
        put_float(reply, 12, c_.pixel[0]);
        put_float(reply, 16, c_.pixel[1]);
        // Capabilities sit at the odd offset 21; resizing to info_length then zero-pads or cuts
        // the block, and the default length 25 ends right after them.
        put_le32(reply, 21, c_.capabilities);
        reply.resize(c_.info_length, 0);
    }

    void expose(double now, const uint8_t* r, std::vector<uint8_t>& reply)
    {
        // After the command word the request holds columns, left, rows and top as 16-bit
        // big-endian values at bytes 2 to 9, the bin factors at 10 and 11, the exposure in ms at
        // 12 to 15, and the flag byte at 16.
        columns_ = be16(r + 2);
        ul_x_ = be16(r + 4);
        rows_ = be16(r + 6);
        ul_y_ = be16(r + 8);
        // A bin factor of 0 is read as 1.
        hbin_ = std::max<uint8_t>(r[10], 1);
        vbin_ = std::max<uint8_t>(r[11], 1);
        exposure_ms_ = be32(r + 12);
        flags_ = r[16];
        // Older firmware reports nothing and sends the image's rows in order.
        geometry_ =
            frame_geometry(reports_geometry() ? c_.readout : ReadoutConfig{}, columns_, rows_);
        // A new exposure discards any image still waiting or half sent.
        drop_frame();
        // Video needs both flag bit 0x10 in the request and capability bit 0x00010000; either one
        // alone gives a single frame.
        video_ = (flags_ & 0x10) && (c_.capabilities & 0x00010000);
        timer_.start(now, exposure_ms_ / 1000.0, c_.readout.seconds, flags_ & 0x06);
        publish("exposures", ++exposures_);
        // Only firmware that reports geometry gets the 64-byte layout; for older releases nothing
        // is added to the reply here.
        if (reports_geometry()) {
            const FrameGeometry& g = geometry_;
            reply.assign(64, 0);
            put_le16(reply, 0, g.grab_height);
            put_le16(reply, 2, g.top_flush);
            put_le16(reply, 4, g.bottom_flush);
            put_le16(reply, 11, g.left_width);
            put_le16(reply, 13, g.left_offset);
            put_le16(reply, 15, g.right_width);
            put_le16(reply, 17, g.right_offset);
            put_le16(reply, 44, g.bottom_height);
        }
    }

    // Once the readout is over, the image waits on the image endpoint.
    void settle(double now)
    {
        // Rendering happens only while no frame is streaming, so a frame already waiting or half
        // sent is not rendered again.
        if (!streaming_ && timer_.state(now) == ExposureTimer::State::ready)
            read_out(now);
    }

    // The sensor's image of the exposure, in readout order.
    void read_out(double now)
    {
        const FrameGeometry& g = geometry_;
        // The streamed frame covers both readout halves plus the bottom rows, not only the area
        // asked for, at 2 bytes per pixel.
        const uint64_t columns = uint64_t(g.left_width) + g.right_width;
        const uint64_t rows = uint64_t(g.grab_height) + g.bottom_height;
        // 4096 by 4096 pixels is 32 MiB and is rendered; 32768 by 32768 would be 2 GiB and is
        // skipped, leaving nothing to stream, so each later settle tries again and reads of the
        // image endpoint return 0.
        if (columns * rows * 2 > largest_frame)
            return;
        Exposure e;
        e.ul_x = int32_t(ul_x_);
        e.ul_y = int32_t(ul_y_);
        e.columns = int32_t(columns);
        e.rows = int32_t(rows);
        e.hbin = hbin_;
        e.vbin = vbin_;
        e.seconds = timer_.exposed_seconds(now);
        // Flag bit 0x01 keeps the shutter closed and bit 0x08 turns flood on.
        e.shutter_open = !(flags_ & 0x01);
        e.flood = flags_ & 0x08;
        e.sensor_celsius = cooler_.temperature(now);
        // Rendered frames are numbered from 0 across all exposures.
        e.frame_number = frames_++;
        stream_ = readout_stream(g, sky_->render(e));
        sent_ = 0;
        streaming_ = true;
    }

    void drop_frame()
    {
        streaming_ = false;
        stream_.clear();
        sent_ = 0;
    }

    // The whole frame has gone (or the camera ended it): idle, or in video
    // mode the next frame's exposure.
    void frame_taken(double now)
    {
        drop_frame();
        // In video mode the next exposure starts at once with the same exposure time and readout
        // length, but without the flag bits of the first request.
        timer_.downloaded();
        if (video_)
            timer_.start(now, exposure_ms_ / 1000.0, c_.readout.seconds, false);
    }

    void publish(const char* quantity, double value)
    {
        // A camera without a name publishes nothing; one named "zebcam0" publishes, for example,
        // "zebcam0.exposures".
        if (!c_.name.empty())
            shared_.world->set(c_.name + "." + quantity, value);
    }

    CameraConfig c_;
    Shared shared_;
    std::unique_ptr<Sky> sky_;
    Cooler cooler_;
    ExposureTimer timer_;
    // The exposure asked for.
    uint32_t columns_ = 0, rows_ = 0, ul_x_ = 0, ul_y_ = 0, exposure_ms_ = 0;
    int32_t hbin_ = 1, vbin_ = 1;
    uint8_t flags_ = 0;
    FrameGeometry geometry_;
    // Its image, as far as it has been sent.
    std::vector<uint8_t> stream_;
    size_t sent_ = 0;
    bool streaming_ = false;
    bool video_ = false;
    uint64_t frames_ = 0, exposures_ = 0;
    uint16_t mode_ = 0;
    uint8_t io_value_ = 0, io_direction_ = 0;
};

}  // namespace

std::unique_ptr<UsbModel> make_camera10(const CameraConfig& config, const Shared& shared,
                                        const SkyMaker& sky)
{
    // The only way to build a Camera10, whose class stays private to this file.
    return std::make_unique<Camera10>(config, shared, sky);
}

}  // namespace sim
