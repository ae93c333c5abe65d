#include "sim/bus/bus.h"

namespace sim {

// The devices of ZEB_SIM=default.
const char default_devices[] = R"json({
  "usb": [
    {
      "name": "zebcam0", "product_id": 10, "release": "0x0220", "serial": "ZC10-0001",
      "camera": {
        "hwrev": "0x0201", "serno": 1001, "sensor": "KAF-3200ME", "name": "ZC-3200",
        "array": [2267, 1510], "visible": [46, 34, 2184, 1472], "pixel": [6.8, 6.8],
        "capabilities": "0x00010003",
        "readout": {"sections": 2, "outputs": 2, "top_flush": 2, "bottom_flush": 0,
                    "left_offset": 0, "right_offset": 1, "seconds": 0.5},
        "modes": ["Normal", "Fast Readout", "Low Noise"],
        "cooler": {"ambient": 20, "max_delta": 45, "time_constant": 30},
        "sky": {"focuser": "zebfoc0", "best_focus": 30000, "defocus": 0.002}
      }
    },
    {
      "name": "zebpro0", "product_id": 2, "release": "0x0150", "serial": "ZP02-0001",
      "camera": {"hwrev": "0x0101", "serno": 2001, "model_id": 6, "name": "ZP-1600"}
    },
    {
      "name": "zebpro1", "product_id": 2, "release": "0x0210", "serial": "ZP02-0002",
      "camera": {
        "hwrev": "0x0102", "serno": 2002, "name": "ZP-0400",
        "array": [796, 520], "visible": [14, 4, 768, 512], "pixel": [20.0, 20.0],
        "calibration": {"slope": 0.4972650422675286, "intercept": -61.613}
      }
    },
    {
      "name": "zebfil0", "product_id": 7, "serial": "ZF07-0001",
      "wheel": {"hwtype": 2, "firmware": "0x8030", "start": 57}
    },
    {
      "name": "zebfil1", "product_id": 7, "serial": "ZF07-0002",
      "wheel": {"hwtype": 255, "firmware": "0x8042", "name": "ZFW-10 Filter Wheel", "slots": 10,
                "slot_steps": 120, "offset": 30, "rate": 600, "start": 500}
    },
    {
      "name": "zebfoc0", "product_id": 6, "serial": "ZF06-0001",
      "focuser": {"hwtype": 255, "firmware": "0x8042", "name": "ZFC-60 Focuser", "extent": 60000,
                  "position": 30000, "rate": 1000, "temperatures": [12.5, 8.25]}
    }
  ],
  "serial": [
    {
      "port": "COM1", "model": "wheel", "baud": 19200,
      "wheel": {"hwtype": 0, "firmware": "0x8031", "name": "ZFW-5 Filter Wheel", "start": 100}
    },
    {
      "port": "COM2", "model": "focuser", "baud": 1200,
      "focuser": {"hwtype": 7, "firmware": "0x8031", "position": 500, "temperatures": [15.0],
                  "probe": {"coefficients": [-50.0, 0.01, 0, 0, 0, 0, 0]}}
    }
  ],
  "parallel": [
    {
      "name": "ccdpar0", "model": "camera",
      "camera": {"model_id": 1, "hwrev": 2, "fwrev": 3, "serno": 3001}
    }
  ]
})json";

}  // namespace sim
