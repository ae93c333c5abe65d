// Command codes that the exported functions hand to a driver's zeb_command,
// followed by the argument count and the arguments.  This list is the one
// place that says how many arguments each command carries: the exported
// layer is checked against it when it is compiled, and drivers check the
// count they receive against it.
#pragma once

// X(name, code, argument count)
#define ZEB_COMMAND_LIST(X)            \
    X(GET_PIXEL_SIZE, 1, 2)            \
    X(GET_ARRAY_AREA, 2, 4)            \
    X(GET_VISIBLE_AREA, 3, 4)          \
    X(SET_EXPOSURE_TIME, 4, 1)         \
    X(SET_IMAGE_AREA, 5, 4)            \
    X(SET_HBIN, 6, 1)                  \
    X(SET_VBIN, 7, 1)                  \
    X(SET_FRAME_TYPE, 8, 1)            \
    X(CANCEL_EXPOSURE, 9, 0)           \
    X(GET_EXPOSURE_STATUS, 10, 1)      \
    X(SET_TEMPERATURE, 11, 1)          \
    X(GET_TEMPERATURE, 12, 1)          \
    X(GRAB_ROW, 13, 2)                 \
    X(EXPOSE_FRAME, 14, 0)             \
    X(FLUSH_ROW, 15, 2)                \
    X(SET_NFLUSHES, 16, 1)             \
    X(SET_BIT_DEPTH, 17, 1)            \
    X(READ_IOPORT, 18, 1)              \
    X(WRITE_IOPORT, 19, 1)             \
    X(CONFIGURE_IOPORT, 20, 1)         \
    X(CONTROL_SHUTTER, 21, 1)          \
    X(CONTROL_BACKGROUND_FLUSH, 22, 1) \
    X(SET_DAC, 23, 1)                  \
    X(SET_FILTER_POS, 24, 1)           \
    X(GET_FILTER_POS, 25, 1)           \
    X(GET_STEPS_REMAINING, 26, 1)      \
    X(GET_FILTER_COUNT, 27, 1)         \
    X(STEP_MOTOR, 28, 1)               \
    X(STEP_MOTOR_ASYNC, 29, 1)         \
    X(GET_STEPPER_POSITION, 30, 1)     \
    X(GET_FOCUSER_EXTENT, 31, 1)       \
    X(READ_TEMPERATURE, 32, 2)         \
    X(HOME_FOCUSER, 33, 0)             \
    X(HOME_DEVICE, 34, 0)              \
    X(GET_COOLER_POWER, 35, 1)         \
    X(SET_CAMERA_MODE, 36, 1)          \
    X(GET_CAMERA_MODE_STRING, 37, 3)   \
    X(GET_CAMERA_MODE, 38, 1)          \
    X(SET_TDI, 43, 2)                  \
    X(GET_DEVICE_STATUS, 44, 1)        \
    X(START_VIDEO_MODE, 45, 0)         \
    X(STOP_VIDEO_MODE, 46, 0)          \
    X(GRAB_VIDEO_FRAME, 47, 2)         \
    X(END_EXPOSURE, 48, 0)             \
    X(TRIGGER_EXPOSURE, 49, 0)         \
    X(SET_FAN_SPEED, 50, 1)

enum zeb_command_code {
#define ZEB_COMMAND_CODE(name, code, count) ZEB_CMD_##name = code,
    ZEB_COMMAND_LIST(ZEB_COMMAND_CODE)
#undef ZEB_COMMAND_CODE
};

// The argument count a command carries; -1 for a number that is no command
// (0, 39 to 42, above 50).
constexpr int zeb_command_arg_count(int code)
{
#define ZEB_COMMAND_COUNT(name, number, count) \
    if (code == number)                        \
        return count;
    ZEB_COMMAND_LIST(ZEB_COMMAND_COUNT)
#undef ZEB_COMMAND_COUNT
    return -1;
}
