// Product-10 cameras: command endpoints 0x01/0x81.
#include "sim/camera_models.h"

namespace sim {
namespace {

class Camera10 : public CommandModel {
public:
    explicit Camera10(const CameraConfig& c) : CommandModel(0x01, 0x81), c_(c) {}

protected:
    void serve(uint16_t word, const uint8_t*, size_t, std::vector<uint8_t>& reply) override
    {
        switch (word) {
        case 0x0001:  // revision, serial number, length of the information block
            put_be16(reply, 0, c_.hwrev);
            put_be16(reply, 2, c_.serno);
            put_be16(reply, 4, c_.info_length);
            break;
        case 0x0003: {  // the information block
            std::vector<uint8_t> info;
            put_le16(info, 0, c_.array[0]);
            put_le16(info, 2, c_.array[1]);
            put_le16(info, 4, c_.visible[2]);
            put_le16(info, 6, c_.visible[3]);
            put_le16(info, 8, c_.visible[0]);
            put_le16(info, 10, c_.visible[1]);
            put_float(info, 12, c_.pixel[0]);
            put_float(info, 16, c_.pixel[1]);
            put_le32(info, 21, c_.capabilities);
            info.resize(c_.info_length, 0);
            reply = info;
            break;
        }
        case 0x0002:  // the two names, 32 bytes each
            put_text(reply, 0, 32, c_.sensor);
            put_text(reply, 32, 32, c_.name);
            break;
        default:
            break;  // not understood: no reply
        }
    }

private:
    CameraConfig c_;
};

}  // namespace

std::unique_ptr<UsbModel> make_camera10(const CameraConfig& config)
{
    return std::make_unique<Camera10>(config);
}

}  // namespace sim
