// Sequences of public API calls with the arguments the input chooses,
// against a simulated world of every kind of device (docs/simulator.md):
// opening devices by name, serial number or a wrong domain, exposing,
// grabbing rows and frames, areas, binning, times, temperatures, wheel and
// focuser moves, listing, closing, handles never opened or closed already,
// memory that runs out, and the library detached and attached again.
//
// Each sequence starts from a world just described (so an input replays the
// same way alone) and ends with every device it opened closed.  Beyond what
// the sanitizers see it checks that each call answers 0 or a documented
// error, that a handle the sequence does not hold is refused, and that
// nothing is left behind: no device in the table, no device file open, no
// tracked block more than before (after ZEBLibDetach: none at all).
//
// The product-10 camera reads out no frame beyond 16 MiB: an image area
// far beyond its sensor would otherwise have it render frames larger than
// the fuzzers let one allocation be (see fuzz/support/conversation.cpp).
//
// The world's clock runs a billion times fast: a simulated hour passes in
// 3.6 ms, so what a device does takes no real time, and a call that waits
// for a device waits for it as it would for a real one.
#include <algorithm>
#include <string>
#include <vector>

#include <libzeb.h>
#include <libzeb_ext.h>

#include "fuzz/support/calls.h"
#include "fuzz/support/conversation.h"
#include "libzeb/base/memory.h"
#include "libzeb/core/device_table.h"
#include "sim/sim.h"

namespace {

const char world[] = R"json({
  "time_scale": 1e-9,
  "usb": [
    {"name": "zebcam0", "product_id": 10, "release": "0x0220", "serial": "FUZZ-0001",
     "camera": {"hwrev": "0x0201", "sensor": "small", "name": "Fuzz product 10",
                "array": [64, 48], "visible": [4, 2, 60, 44], "capabilities": "0x00010003",
                "modes": ["Normal", "Fast Readout"],
                "readout": {"sections": 2, "outputs": 2, "top_flush": 1, "right_offset": 1},
                "largest_frame": 16777216, "sky": {"pattern": "test"}}},
    {"name": "zebpro0", "product_id": 2, "release": "0x0210", "serial": "FUZZ-0002",
     "camera": {"hwrev": "0x0102", "name": "Fuzz product 2", "array": [64, 48],
                "visible": [4, 2, 60, 44], "pixel": [20.0, 20.0],
                "calibration": {"slope": 0.4972650422675286, "intercept": -61.613},
                "sky": {"pattern": "test"}}},
    {"name": "zebfil0", "product_id": 7, "serial": "FUZZ-0007",
     "wheel": {"hwtype": 2, "firmware": "0x8030", "start": 57}},
    {"name": "zebfil1", "product_id": 7, "serial": "FUZZ-0017",
     "wheel": {"hwtype": 255, "firmware": "0x8042", "slots": 10, "slot_steps": 120,
               "offset": 30, "rate": 600}},
    {"name": "zebfoc0", "product_id": 6, "serial": "FUZZ-0006",
     "focuser": {"hwtype": 255, "firmware": "0x8042", "extent": 60000, "position": 30000,
                 "rate": 1000, "temperatures": [12.5, 8.25]}}
  ],
  "serial": [
    {"port": "COM1", "model": "wheel", "baud": 19200,
     "wheel": {"hwtype": 0, "firmware": "0x8031", "name": "Fuzz serial wheel"}},
    {"port": "COM2", "model": "focuser", "baud": 1200,
     "focuser": {"hwtype": 7, "firmware": "0x8031", "position": 500,
                 "probe": {"coefficients": [-50.0, 0.01, 0, 0, 0, 0, 0]}}}
  ],
  "parallel": [
    {"name": "ccdpar0", "model": "camera",
     "camera": {"model_id": 1, "hwrev": 2, "fwrev": 3, "sky": {"pattern": "test"}}}
  ]
})json";

struct Device {
    const char* name;
    zeb_domain domain;
};

const Device devices[] = {
    {"zebcam0", ZEB_IFACE_USB | ZEB_TYPE_CAMERA},
    {"zebpro0", ZEB_IFACE_USB | ZEB_TYPE_CAMERA},
    {"FUZZ-0002", ZEB_IFACE_USB | ZEB_TYPE_CAMERA},  // by serial number
    {"ccdpar0", ZEB_IFACE_PARALLEL | ZEB_TYPE_CAMERA},
    {"zebfil0", ZEB_IFACE_USB | ZEB_TYPE_FILTERWHEEL},
    {"zebfil1", ZEB_IFACE_USB | ZEB_TYPE_FILTERWHEEL},
    {"zebfoc0", ZEB_IFACE_USB | ZEB_TYPE_FOCUSER},
    {"COM1", ZEB_IFACE_SERIAL | ZEB_TYPE_FILTERWHEEL},
    {"COM2", ZEB_IFACE_SERIAL | ZEB_TYPE_FOCUSER},
    {"zebfoc0", ZEB_IFACE_USB | ZEB_TYPE_CAMERA},  // the wrong type
    {"zebcam9", ZEB_IFACE_USB | ZEB_TYPE_CAMERA},  // not there
};
constexpr unsigned device_count = sizeof devices / sizeof devices[0];

// What a device may be asked to do within a sequence: a simulated device
// really does it (at the world's pace), so unbounded counts would make a
// sequence run for minutes.
const fuzz::Limits limits = {/*steps=*/20000, /*repeat=*/4, /*exposure_ms=*/0};

struct Sequence {
    fuzz::Script& s;
    std::vector<zeb_handle> open;  // handles this sequence holds
    uint32_t blocks;               // tracked blocks before it

    // A handle the sequence holds, mostly; sometimes any number at all.
    zeb_handle choose_handle()
    {
        const uint8_t c = s.choose();
        if (c >= 0xF0 || open.empty())
            return zeb_handle(int8_t(s.choose()));
        return open[c % open.size()];
    }

    bool holds(zeb_handle h) const { return std::find(open.begin(), open.end(), h) != open.end(); }

    void open_device()
    {
        const Device& d = devices[s.choose_below(device_count)];
        zeb_domain domain = d.domain;
        if (s.choose() >= 0xF0)
            domain = s.choose16();
        zeb_handle h = -1;
        if (fuzz::checked("ZEBOpen", ZEBOpen(&h, d.name, domain)) != 0)
            return;
        if (holds(h))
            fuzz::fail("ZEBOpen gave handle %d, which is open already", h);
        open.push_back(h);
    }

    void close_device()
    {
        const zeb_handle h = choose_handle();
        const int32_t result = fuzz::checked("ZEBClose", ZEBClose(h));
        if (holds(h)) {
            if (result != 0)
                fuzz::fail("ZEBClose(%d) of an open device gave %d", h, result);
            open.erase(std::find(open.begin(), open.end(), h));
        } else if (result != ZEB_ERR_INVALID) {
            fuzz::fail("ZEBClose(%d) of a handle not open gave %d", h, result);
        }
    }

    // A handle the sequence does not hold is no device's.
    void check_refused()
    {
        const zeb_handle h = zeb_handle(int8_t(s.choose()));
        if (holds(h))
            return;
        int32_t revision = 0;
        const int32_t result = ZEBGetFWRevision(h, &revision);
        if (result != ZEB_ERR_INVALID)
            fuzz::fail("ZEBGetFWRevision(%d), a handle not open, gave %d", h, result);
    }

    void list()
    {
        const zeb_domain domain = devices[s.choose_below(device_count)].domain;
        if (s.choose() & 1) {
            char** names = nullptr;
            if (fuzz::checked("ZEBList", ZEBList(domain, &names)) == 0)
                fuzz::checked("ZEBFreeList", ZEBFreeList(names));
            return;
        }
        if (fuzz::checked("ZEBCreateList", ZEBCreateList(domain)) != 0)
            return;
        zeb_domain found = 0;
        char file[64], model[64];
        int32_t result = fuzz::checked(
            "ZEBListFirst", ZEBListFirst(&found, file, sizeof file, model, sizeof model));
        for (int n = 0; result == 0 && n < 64; ++n)
            result = fuzz::checked("ZEBListNext",
                                   ZEBListNext(&found, file, sizeof file, model, sizeof model));
        fuzz::checked("ZEBDeleteList", ZEBDeleteList());
    }

    // ZEBLibDetach closes what is open and hands back every tracked block.
    void detach_and_attach()
    {
        fuzz::checked("ZEBLibDetach", ZEBLibDetach());
        open.clear();
        if (sim::open_handles() != 0)
            fuzz::fail("%d device files open after ZEBLibDetach", sim::open_handles());
        if (zeb_mem_get_stats().count != 0)
            fuzz::fail("%u tracked blocks after ZEBLibDetach", zeb_mem_get_stats().count);
        fuzz::checked("ZEBLibAttach", ZEBLibAttach());
        blocks = zeb_mem_get_stats().count;
    }

    void step()
    {
        switch (s.choose_below(12)) {
        case 0:
        case 1:
            open_device();
            break;
        case 2:
            close_device();
            break;
        case 3:
        case 4:
        case 5: {
            const zeb_handle h = choose_handle();
            fuzz::camera_call(s, h, limits);
            break;
        }
        case 6:
        case 7: {
            const zeb_handle h = choose_handle();
            fuzz::stepper_call(s, h, limits);
            break;
        }
        case 8:
            list();
            break;
        case 9:
            check_refused();
            break;
        case 10:
            // From now on memory runs out after a few more blocks (until the
            // sequence ends, or this is chosen again).
            zeb_mem_test_fail_after(s.choose() < 0x80 ? s.choose() % 32 : -1);
            break;
        default:
            if (s.choose() >= 0xF0)
                detach_and_attach();
            break;
        }
    }

    void end()
    {
        zeb_mem_test_fail_after(-1);
        for (zeb_handle h : open)
            if (fuzz::checked("ZEBClose", ZEBClose(h)) != 0)
                fuzz::fail("ZEBClose(%d) at the end gave an error", h);
        open.clear();
        for (zeb_handle h = 0; h < ZEB_MAX_DEVICES; ++h)
            if (zeb_devices[h])
                fuzz::fail("device %d is still in the table after every device was closed", h);
        if (sim::open_handles() != 0)
            fuzz::fail("%d device files left open", sim::open_handles());
        if (zeb_mem_get_stats().count != blocks)
            fuzz::fail("the library holds %u tracked blocks, %u before the sequence",
                       zeb_mem_get_stats().count, blocks);
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::prepare_process();
    std::string error;
    if (!sim::configure(world, &error))
        fuzz::fail("the world does not load: %s", error.c_str());
    fuzz::Script script(data, size);
    Sequence sequence{script, {}, zeb_mem_get_stats().count};
    while (!script.exhausted())
        sequence.step();
    sequence.end();
    return 0;
}
