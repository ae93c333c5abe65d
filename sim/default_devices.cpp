#include "bus.h"

namespace sim {

// The devices of ZEB_SIM=default.
const char default_devices[] = R"json({
  "usb": [
    {"name": "zebcam0", "product_id": 10, "release": "0x0120", "serial": "ZC10-0001"},
    {"name": "zebpro0", "product_id": 2, "release": "0x0150", "serial": "ZP02-0001"}
  ]
})json";

}  // namespace sim
