// A device that answers requests on its command endpoints: each request is a
// 16-bit word (most significant byte first) and its data; its reply waits on
// the command IN endpoint until the host reads it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "sim/bus/usb_model.h"

namespace sim {

class CommandModel : public UsbModel {
public:
    CommandModel(uint8_t out_endpoint, uint8_t in_endpoint)
        : out_endpoint_(out_endpoint), in_endpoint_(in_endpoint)
    {
    }
    void receive(uint8_t endpoint, const uint8_t* data, size_t size) override;
    size_t send(uint8_t endpoint, uint8_t* data, size_t size) override;

protected:
    // Bytes a request of this word takes, its word included; `pending` is
    // what has arrived so far (a word may come in two lengths).
    virtual size_t request_length(uint16_t word, size_t pending) const
    {
        (void)word, (void)pending;
        return 2;
    }
    // Serve one whole request; what goes into `reply` is sent back.
    virtual void serve(uint16_t word, const uint8_t* request, size_t length,
                       std::vector<uint8_t>& reply) = 0;
    // Data on endpoints other than the command IN endpoint (image data).
    virtual size_t send_data(uint8_t endpoint, uint8_t* data, size_t size)
    {
        (void)endpoint, (void)data, (void)size;
        return 0;
    }

private:
    uint8_t out_endpoint_, in_endpoint_;
    std::vector<uint8_t> pending_;
    // Replies not yet read: replies_[replied_ ..].  An image's rows are
    // tens of kilobytes a request: they are moved in and copied out whole.
    std::vector<uint8_t> replies_, reply_;
    size_t replied_ = 0;
};

// Writers for replies.
void put_be16(std::vector<uint8_t>& out, size_t at, uint32_t value);
void put_le16(std::vector<uint8_t>& out, size_t at, uint32_t value);
void put_le32(std::vector<uint8_t>& out, size_t at, uint32_t value);
void put_float(std::vector<uint8_t>& out, size_t at, double value);
void put_text(std::vector<uint8_t>& out, size_t at, size_t field, const std::string& text);

}  // namespace sim
