// Product-2 cameras: commands and image rows on endpoints 0x02/0x82.
// Firmware before 0x0201 does not know its sensor's geometry until the host
// tells it (0x0007).  The host reads the sensor row by row: it flushes the
// rows above the image, reads the image's rows in batches (0x010D), and
// flushes the rest.
#include <algorithm>
#include <cmath>

#include "sim/camera_models.h"
#include "sim/cooler.h"
#include "sim/exposure_timer.h"

namespace sim {
namespace {

uint32_t be16(const uint8_t* p) { return uint32_t(p[0] << 8 | p[1]); }

class Camera2 : public CommandModel {
public:
    Camera2(const CameraConfig& c, const Shared& shared, SkyMaker sky)
        : CommandModel(0x02, 0x82), c_(c), shared_(shared), make_sky_(std::move(sky)),
          sky_(make_sky_(sensor_geometry(c))), cooler_(c.cooler)
    {
    }

protected:
    size_t request_length(uint16_t word, size_t pending) const override
    {
        switch (word) {
        case 0x0007:
            return 14;
        case 0x0104:  // set (4 bytes) or read (2) the temperature
            return pending >= 4 ? 4 : 2;
        case 0x0108:
            return 8;
        case 0x0105:
        case 0x0106:
        case 0x0107:
        case 0x010D:
            return 6;
        case 0x0109:
        case 0x010A:
        case 0x010C:
        case 0x0114:
            return 4;
        case 0x010F:
        case 0x0110:
        case 0x0112:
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
        case 0x0006:
            put_be16(reply, 0, c_.hwrev);
            break;
        case 0x0004:
            put_be16(reply, 0, c_.model_id);
            break;
        case 0x0005:
            put_be16(reply, 0, c_.serno);
            break;
        case 0x0007:  // the host tells the geometry: no reply
            c_.array = {be16_at(2), be16_at(4)};
            c_.visible = {be16_at(10), be16_at(12), be16_at(6), be16_at(8)};
            sky_ = make_sky_(sensor_geometry(c_));
            break;
        case 0x0008:  // calibration block
            reply.assign(64, 0);
            put_float(reply, 23, c_.slope);
            put_float(reply, 27, c_.intercept);
            put_float(reply, 31, c_.pixel[0]);
            put_float(reply, 35, c_.pixel[1]);
            break;
        case 0x0001:
            put_text(reply, 0, 32, c_.model);
            break;
        case 0x0100:
            put_be16(reply, 0, c_.array[0]);
            put_be16(reply, 2, c_.array[1]);
            break;
        case 0x0102:
            put_be16(reply, 0, c_.visible[0]);
            put_be16(reply, 2, c_.visible[1]);
            break;
        case 0x0103:
            put_be16(reply, 0, c_.visible[2]);
            put_be16(reply, 2, c_.visible[3]);
            break;
        case 0x0104:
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
        case 0x0105:
            ul_x_ = be16_at(2);
            break;
        case 0x0106:
            hbin_ = std::max<uint32_t>(be16_at(2), 1);
            vbin_ = std::max<uint32_t>(be16_at(4), 1);
            break;
        case 0x0108:
            exposure_ms_ = be16_at(4) << 16 | be16_at(6);
            break;
        case 0x0109:  // flags: 0x0001 dark, 0x0004 wait for the trigger
            dark_ = be16_at(2) & 0x0001;
            timer_.start(now, exposure_ms_ / 1000.0, 0, be16_at(2) & 0x0004);
            image_.clear();
            row_ = 0;
            publish("exposures", ++exposures_);
            break;
        case 0x010A:
            timer_.stop();
            image_.clear();
            break;
        case 0x010B: {
            const uint32_t ms = timer_.remaining_ms(now);
            put_be16(reply, 0, ms >> 16);
            put_be16(reply, 2, ms);
            break;
        }
        case 0x010C:  // flush rows: they are cleared, not sent
            row_ += be16_at(2);
            publish("flushes", ++flushes_);
            publish("flushed_rows", flushed_rows_ += be16_at(2));
            break;
        case 0x010D:
            read_rows(now, be16_at(2), be16_at(4), reply);
            break;
        case 0x0111:
            reply.push_back(io_value_);
            break;
        case 0x0110:
            io_value_ = request[2];
            break;
        case 0x0107:  // flush binning, shutter, I/O direction, background flush: kept
        case 0x010F:
        case 0x0112:
        case 0x0114:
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
            image_ = sky_->render(e);
        }
        const int64_t at = (row_ - image_row_) / vbin_;
        // Hardware 0x01xx sends each value less half the range.
        const uint16_t offset = (c_.hwrev >> 8) == 0x01 ? 0x8000 : 0;
        reply.resize(size_t(columns) * count * 2);
        uint8_t* out = reply.data();
        for (size_t i = 0; i < size_t(columns) * count; ++i) {
            const uint16_t v = uint16_t(image_[size_t(at) * columns + i] - offset);
            *out++ = uint8_t(v >> 8);
            *out++ = uint8_t(v);
        }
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
    // The rendered image: from sensor row image_row_, image_rows_ binned
    // rows of image_columns_ pixels.
    std::vector<uint16_t> image_;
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
