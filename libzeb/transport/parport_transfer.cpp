#include "libzeb/transport/parport_transfer.h"

#include <initializer_list>

#include "libzeb/base/debug_log.h"
#include "libzeb/contract/kernel_driver.h"
#include "platform/platform.h"

namespace {

constexpr uint8_t status_reverse_ack = 0x20;
constexpr uint8_t control_reverse_request = 0x04;  // clear: the request is asserted
constexpr uint8_t control_input = 0x20;
constexpr uint8_t ecr_fifo_empty = 0x01;
constexpr uint8_t ecr_keep = 0x1F;  // everything but the mode
constexpr uint8_t ecr_byte_mode = 0x20;
constexpr uint8_t ecr_ecp_mode = 0x60;
// Byte mode with the error interrupt disabled: where a connection starts.
constexpr uint8_t ecr_initial = 0x24;

// The registers in the order they are saved, and where each is kept.
constexpr uint16_t saved_order[6] = {ZEB_LPT_DATA, ZEB_LPT_STATUS,   ZEB_LPT_CONTROL,
                                     ZEB_LPT_FIFO, ZEB_LPT_CONFIG_B, ZEB_LPT_ECR};
// Restored in the reverse order: the port's mode first.
constexpr int restored_order[6] = {5, 4, 3, 2, 1, 0};

bool driver_route(const zeb_device* device)
{
    return device->sys_data->os_platform == ZEB_PLATFORM_NT;
}

uint16_t address(const zeb_device* device, uint16_t offset)
{
    return uint16_t(device->io_data->port + offset);
}

bool in(const zeb_device* device, uint16_t offset, uint8_t* value)
{
    return zp::read_port(address(device, offset), value);
}

bool out(const zeb_device* device, uint16_t offset, uint8_t value)
{
    return zp::write_port(address(device, offset), value);
}

// Read a register, change some bits, write it back.
bool change(const zeb_device* device, uint16_t offset, uint8_t keep, uint8_t set)
{
    uint8_t value = 0;
    return in(device, offset, &value) && out(device, offset, uint8_t((value & keep) | set));
}

bool set_mode(const zeb_device* device, uint8_t mode)
{
    return change(device, ZEB_LPT_ECR, ecr_keep, mode);
}

// Polls the status register until its reverse acknowledge reads `wanted`;
// false (with no line) when more than `limit` polls went by or the register
// could not be read.
bool await_acknowledge(const zeb_device* device, bool wanted, int32_t limit)
{
    for (int32_t polls = 0;;) {
        uint8_t status = 0;
        if (!in(device, ZEB_LPT_STATUS, &status))
            return false;
        if (((status & status_reverse_ack) != 0) == wanted)
            return true;
        if (++polls > limit)
            return false;
    }
}

// Polls the extended control register until its FIFO-empty bit reads
// `empty`, spending the budget before every poll after the first.  0; 1 when
// the budget ran out; -1 when the register could not be read.
int await_fifo(const zeb_device* device, bool empty, int32_t* budget)
{
    for (;;) {
        uint8_t ecr = 0;
        if (!in(device, ZEB_LPT_ECR, &ecr))
            return -1;
        if (((ecr & ecr_fifo_empty) != 0) == empty)
            return 0;
        if (*budget <= 0)
            return 1;
        --*budget;
    }
}

// The bytes a log line shows: those the transfer holds, 0 beyond them.
unsigned shown(const uint8_t* buffer, int32_t count, int32_t at)
{
    return at < count ? buffer[at] : 0u;
}

// Reads away what the camera has ready and nobody asked for: the rest of a
// reply that came after its read gave up.  On the driver route what one
// read brings (the driver returns what there is), on the register route
// the bytes the FIFO holds, without waiting for more.
void drop_late_reply(zeb_device* device)
{
    constexpr int most_reads = 32;
    uint8_t scratch[4096];
    int32_t dropped = 0;
    if (driver_route(device)) {
        for (int i = 0; i < most_reads; ++i) {
            uint32_t got = 0;
            if (!zp::read_device(device->io_data->handle, scratch, sizeof scratch, &got) ||
                got == 0)
                break;
            dropped += int32_t(got);
        }
    } else if (zeb_ecp_reverse(device) == 0) {
        for (int32_t i = 0; i < most_reads * int32_t(sizeof scratch); ++i) {
            uint8_t ecr = 0;
            if (!in(device, ZEB_LPT_ECR, &ecr) || (ecr & ecr_fifo_empty) ||
                !in(device, ZEB_LPT_FIFO, scratch))
                break;
            ++dropped;
        }
    }
    if (dropped)
        zeb_debug(ZEB_LOG_WARN, "Dropped %d bytes of a late reply.", dropped);
}

}  // namespace

zeb_parport_timeouts zeb_parport_timeouts_of(const zeb_device* device)
{
    const int32_t* words = device->io_data->parport_timeouts;
    zeb_parport_timeouts t = {words[0], words[1], words[2]};
    // A budget is a count of polls: a negative one allows none.
    for (int32_t* v : {&t.read, &t.write, &t.direction})
        *v = *v < 0 ? 0 : *v;
    return t;
}

int zeb_ecp_forward(zeb_device* device)
{
    zeb_io_data* io = device->io_data;
    if (io->direction == ZEB_ECP_FORWARD)
        return 0;
    const int32_t limit = zeb_parport_timeouts_of(device).direction;
    if (!set_mode(device, ecr_byte_mode) ||
        !change(device, ZEB_LPT_CONTROL, 0xFF, control_reverse_request))
        return ZEB_ERR_IO;
    if (!await_acknowledge(device, true, limit)) {
        zeb_debug(ZEB_LOG_FAIL, "ECP: Error setting forward direction.");
        return ZEB_ERR_IO;
    }
    if (!change(device, ZEB_LPT_CONTROL, uint8_t(~control_input), 0) ||
        !set_mode(device, ecr_ecp_mode))
        return ZEB_ERR_IO;
    io->direction = ZEB_ECP_FORWARD;
    return 0;
}

int zeb_ecp_reverse(zeb_device* device)
{
    zeb_io_data* io = device->io_data;
    if (io->direction == ZEB_ECP_REVERSE)
        return 0;
    const int32_t limit = zeb_parport_timeouts_of(device).direction;
    if (!set_mode(device, ecr_byte_mode) || !change(device, ZEB_LPT_CONTROL, 0xFF, control_input) ||
        !change(device, ZEB_LPT_CONTROL, uint8_t(~control_reverse_request), 0))
        return ZEB_ERR_IO;
    if (!await_acknowledge(device, false, limit)) {
        zeb_debug(ZEB_LOG_FAIL, "ECP: Write timeout during reverse.");
        return ZEB_ERR_IO;
    }
    if (!set_mode(device, ecr_ecp_mode))
        return ZEB_ERR_IO;
    io->direction = ZEB_ECP_REVERSE;
    return 0;
}

int zeb_ecp_write_byte(zeb_device* device, uint8_t byte, int32_t* budget)
{
    if (zeb_ecp_forward(device) || !out(device, ZEB_LPT_FIFO, byte))
        return ZEB_ERR_IO;
    const int waited = await_fifo(device, true, budget);
    if (waited > 0)
        zeb_debug(ZEB_LOG_FAIL, "ECP: Write Timeout.");
    return waited ? ZEB_ERR_IO : 0;
}

int zeb_ecp_read_byte(zeb_device* device, uint8_t* destination, int32_t* budget)
{
    if (zeb_ecp_reverse(device))
        return ZEB_ERR_IO;
    const int waited = await_fifo(device, false, budget);
    if (waited > 0)
        zeb_debug(ZEB_LOG_FAIL, "ECP: Timeout during read.");
    if (waited || !in(device, ZEB_LPT_FIFO, destination))
        return ZEB_ERR_IO;
    return 0;
}

int32_t zeb_parport_write(zeb_device* device, const uint8_t* buffer, int32_t count)
{
    if (count <= 0)
        return 0;
    zeb_debug(ZEB_LOG_INFO, "Write: %02x [%02x %02x]", unsigned(count), shown(buffer, count, 0),
              shown(buffer, count, 1));
    if (driver_route(device)) {
        uint32_t put = 0;
        if (!zp::write_device(device->io_data->handle, buffer, uint32_t(count), &put))
            zeb_debug(ZEB_LOG_WARN, "Write failed: %d", int(zp::last_error()));
        return int32_t(put);
    }
    const int32_t budget = zeb_parport_timeouts_of(device).write;
    for (int32_t sent = 0; sent < count; ++sent) {
        int32_t left = budget;
        if (zeb_ecp_write_byte(device, buffer[sent], &left)) {
            zeb_debug(ZEB_LOG_FAIL, "ECP: Error during write.");
            return sent;
        }
    }
    return count;
}

int32_t zeb_parport_read(zeb_device* device, uint8_t* buffer, int32_t count)
{
    if (count <= 0)
        return 0;
    zeb_debug(ZEB_LOG_INFO, " Read: %02x", unsigned(count));
    if (driver_route(device)) {
        uint32_t got = 0;
        if (!zp::read_device(device->io_data->handle, buffer, uint32_t(count), &got))
            zeb_debug(ZEB_LOG_WARN, "Read failed: %d", int(zp::last_error()));
        const int32_t received = int32_t(got);
        zeb_debug(ZEB_LOG_INFO, " Read: %02x [%02x %02x]", unsigned(received),
                  shown(buffer, received, 0), shown(buffer, received, 1));
        return received;
    }
    const int32_t budget = zeb_parport_timeouts_of(device).read;
    for (int32_t received = 0; received < count; ++received) {
        int32_t left = budget;
        if (zeb_ecp_read_byte(device, buffer + received, &left)) {
            zeb_debug(ZEB_LOG_FAIL, "ECP: Error during read.");
            return received;
        }
    }
    return count;
}

int zeb_parport_exchange(zeb_device* device, void* buffer, int32_t* write_count,
                         int32_t* read_count)
{
    auto* bytes = static_cast<uint8_t*>(buffer);
    if (driver_route(device)) {
        const zeb_parport_timeouts t = zeb_parport_timeouts_of(device);
        const struct {
            uint32_t code;
            int32_t value;
        } settings[] = {{ZEB_PAR_IOCTL_SET_WRITE_TIMEOUT, t.write},
                        {ZEB_PAR_IOCTL_SET_DIRECTION_TIMEOUT, t.direction},
                        {ZEB_PAR_IOCTL_SET_READ_TIMEOUT, t.read}};
        for (const auto& s : settings) {
            uint32_t returned = 0;
            if (!zp::device_control(device->io_data->handle, s.code, &s.value, sizeof s.value,
                                    nullptr, 0, &returned)) {
                *write_count = *read_count = 0;
                return ZEB_ERR_IO;
            }
        }
    }
    if (*write_count > 0 && device->io_data->reply_owed) {
        drop_late_reply(device);
        device->io_data->reply_owed = 0;
    }
    if (*write_count > 0) {
        const int32_t asked = *write_count;
        *write_count = zeb_parport_write(device, bytes, asked);
        if (*write_count != asked) {
            zeb_debug(ZEB_LOG_WARN, "write failed, only %d of %d bytes written", *write_count,
                      asked);
            *read_count = 0;  // the reply was never asked for
            return ZEB_ERR_IO;
        }
    }
    if (*read_count > 0) {
        const int32_t asked = *read_count;
        *read_count = zeb_parport_read(device, bytes, asked);
        if (*read_count != asked) {
            zeb_debug(ZEB_LOG_WARN, "read failed, only %d of %d bytes read", *read_count, asked);
            device->io_data->reply_owed = 1;
            return ZEB_ERR_IO;
        }
    }
    return 0;
}

int zeb_parport_init(zeb_device* device)
{
    if (driver_route(device))
        return 0;
    zeb_io_data* io = device->io_data;
    // The registers run to base+0x402; an address the system has no port
    // at is no port.
    if (io->port <= 0 || io->port > 0xFFFF - ZEB_LPT_ECR)
        return ZEB_ERR_INVALID;
    if (!zp::acquire_ports(uint16_t(io->port), 3) ||
        !zp::acquire_ports(uint16_t(io->port + ZEB_LPT_FIFO), 3)) {
        zeb_debug(ZEB_LOG_WARN, "Could not get access to the parallel port at 0x%03x, error: %d",
                  unsigned(io->port), int(zp::last_error()));
        return ZEB_ERR_NO_DEVICE;
    }
    io->direction = ZEB_ECP_UNKNOWN;
    for (int i = 0; i < 6; ++i)
        if (!in(device, saved_order[i], &io->saved_registers[i]))
            return ZEB_ERR_IO;
    io->registers_saved = 1;
    if (!out(device, ZEB_LPT_CONTROL, 0) || !out(device, ZEB_LPT_ECR, ecr_initial))
        return ZEB_ERR_IO;
    return zeb_ecp_forward(device);
}

int zeb_parport_restore(zeb_device* device)
{
    zeb_io_data* io = device->io_data;
    // Only the register route saves them.  Asked first: a connection undone
    // because memory ran out may have no system record to tell the route.
    if (!io->registers_saved || driver_route(device))
        return 0;
    for (int i : restored_order)
        out(device, saved_order[i], io->saved_registers[i]);
    io->registers_saved = 0;
    return 0;
}
