// Product-10 cameras: commands on the product's endpoints, the image
// streamed on its image endpoint in the readout order of the geometry the
// camera reports with each exposure (libzeb/contract/camera10_protocol.h).
#include <algorithm>
#include <cmath>
#include <cstring>

#include "libzeb/contract/camera10_protocol.h"
#include "libzeb/contract/products.h"
#include "sim/devices/camera_models.h"
#include "sim/devices/cooler.h"
#include "sim/devices/exposure_timer.h"

namespace sim {
namespace {

// Image data goes out only on this endpoint; send_data gives 0 bytes on any other.
constexpr uint8_t image_endpoint = ZEB_CAMERA10_IMAGE_ENDPOINT;
// Dereferenced without a check, so the library's product table must hold product 10 when this is
// initialized.
const zeb_usb_product& product = *zeb_find_usb_product(10);

// Big-endian reads: be16 of {0x01, 0x20} gives 0x0120, and be32 joins two such halves, high half
// first.
uint32_t be16(const uint8_t* p) { return uint32_t(p[0] << 8 | p[1]); }
uint32_t be32(const uint8_t* p) { return be16(p) << 16 | be16(p + 2); }

// Writes the high 16 bits at `at` and the low 16 bits at at + 2, each through put_be16.
void put_be32(std::vector<uint8_t>& out, size_t at, uint32_t v)
{
    put_be16(out, at, v >> 16);
    put_be16(out, at + 2, v);
}

// A 16-bit fixed-point temperature with 8 fraction bits.
uint32_t fixed8(double degrees)
{
    // Scales by 256, rounds, clamps to the int16 range, and reinterprets the result as unsigned 16
    // bits. For example, -10.5 gives -2688, which is sent as 0xF580.
    return uint16_t(int16_t(std::clamp(std::lround(degrees * 256.0), -32768L, 32767L)));
}

// Answers each command word in serve. An expose request starts the timer. settle turns a finished
// readout into a byte stream, and send_data hands the stream out in pieces until frame_taken ends
// the frame. In video mode, frame_taken starts the next exposure.
class Camera10 : public CommandModel {
public:
    // The sky is made once, from the sensor geometry of the config. The cooler starts from the
    // config's cooler settings.
    Camera10(const CameraConfig& c, const Shared& shared, const SkyMaker& sky)
        : CommandModel(product.out_endpoint, product.in_endpoint), c_(c), shared_(shared),
          sky_(sky(sensor_geometry(c))), cooler_(c.cooler)
    {
    }

protected:
    // Gives the number of bytes to expect in each request. The expose request grows from 32 to 64
    // bytes with geometry-reporting firmware, and any word not listed takes 2.
    size_t request_length(uint16_t word, size_t) const override
    {
        switch (word) {
        case ZEB_P10_EXPOSE:
            return reports_geometry() ? 64 : 32;
        case ZEB_P10_SHUTTER:
            return 3;
        case ZEB_P10_SET_TDI:
            return 6;
        case ZEB_P10_SET_TEMPERATURE:
        case ZEB_P10_BACKGROUND_FLUSH:
        case ZEB_P10_GET_MODE_NAME:
        case ZEB_P10_SET_MODE:
        case ZEB_P10_CONFIGURE_IOPORT:
        case ZEB_P10_WRITE_IOPORT:
        case ZEB_P10_EXPOSURE_CONTROL:
        case ZEB_P10_SET_FAN_SPEED:
            return 4;
        default:
            return 2;
        }
    }

    void serve(uint16_t word, const uint8_t* request, size_t, std::vector<uint8_t>& reply) override
    {
        // settle runs before every command, so a status read after the readout time already finds
        // the image waiting.
        const double now = shared_.clock->now();
        settle(now);
        switch (word) {
        case ZEB_P10_GET_IDENTITY:  // revision, serial number, length of the information block
            put_be16(reply, 0, c_.hwrev);
            put_be16(reply, 2, c_.serno);
            put_be16(reply, 4, c_.info_length);
            break;
        case ZEB_P10_GET_INFORMATION:
            information(reply);
            break;
        case ZEB_P10_GET_NAMES:
            put_text(reply, 0, 32, c_.sensor);
            put_text(reply, 32, 32, c_.model);
            break;
        case ZEB_P10_EXPOSE:
            expose(now, request, reply);
            break;
        case ZEB_P10_EXPOSURE_STATUS:
            put_be32(reply, 0, timer_.remaining_ms(now));
            break;
        case ZEB_P10_CANCEL_EXPOSURE:  // the exposure, its image and video end
            timer_.stop();
            drop_frame();
            video_ = false;
            put_be16(reply, 0, 0);
            break;
        case ZEB_P10_READ_TEMPERATURES:
            // The two temperatures are sent in fixed8 form and the power as a rounded signed
            // number. The reply is padded with zeros to 14 bytes.
            put_be16(reply, 0, fixed8(cooler_.temperature(now)));
            put_be16(reply, 2, fixed8(cooler_.heat_sink(now)));
            put_be16(reply, 4, uint16_t(int16_t(std::lround(cooler_.power(now)))));
            reply.resize(14, 0);
            break;
        case ZEB_P10_SET_TEMPERATURE: {
            // The set point arrives in the same fixed8 form, so 0xF580 becomes -10.5 degrees. It
            // is echoed back unchanged.
            const uint32_t v = be16(request + 2);
            cooler_.set_point(now, int16_t(v) / 256.0);
            put_be16(reply, 0, v);
            break;
        }
        case ZEB_P10_DEVICE_STATUS:
            put_be32(reply, 0, timer_.status_word(now));
            break;
        case ZEB_P10_GET_MODE:
            put_be16(reply, 0, mode_);
            break;
        case ZEB_P10_GET_MODE_NAME: {
            const uint32_t mode = be16(request + 2);
            // A mode number beyond the configured list reads as an empty name. SET_MODE ignores
            // such a number and replies with the mode it keeps.
            put_text(reply, 0, 32, mode < c_.modes.size() ? c_.modes[mode] : "");
            break;
        }
        case ZEB_P10_SET_MODE: {
            const uint32_t mode = be16(request + 2);
            if (mode < c_.modes.size())
                mode_ = uint16_t(mode);
            put_be16(reply, 0, mode_);
            break;
        }
        case ZEB_P10_CONFIGURE_IOPORT:
            io_direction_ = uint8_t(be16(request + 2));
            put_be16(reply, 0, 0);
            break;
        case ZEB_P10_WRITE_IOPORT:
            io_value_ = uint8_t(be16(request + 2));
            put_be16(reply, 0, 0);
            break;
        case ZEB_P10_READ_IOPORT:
            put_be16(reply, 0, io_value_);
            break;
        case ZEB_P10_EXPOSURE_CONTROL:
            // End and trigger are passed to the timer. Any other value is ignored but still
            // answered with the zero reply.
            if (be16(request + 2) == ZEB_P10_END_EXPOSURE)
                timer_.end(now);
            else if (be16(request + 2) == ZEB_P10_TRIGGER_EXPOSURE)
                timer_.trigger(now);
            put_be32(reply, 0, 0);
            break;
        case ZEB_P10_SET_FAN_SPEED:
            // The fan speed is only published to the world under the camera's name.
            publish("fan_speed", be16(request + 2));
            put_be16(reply, 0, 0);
            break;
        case ZEB_P10_SHUTTER:  // shutter, background flush, TDI rate: kept, nothing to show
        case ZEB_P10_BACKGROUND_FLUSH:
        case ZEB_P10_SET_TDI:
            put_be16(reply, 0, 0);
            break;
        default:
            break;  // not understood: no reply
        }
    }

    // Hands out the next piece of the image stream, or 0 bytes while there is no frame. Sending
    // the last byte ends the frame. For example, a 1000-byte stream read in 512-byte pieces gives
    // 512, then 488, and then the frame is taken.
    size_t send_data(uint8_t endpoint, uint8_t* data, size_t size) override
    {
        if (endpoint != image_endpoint)
            return 0;
        const double now = shared_.clock->now();
        settle(now);
        if (!streaming_)
            return 0;
        // An image of no rows has an empty stream, whose data() may be null.
        const size_t n = std::min(size, stream_.size() - sent_);
        if (n > 0)
            std::memcpy(data, stream_.data() + sent_, n);
        sent_ += n;
        // An empty stream matches at once, so its first read ends the frame with 0 bytes sent.
        if (sent_ == stream_.size())
            frame_taken(now);
        return n;
    }

    // The host ending the stream early counts as taking the whole frame, including restarting in
    // video mode.
    void end_stream(uint8_t endpoint) override
    {
        if (endpoint == image_endpoint)
            frame_taken(shared_.clock->now());
    }

private:
    // Firmware from ZEB_P10_GEOMETRY_FWREV on reports the geometry with each exposure and reads
    // out in the configured order.
    bool reports_geometry() const { return c_.release >= ZEB_P10_GEOMETRY_FWREV; }

    // Fields are written at the library's offsets, and the block is then padded or cut to
    // info_length, the length GET_IDENTITY announces.
    void information(std::vector<uint8_t>& reply) const
    {
        put_le16(reply, ZEB_P10_INFO_ARRAY_WIDTH, c_.array[0]);
        put_le16(reply, ZEB_P10_INFO_ARRAY_HEIGHT, c_.array[1]);
        put_le16(reply, ZEB_P10_INFO_VISIBLE_WIDTH, c_.visible[2]);
        put_le16(reply, ZEB_P10_INFO_VISIBLE_HEIGHT, c_.visible[3]);
        put_le16(reply, ZEB_P10_INFO_VISIBLE_LEFT, c_.visible[0]);
        put_le16(reply, ZEB_P10_INFO_VISIBLE_TOP, c_.visible[1]);
        put_float(reply, ZEB_P10_INFO_PIXEL_WIDTH, c_.pixel[0]);
        put_float(reply, ZEB_P10_INFO_PIXEL_HEIGHT, c_.pixel[1]);
        put_le32(reply, ZEB_P10_INFO_CAPABILITIES, c_.capabilities);
        reply.resize(c_.info_length, 0);
    }

    // Bin factors of 0 count as 1. Starting an exposure drops any frame still waiting. Video runs
    // only when the request asks for it and the capabilities allow it. Either trigger flag makes
    // the timer wait for a trigger.
    void expose(double now, const uint8_t* r, std::vector<uint8_t>& reply)
    {
        columns_ = be16(r + ZEB_P10_EXPOSE_COLUMNS);
        ul_x_ = be16(r + ZEB_P10_EXPOSE_LEFT);
        rows_ = be16(r + ZEB_P10_EXPOSE_ROWS);
        ul_y_ = be16(r + ZEB_P10_EXPOSE_TOP);
        hbin_ = std::max<uint8_t>(r[ZEB_P10_EXPOSE_HBIN], 1);
        vbin_ = std::max<uint8_t>(r[ZEB_P10_EXPOSE_VBIN], 1);
        exposure_ms_ = be32(r + ZEB_P10_EXPOSE_TIME);
        flags_ = r[ZEB_P10_EXPOSE_FLAGS];
        // Older firmware reports nothing and sends the image's rows in order.
        geometry_ =
            frame_geometry(reports_geometry() ? c_.readout : ReadoutConfig{}, columns_, rows_);
        drop_frame();
        video_ = (flags_ & ZEB_P10_FLAG_VIDEO) && (c_.capabilities & ZEB_P10_CAPABILITY_VIDEO);
        timer_.start(now, exposure_ms_ / 1000.0, c_.readout.seconds,
                     flags_ & (ZEB_P10_FLAG_TRIGGER_LOW | ZEB_P10_FLAG_TRIGGER_HIGH));
        publish("exposures", ++exposures_);
        if (reports_geometry()) {
            // The 64-byte reply copies each field listed in zeb_p10_geometry_reply from geometry_
            // to its offset; bytes not listed stay 0.
            reply.assign(64, 0);
            for (const zeb_p10_geometry_field& f : zeb_p10_geometry_reply)
                put_le16(reply, size_t(f.at), uint32_t(geometry_.*f.field));
        }
    }

    // Once the readout is over, the image waits on the image endpoint.
    void settle(double now)
    {
        // Only one readout per exposure: once streaming_ is set, the ready state is not acted on
        // again until the frame is dropped.
        if (!streaming_ && timer_.state(now) == ExposureTimer::State::ready)
            read_out(now);
    }

    // The sensor's image of the exposure, in readout order.
    void read_out(double now)
    {
        const zeb_frame_geometry& g = geometry_;
        const uint64_t columns = uint64_t(g.left_width) + g.right_width;
        const uint64_t rows = uint64_t(g.grab_height) + g.bottom_height;
        // Two bytes per pixel: 4000 x 3000 needs 24,000,000 bytes. A frame above largest_frame is
        // not read out, so streaming_ stays false, send_data gives 0, and every later settle tries
        // again.
        if (columns * rows * 2 > c_.largest_frame)
            return;
        Exposure e;
        e.ul_x = int32_t(ul_x_);
        e.ul_y = int32_t(ul_y_);
        e.columns = int32_t(columns);
        e.rows = int32_t(rows);
        e.hbin = hbin_;
        e.vbin = vbin_;
        e.seconds = timer_.exposed_seconds(now);
        e.shutter_open = !(flags_ & ZEB_P10_FLAG_DARK);
        e.flood = flags_ & ZEB_P10_FLAG_FLOOD;
        e.sensor_celsius = cooler_.temperature(now);
        // frame_number counts readouts, not exposure requests.
        e.frame_number = frames_++;
        // The rendered image is reordered into readout order in stream_, and sending restarts from
        // byte 0.
        readout_stream(g, sky_->render(e), stream_);
        sent_ = 0;
        streaming_ = true;
    }

    void drop_frame()
    {
        streaming_ = false;
        // Its memory stays, as a camera's does: the next frame is read out
        // into it, and giving it back and taking it again would cost as
        // much as the download itself.
        stream_.clear();
        sent_ = 0;
    }

    // The whole frame has gone (or the camera ended it): idle, or in video
    // mode the next frame's exposure.
    void frame_taken(double now)
    {
        // In video mode, the next exposure starts at once, with the same time and no trigger.
        drop_frame();
        timer_.downloaded();
        if (video_)
            timer_.start(now, exposure_ms_ / 1000.0, c_.readout.seconds, false);
    }

    // Nothing is published for an unnamed camera. Values go to the world as "<name>.<quantity>",
    // so a camera named cam1 publishes "cam1.exposures".
    void publish(const char* quantity, double value)
    {
        if (!c_.name.empty())
            shared_.world->set(c_.name + "." + quantity, value);
    }

    // A copy, so the config passed to make_camera10 need not outlive the camera.
    CameraConfig c_;
    Shared shared_;
    std::unique_ptr<Sky> sky_;
    Cooler cooler_;
    ExposureTimer timer_;
    // The exposure asked for.
    uint32_t columns_ = 0, rows_ = 0, ul_x_ = 0, ul_y_ = 0, exposure_ms_ = 0;
    int32_t hbin_ = 1, vbin_ = 1;
    uint8_t flags_ = 0;
    // The geometry of the last expose request, used when its image is read out.
    zeb_frame_geometry geometry_ = {};
    // Its image, as far as it has been sent.
    std::vector<uint8_t> stream_;
    size_t sent_ = 0;
    bool streaming_ = false;
    bool video_ = false;
    // frames_ counts readouts and exposures_ counts expose requests; the two differ when a frame
    // is dropped or never read out.
    uint64_t frames_ = 0, exposures_ = 0;
    uint16_t mode_ = 0;
    uint8_t io_value_ = 0, io_direction_ = 0;
};

}  // namespace

std::unique_ptr<UsbModel> make_camera10(const CameraConfig& config, const Shared& shared,
                                        const SkyMaker& sky)
{
    return std::make_unique<Camera10>(config, shared, sky);
}

}  // namespace sim
