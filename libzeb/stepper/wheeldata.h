// What the driver knows of classic devices: the geometry of each filter
// wheel, and what each hardware type code stands for.
#pragma once

#include <cstdint>

struct zeb_wheel_row {
    int32_t n_slots;         // slots of the wheel
    int32_t n_offset;        // steps from the home index to slot 0
    int32_t slot_steps[32];  // entry k: steps from slot k to slot k + 1
};

constexpr int ZEB_WHEEL_ROWS = 10;
extern const zeb_wheel_row wheeldata[ZEB_WHEEL_ROWS];

// The row of the old-fashioned wheel (firmware 0x8001), which reports
// nothing about itself: a 5-slot wheel, and the hardware type code it is
// taken for (the code of that wheel).
constexpr int32_t ZEB_OLD_WHEEL_ROW = 1;
constexpr int32_t ZEB_OLD_WHEEL_TYPE = 0;

// A classic hardware type code (0..10).
struct zeb_classic_type {
    uint32_t device_type;  // ZEB_TYPE_FILTERWHEEL or ZEB_TYPE_FOCUSER
    int32_t tableindex;    // row of wheeldata; -1 for the focuser
    int32_t numslots;
    int32_t stepspersec;
    // The exchange time-out of the home request (ms): the device answers
    // once it is home.
    int32_t home_timeout_ms;
};

constexpr int32_t ZEB_CLASSIC_TYPES = 11;
extern const zeb_classic_type zeb_classic_types[ZEB_CLASSIC_TYPES];

// The classic focuser's code.
constexpr int32_t ZEB_CLASSIC_FOCUSER = 7;
