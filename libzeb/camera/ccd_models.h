// Sensors the cameras of older firmware do not describe themselves: the
// driver looks their geometry up by the model id the camera reports.
#pragma once

#include <cstdint>

#include "libzeb/camera/camdata.h"

struct zeb_ccd_model {
    uint16_t id;
    const char* name;
    zeb_area array_area;
    zeb_area visible_area;
    double pixel_width, pixel_height;
};

// Rows in order, ended by the row of id 0 ("Unknown Model").
extern const zeb_ccd_model ccd_model_table[];

// The row of a model id, or none.
const zeb_ccd_model* zeb_find_ccd_model(uint16_t id);
