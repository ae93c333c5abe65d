// Product-2 cameras: commands and image rows on the product's endpoints
// (libzeb/contract/camera2_protocol.h).  Firmware before 0x0201 does not
// know its sensor's geometry until the host tells it.  The host reads the
// sensor row by row: it flushes the rows above the image, reads the image's
// rows in batches, and flushes the rest.
#include <algorithm>
#include <cmath>

#include "libzeb/contract/camera2_protocol.h"
#include "libzeb/contract/products.h"
#include "sim/devices/camera_models.h"
#include "sim/devices/cooler.h"
#include "sim/devices/exposure_timer.h"

namespace sim {
namespace {

uint32_t be16(const uint8_t* p) { return uint32_t(p[0] << 8 | p[1]); }

const zeb_usb_product& product = *zeb_find_usb_product(2);

class Camera2 : public CommandModel {
public:
    Camera2(const CameraConfig& c, const Shared& shared, SkyMaker sky)
        : CommandModel(product.out_endpoint, product.in_endpoint), c_(c), shared_(shared),
          make_sky_(std::move(sky)), sky_(make_sky_(sensor_geometry(c))), cooler_(c.cooler)
    {
    }

protected:
    size_t request_length(uint16_t word, size_t pending) const override
    {
        switch (word) {
        case ZEB_P2_SET_GEOMETRY:
            return 14;
        case ZEB_P2_TEMPERATURE:  // set (4 bytes) or read (2) the temperature
            return pending >= 4 ? 4 : 2;
        case ZEB_P2_SET_EXPOSURE_TIME:
            return 8;
        case ZEB_P2_SET_CORNER:
        case ZEB_P2_SET_BINS:
        case ZEB_P2_SET_FLUSH_BINS:
        case ZEB_P2_READ_ROWS:
            return 6;
        case ZEB_P2_START_EXPOSURE:
        case ZEB_P2_CANCEL_EXPOSURE:
        case ZEB_P2_FLUSH_ROWS:
        case ZEB_P2_BACKGROUND_FLUSH:
            return 4;
        case ZEB_P2_SHUTTER:
        case ZEB_P2_WRITE_IOPORT:
        case ZEB_P2_CONFIGURE_IOPORT:
            return 3;
        default:
            return 2;
        }
    }

    void serve(uint16_t word, const uint8_t* request, size_t length,
               std::vector<uint8_t>& reply) override
    {
        const double now = shared_.clock->now();
        auto be16_at = [&](size_t at) { return be16(request + at); };
        switch (word) {
        case ZEB_P2_GET_HWREV:
            put_be16(reply, 0, c_.hwrev);
            break;
        case ZEB_P2_GET_MODEL_ID:
            put_be16(reply, 0, c_.model_id);
            break;
        case ZEB_P2_GET_SERIAL:
            put_be16(reply, 0, c_.serno);
            break;
        case ZEB_P2_SET_GEOMETRY:  // no reply
            c_.array = {be16_at(ZEB_P2_GEOMETRY_ARRAY_WIDTH),
                        be16_at(ZEB_P2_GEOMETRY_ARRAY_HEIGHT)};
            c_.visible = {
                be16_at(ZEB_P2_GEOMETRY_VISIBLE_LEFT), be16_at(ZEB_P2_GEOMETRY_VISIBLE_TOP),
                be16_at(ZEB_P2_GEOMETRY_VISIBLE_WIDTH), be16_at(ZEB_P2_GEOMETRY_VISIBLE_HEIGHT)};
            sky_ = make_sky_(sensor_geometry(c_));
            break;
        case ZEB_P2_GET_CALIBRATION:
            reply.assign(64, 0);
            put_float(reply, ZEB_P2_CALIBRATION_SLOPE, c_.slope);
            put_float(reply, ZEB_P2_CALIBRATION_INTERCEPT, c_.intercept);
            put_float(reply, ZEB_P2_CALIBRATION_PIXEL_WIDTH, c_.pixel[0]);
            put_float(reply, ZEB_P2_CALIBRATION_PIXEL_HEIGHT, c_.pixel[1]);
            break;
        case ZEB_P2_GET_NAME:
            put_text(reply, 0, 32, c_.model);
            break;
        case ZEB_P2_GET_ARRAY:
            put_be16(reply, 0, c_.array[0]);
            put_be16(reply, 2, c_.array[1]);
            break;
        case ZEB_P2_GET_VISIBLE_CORNER:
            put_be16(reply, 0, c_.visible[0]);
            put_be16(reply, 2, c_.visible[1]);
            break;
        case ZEB_P2_GET_VISIBLE_SIZE:
            put_be16(reply, 0, c_.visible[2]);
            put_be16(reply, 2, c_.visible[3]);
            break;
        case ZEB_P2_TEMPERATURE:
            if (length == 4) {
                cooler_.set_point(now, be16_at(2) * c_.slope + c_.intercept);
            } else {
                const double ad =
                    c_.slope == 0
                        ? 255
                        : std::round((cooler_.temperature(now) - c_.intercept) / c_.slope);
                put_be16(reply, 0, uint32_t(std::clamp(ad, 0.0, 255.0)));
            }
            break;
        case ZEB_P2_SET_CORNER:
            ul_x_ = be16_at(2);
            break;
        case ZEB_P2_SET_BINS:
            hbin_ = std::max<uint32_t>(be16_at(2), 1);
            vbin_ = std::max<uint32_t>(be16_at(4), 1);
            break;
        case ZEB_P2_SET_EXPOSURE_TIME:
            exposure_ms_ = be16_at(4) << 16 | be16_at(6);
            break;
        case ZEB_P2_START_EXPOSURE:
            dark_ = be16_at(2) & ZEB_P2_FLAG_DARK;
            timer_.start(now, exposure_ms_ / 1000.0, 0, be16_at(2) & ZEB_P2_FLAG_TRIGGER);
            image_.clear();
            row_ = 0;
            publish("exposures", ++exposures_);
            break;
        case ZEB_P2_CANCEL_EXPOSURE:
            timer_.stop();
            image_.clear();
            break;
        case ZEB_P2_EXPOSURE_STATUS: {
            const uint32_t ms = timer_.remaining_ms(now);
            put_be16(reply, 0, ms >> 16);
            put_be16(reply, 2, ms);
            break;
        }
        case ZEB_P2_FLUSH_ROWS:  // they are cleared, not sent
            row_ += be16_at(2);
            publish("flushes", ++flushes_);
            publish("flushed_rows", flushed_rows_ += be16_at(2));
            break;
        case ZEB_P2_READ_ROWS:
            read_rows(now, be16_at(2), be16_at(4), reply);
            break;
        case ZEB_P2_READ_IOPORT:
            reply.push_back(io_value_);
            break;
        case ZEB_P2_WRITE_IOPORT:
            io_value_ = request[2];
            break;
        case ZEB_P2_SET_FLUSH_BINS:  // flush binning, shutter, I/O direction, background flush:
                                     // kept
        case ZEB_P2_SHUTTER:
        case ZEB_P2_CONFIGURE_IOPORT:
        case ZEB_P2_BACKGROUND_FLUSH:
            break;
        default:
            break;  // not understood: no reply
        }
    }

private:
    // Rows from the readout position on, `columns` binned pixels each from
    // the corner's column; nothing while the exposure is still going.
    void read_rows(double now, uint32_t columns, uint32_t count, std::vector<uint8_t>& reply)
    {
        if (timer_.state(now) != ExposureTimer::State::ready || count == 0)
            return;
        // The image from here to the sensor's last row, rendered once and
        // read on as long as the host reads on.
        const int64_t first = (row_ - image_row_) / vbin_;
        if (image_.empty() || columns != image_columns_ || row_ < image_row_ ||
            (row_ - image_row_) % vbin_ != 0 || first + count > image_rows_) {
            image_row_ = row_;
            image_columns_ = columns;
            image_rows_ =
                std::max<int64_t>(count, (int64_t(c_.array[1]) - row_ + vbin_ - 1) / vbin_);
            Exposure e;
            e.ul_x = int32_t(ul_x_);
            e.ul_y = int32_t(row_);
            e.columns = int32_t(columns);
            e.rows = int32_t(image_rows_);
            e.hbin = int32_t(hbin_);
            e.vbin = int32_t(vbin_);
            e.seconds = timer_.exposed_seconds(now);
            e.shutter_open = !dark_;
            e.sensor_celsius = cooler_.temperature(now);
            e.frame_number = exposures_;
            // Kept as the camera sends it: most significant byte first,
            // whatever the host's order, and on hardware 0x01xx each value
            // less half the range.
            const std::vector<uint16_t> image = sky_->render(e);
            const uint16_t offset = zeb_p2_sample_offset(c_.hwrev);
            image_.resize(image.size() * 2);
            for (size_t i = 0; i < image.size(); ++i) {
                const uint16_t v = uint16_t(image[i] - offset);
                image_[2 * i] = uint8_t(v >> 8);
                image_[2 * i + 1] = uint8_t(v);
            }
        }
        const size_t at = size_t((row_ - image_row_) / vbin_) * columns * 2;
        reply.assign(image_.begin() + std::ptrdiff_t(at),
                     image_.begin() + std::ptrdiff_t(at + size_t(columns) * count * 2));
        row_ += int64_t(count) * vbin_;
    }

    void publish(const char* quantity, double value)
    {
        if (!c_.name.empty())
            shared_.world->set(c_.name + "." + quantity, value);
    }

    CameraConfig c_;
    Shared shared_;
    SkyMaker make_sky_;
    std::unique_ptr<Sky> sky_;
    Cooler cooler_;
    ExposureTimer timer_;
    uint32_t ul_x_ = 0, hbin_ = 1, vbin_ = 1, exposure_ms_ = 0;
    bool dark_ = false;
    int64_t row_ = 0;  // the sensor row the next read or flush starts at
    // The rendered image as it is sent: from sensor row image_row_,
    // image_rows_ binned rows of image_columns_ pixels, two bytes each.
    std::vector<uint8_t> image_;
    int64_t image_row_ = 0, image_rows_ = 0;
    uint32_t image_columns_ = 0;
    uint64_t exposures_ = 0, flushes_ = 0, flushed_rows_ = 0;
    uint8_t io_value_ = 0;
};

}  // namespace

std::unique_ptr<UsbModel> make_camera2(const CameraConfig& config, const Shared& shared,
                                       SkyMaker sky)
{
    return std::make_unique<Camera2>(config, shared, std::move(sky));
}

}  // namespace sim
