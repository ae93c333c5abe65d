// Product-2 cameras: command endpoints 0x02/0x82.  Firmware before 0x0201
// does not know its sensor's geometry until the host tells it (0x0007).
#include "sim/camera_models.h"

namespace sim {
namespace {

class Camera2 : public CommandModel {
public:
    explicit Camera2(const CameraConfig& c) : CommandModel(0x02, 0x82), c_(c) {}

protected:
    size_t request_length(uint16_t word) const override { return word == 0x0007 ? 14 : 2; }

    void serve(uint16_t word, const uint8_t* request, size_t, std::vector<uint8_t>& reply) override
    {
        auto be16 = [&](size_t at) { return uint32_t(request[at] << 8 | request[at + 1]); };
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
            c_.array = {be16(2), be16(4)};
            c_.visible = {be16(10), be16(12), be16(6), be16(8)};
            break;
        case 0x0008:  // calibration block
            reply.assign(64, 0);
            put_float(reply, 23, c_.slope);
            put_float(reply, 27, c_.intercept);
            put_float(reply, 31, c_.pixel[0]);
            put_float(reply, 35, c_.pixel[1]);
            break;
        case 0x0001:
            put_text(reply, 0, 32, c_.name);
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
        default:
            break;  // not understood: no reply
        }
    }

private:
    CameraConfig c_;
};

}  // namespace

std::unique_ptr<UsbModel> make_camera2(const CameraConfig& config)
{
    return std::make_unique<Camera2>(config);
}

}  // namespace sim
