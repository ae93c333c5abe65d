#include "libzeb/stepper/wheeldata.h"

#include "libzeb/include/libzeb.h"

// Rows 0, 6, 7 and 8 carry one step entry more than the wheel has slots; a
// move never reaches it.
const zeb_wheel_row wheeldata[ZEB_WHEEL_ROWS] = {
    {3, 48, {80, 80, 80, 80}},
    {5, 0, {48, 48, 48, 48, 48}},
    {7, 14, {34, 34, 35, 34, 34, 35, 35}},
    {8, 18, {30, 30, 30, 30, 30, 30, 30, 30}},
    {10, 0, {24, 24, 24, 24, 24, 24, 24, 24, 24, 24}},
    {12, 6, {20, 20, 20, 20, 20, 20, 20, 20, 20, 20, 20, 20}},
    {15, 0, {48, 48, 48, 48, 48, 48, 48, 48, 48, 48, 48, 48, 48, 48, 48, 48}},
    {7, 14, {52, 52, 52, 52, 52, 52, 52, 52}},
    {20, 494, {29, 29, 29, 29, 29, 29, 29, 29, 29, 29, 29, 29, 29, 29, 29, 29, 29, 29, 29, 29, 29}},
    {12, 35, {48, 48, 48, 48, 48, 48, 48, 48, 48, 48, 48, 48}},
};

// Homing takes 5 s on most wheels; those of 10 and 12 slots 120 s, of 15
// slots 200 s; the focuser 30 s.
const zeb_classic_type zeb_classic_types[ZEB_CLASSIC_TYPES] = {
    {ZEB_TYPE_FILTERWHEEL, 1, 5, 100, 5000},    // 0
    {ZEB_TYPE_FILTERWHEEL, 0, 3, 100, 5000},    // 1
    {ZEB_TYPE_FILTERWHEEL, 2, 7, 100, 5000},    // 2
    {ZEB_TYPE_FILTERWHEEL, 3, 8, 100, 5000},    // 3
    {ZEB_TYPE_FILTERWHEEL, 6, 15, 16, 200000},  // 4
    {ZEB_TYPE_FILTERWHEEL, 5, 12, 16, 120000},  // 5
    {ZEB_TYPE_FILTERWHEEL, 4, 10, 16, 120000},  // 6
    {ZEB_TYPE_FOCUSER, -1, 0, 100, 30000},      // 7
    {ZEB_TYPE_FILTERWHEEL, 7, 7, 20, 5000},     // 8
    {ZEB_TYPE_FILTERWHEEL, 8, 20, 20, 5000},    // 9
    {ZEB_TYPE_FILTERWHEEL, 9, 12, 20, 120000},  // 10
};
