/*
 * libzeb extensions - what the 66 functions of libzeb.h cannot tell: a
 * camera's capabilities, the text of an error number, the name the device
 * reports beside its model, and what the library knows about an open device.
 *
 * The same conventions as libzeb.h: every function returns 0 or a negative
 * error number (ZEB_ERR_*); a handle that is out of range or not open gives
 * ZEB_ERR_INVALID and a warning in the library log; a text that does not fit
 * the caller's buffer gives ZEB_ERR_TOO_LONG.  On 32-bit Windows the
 * functions use the standard-call convention and are exported under their
 * decorated names (_ZEBGetCapabilities@8 ...), like the 66.
 *
 * The extensions grow by adding functions and by appending fields to
 * zeb_device_info; nothing is ever removed or changed in meaning.  A caller
 * can ask the library it runs against which version it serves
 * (ZEBGetExtensionVersion) and compare it with ZEB_EXT_VERSION, the version
 * of this header.
 */
#ifndef LIBZEB_EXT_H
#define LIBZEB_EXT_H

#include <libzeb.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The version of the extensions this header describes.
 *   1: ZEBGetExtensionVersion, ZEBGetErrorText, ZEBGetCapabilities,
 *      ZEBGetSensorName, ZEBGetDeviceInfo.
 *   2: the capability ZEB_EXT_SUPPORTS_SET_POINT; ZEBSetLockWaitHandler and
 *      ZEB_EXT_ERR_BUSY. */
#define ZEB_EXT_VERSION 2

/* The version of the extensions the library serves. */
ZEB_EXPORT int32_t ZEBAPI ZEBGetExtensionVersion(int32_t *version);

/* ---- Error texts ------------------------------------------------------ */

/* A short text for an error number, in English, for people to read
 * ("no such device" for ZEB_ERR_NO_DEVICE).  Every number has one: 0 is
 * "success", a number the library never returns is "unknown error".  The
 * text copy rule of ZEBGetLibVersion applies: a NULL buffer with a length
 * above 0, or a negative length, gives ZEB_ERR_INVALID; a text that does not
 * fit with its terminator gives ZEB_ERR_TOO_LONG.  Texts are at most
 * ZEB_EXT_ERROR_TEXT_SIZE bytes with the terminator. */
#define ZEB_EXT_ERROR_TEXT_SIZE 80
ZEB_EXPORT int32_t ZEBAPI ZEBGetErrorText(int32_t error, char *buffer, int32_t length);

/* ---- Capabilities ----------------------------------------------------- */

/* What an open camera can do, as one word of bits:
 *  - bits 0 to 23 are the camera's own capability bits (SUPPORTS_TDI,
 *    SUPPORTS_BGFLUSH, SUPPORTS_VIDEO of libzeb.h), as the camera reports
 *    them together with what its firmware revision implies;
 *  - bits 24 to 31 are the library's: capabilities that are no bit in the
 *    camera but follow from its family and firmware.
 * Cameras that report no capabilities of their own (product 2, parallel
 * port) have only the library's bits.  Devices other than cameras give
 * ZEB_ERR_INVALID, as for a command their driver does not serve; a NULL
 * `capabilities` gives ZEB_ERR_INVALID.  A bit added in a later version is
 * 0 from a library of an earlier one (ZEBGetExtensionVersion tells). */
#define ZEB_EXT_CAMERA_CAPABILITIES 0x00FFFFFFu
#define ZEB_EXT_LIBRARY_CAPABILITIES 0xFF000000u
/* ZEBEndExposure ends a running exposure early. */
#define ZEB_EXT_SUPPORTS_END_EXPOSURE 0x01000000u
/* ZEBTriggerExposure starts an exposure that waits for a trigger. */
#define ZEB_EXT_SUPPORTS_SOFTWARE_TRIGGER 0x02000000u
/* ZEBSetTemperature reaches the camera's cooler (version 2).  Without it
 * the call answers 0 and sends nothing: product-2 firmware below 0x0200
 * takes no set point, and a parallel-port camera of a hardware revision
 * without a temperature calibration refuses one. */
#define ZEB_EXT_SUPPORTS_SET_POINT 0x04000000u
ZEB_EXPORT int32_t ZEBAPI ZEBGetCapabilities(zeb_handle handle, uint32_t *capabilities);

/* ---- The name beside the model ---------------------------------------- */

/* The second name text a camera reports when it is identified: product-10
 * cameras name their sensor ("KAF-3200ME"), product-2 cameras give their
 * own name (the same text as ZEBGetModel).  As ZEBGetModel: a NULL buffer
 * gives ZEB_ERR_INVALID before the handle is looked at, a device without
 * such a text gives an empty text, a text that does not fit gives
 * ZEB_ERR_TOO_LONG. */
ZEB_EXPORT int32_t ZEBAPI ZEBGetSensorName(zeb_handle handle, char *buffer, int32_t length);

/* ---- What the library knows about an open device ---------------------- */

#define ZEB_EXT_PATH_SIZE 260

/* Every field is a fixed-width integer or a character array, so the record
 * has one layout on every platform and for every compiler. */
typedef struct zeb_device_info {
    /* In: sizeof(zeb_device_info) as the caller was compiled with.  Out: the
     * bytes the library filled, which is less when the caller knows a newer
     * version of this record than the library does: fields beyond `size`
     * were not touched. */
    uint32_t size;
    uint32_t interface_type; /* ZEB_IFACE_*: the low byte of the domain it was opened in */
    uint32_t device_type;    /* ZEB_TYPE_*: the device type of that domain */
    int32_t product_id;      /* USB product id (10 for every product-10 camera); 0 for others */
    int32_t serial_number;   /* the numeric serial number the device reports; 0 when none */
    /* The path actually opened: the device file ("\\.\zebcam0"), or the
     * system path of the USB device found by its serial number. */
    char path[ZEB_EXT_PATH_SIZE];
} zeb_device_info;

/* Fills `info` for an open device.  NULL `info`, or a `size` below the
 * first version of the record, gives ZEB_ERR_INVALID with nothing filled.
 * A path longer than the field is cut to fit (still terminated) and the
 * result is ZEB_ERR_TOO_LONG, with every other field filled. */
ZEB_EXPORT int32_t ZEBAPI ZEBGetDeviceInfo(zeb_handle handle, zeb_device_info *info);

/* ---- Waiting for a device another program holds ----------------------- */

/* Every exchange with a device, and ZEBLockDevice, takes the device's lock
 * (shared by every handle and process that opened the same name), which
 * another program may hold for a while: across a whole exposure and its
 * download, say.  By default a call waits for it without limit.  A program
 * that wants to tell its user, or to give up, installs a handler:
 *  - once a wait for a lock has lasted `interval_ms`, and again after each
 *    further `interval_ms`, the library calls the handler on the waiting
 *    thread with ZEB_EXT_LOCK_WAITING, the path of the device (as
 *    ZEBGetDeviceInfo gives it: "\\.\zebcam0"), the milliseconds waited so
 *    far and the `context` given here;
 *  - the handler returns 0 to wait on, anything else to give up: the lock is
 *    not taken, the library logs the warning "Gave up waiting for the lock of
 *    %s after %d ms." and the call that waited fails, with ZEB_EXT_ERR_BUSY
 *    (the error of a failed exchange, so an operation that reports its
 *    exchanges' errors as another number does so for this one too);
 *  - when a wait the handler was told of ends with the lock taken, the
 *    handler is called once more with ZEB_EXT_LOCK_TAKEN (its answer is not
 *    used).
 * The handler must not call the library.  One handler serves the process:
 * installing another replaces it, a NULL handler removes it (waits are
 * without limit again), and so does ZEBLibDetach.  A handler with an
 * `interval_ms` below 1 gives ZEB_ERR_INVALID and changes nothing. */
#define ZEB_EXT_LOCK_WAITING 0
#define ZEB_EXT_LOCK_TAKEN 1
/* A wait for a device's lock was given up (the C library's EBUSY). */
#define ZEB_EXT_ERR_BUSY (-16)
typedef int32_t(ZEBAPI *zeb_lock_wait_handler)(const char *device, int32_t waited_ms, int32_t state,
                                               void *context);
ZEB_EXPORT int32_t ZEBAPI ZEBSetLockWaitHandler(zeb_lock_wait_handler handler, int32_t interval_ms,
                                                void *context);

#ifdef __cplusplus
}
#endif

#endif /* LIBZEB_EXT_H */
