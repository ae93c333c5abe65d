// The maker's sensors: the area record and the table of sensors by the model
// id a camera reports.  Cameras that do not describe their own geometry
// (product-2 firmware before 0x0201, parallel-port cameras) are looked up
// here by the driver; the simulator builds its cameras' sensors from it.
#pragma once

#include <cstdint>

// Four corners in this order; the lower-right corner is exclusive.
struct zeb_area {
    int32_t ul_x, ul_y, lr_x, lr_y;
};

struct zeb_ccd_model {
    uint16_t id;
    const char* name;
    zeb_area array_area;
    zeb_area visible_area;
    double pixel_width, pixel_height;  // microns
};

// Rows in order, ended by the row of id 0 ("Unknown Model").
inline constexpr zeb_ccd_model ccd_model_table[] = {
    {1, "KAF-0260C0-2", {0, 0, 534, 520}, {12, 4, 524, 516}, 20.0, 20.0},
    {2, "KAF-0400C0-2", {0, 0, 796, 520}, {14, 4, 782, 516}, 20.0, 20.0},
    {3, "KAF-1000C0-2", {0, 0, 1042, 1032}, {8, 4, 1032, 1028}, 24.0, 24.0},
    {4, "KAF-1300C0-2", {0, 0, 1304, 1028}, {4, 2, 1284, 1026}, 20.0, 20.0},
    {5, "KAF-1400C0-2", {0, 0, 1348, 1037}, {14, 14, 782, 526}, 20.0, 20.0},
    {6, "KAF-1600C0-2", {0, 0, 1564, 1032}, {14, 4, 1550, 1028}, 20.0, 20.0},
    {7, "KAF-4200C0-2", {0, 0, 2060, 2048}, {25, 2, 2057, 2046}, 20.0, 20.0},
    {8, "SITe-502S", {0, 0, 527, 512}, {15, 0, 527, 512}, 20.0, 20.0},
    {9, "TK-1024", {0, 0, 1124, 1024}, {50, 0, 1074, 1024}, 24.0, 24.0},
    {10, "TK-512", {0, 0, 563, 512}, {51, 0, 563, 512}, 24.0, 24.0},
    {11, "SI-003A", {0, 0, 1056, 1024}, {16, 0, 1040, 1024}, 24.0, 24.0},
    {12, "KAF-6300", {0, 0, 3100, 2056}, {16, 4, 3088, 2052}, 9.0, 9.0},
    {13, "KAF-3200", {0, 0, 2267, 1510}, {46, 34, 2230, 1506}, 6.8, 6.8},
    {14, "SI424A", {0, 0, 2088, 2049}, {20, 0, 2068, 2049}, 6.8, 6.8},
    {15, "CCD47-10", {0, 0, 1072, 1027}, {8, 0, 1064, 1027}, 0.0, 0.0},
    {16, "CCD77", {0, 0, 527, 512}, {15, 0, 527, 512}, 0.0, 0.0},
    {17, "CCD42-40", {0, 0, 2148, 2048}, {50, 0, 2098, 2048}, 13.5, 13.5},
    {18, "KAF-4300", {0, 0, 2102, 2092}, {8, 4, 2092, 2088}, 24.0, 24.0},
    {19, "KAF-16801", {0, 0, 4145, 4128}, {44, 29, 4124, 4109}, 9.0, 9.0},
    {0, "Unknown Model", {0, 0, 0, 0}, {0, 0, 0, 0}, 0.0, 0.0},
};

// The row of a model id, or none (the search stops at the row of id 0).
constexpr const zeb_ccd_model* zeb_find_ccd_model(uint16_t id)
{
    for (const zeb_ccd_model* row = ccd_model_table; row->id != 0; ++row)
        if (row->id == id)
            return row;
    return nullptr;
}
