/*
 * libzeb - Software Development Library for cooled CCD cameras, filter wheels
 * and focusers on USB, parallel and serial ports.
 *
 * Every function returns 0 on success or a negative error number (ZEB_ERR_*).
 * A device is opened with ZEBOpen() from a name and a domain (interface code
 * in bits 0-7, device type in bits 8-14) and addressed by the handle it
 * returns until ZEBClose().  Call ZEBLibAttach() once before anything else and
 * ZEBLibDetach() when done; devices still open then are closed.  Users that
 * share the library in one process (two plug-in objects in one host) each
 * attach and detach: only the detach that ends the last attachment closes
 * and releases anything.  A pointer
 * that a function writes through must be given: NULL gives -22, and so does
 * a negative buffer length.
 *
 * Threads (docs/threads.md).  The library starts no thread of its own.
 * - Calls on different handles may run at the same time on different
 *   threads; a long exchange with one device holds up no other handle.
 * - Calls on one handle are the caller's to serialise (the camera's settings
 *   and readout state are not locked), except the identity queries
 *   (ZEBGetModel, ZEBGetSerialString, ZEBGetFWRevision, ZEBGetHWRevision) and
 *   ZEBLockDevice/ZEBUnlockDevice, which may run beside any call.  Each single
 *   exchange with a device runs under the device's lock, shared with every
 *   other handle and process that opened the same name; ZEBLockDevice holds
 *   that lock across several calls (re-entrant for the holding thread).
 * - ZEBOpen and ZEBClose may run beside calls on other handles.  ZEBClose
 *   waits until the calls already running on its handle have returned; from
 *   the moment it starts, new calls on that handle get -22 as for an empty
 *   slot.  Release a ZEBLockDevice before closing the handle, or a call
 *   waiting for that lock keeps the close waiting too.
 * - ZEBList and ZEBFreeList may run on any thread; the one process-wide list
 *   (ZEBCreateList, ZEBListFirst, ZEBListNext, ZEBDeleteList) belongs to one
 *   thread at a time.  ZEBSetDebugLevel may run on any thread.
 * - ZEBLibAttach and ZEBLibDetach run while no other thread is in the library.
 *
 * On 32-bit Windows every function uses the standard-call convention and is
 * exported under its decorated name (_ZEBOpen@12 ...).
 */
#ifndef LIBZEB_H
#define LIBZEB_H

#include <stdint.h>

#if defined(_WIN32) && !defined(_WIN64)
#define ZEBAPI __stdcall
#else
#define ZEBAPI
#endif

#if defined(_WIN32)
#define ZEB_EXPORT
#else
#define ZEB_EXPORT __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Types ------------------------------------------------------------ */

typedef int32_t zeb_handle;  /* slot index 0..31 of an open device */
typedef uint32_t zeb_domain; /* interface | device type [| ZEB_DOMAIN_BY_PORT] */

#define ZEB_MAX_DEVICES 32

/* ---- Error numbers ---------------------------------------------------- */

#define ZEB_OK 0
#define ZEB_ERR_IO (-5)             /* transfer failed or moved too few bytes */
#define ZEB_ERR_NO_MORE (-9)        /* end of the device list */
#define ZEB_ERR_NO_MEMORY (-12)     /* out of memory */
#define ZEB_ERR_NOT_SUPPORTED (-14) /* not supported by this device/firmware */
#define ZEB_ERR_NO_DEVICE (-19)     /* no such device, or its lock failed */
#define ZEB_ERR_INVALID (-22)       /* bad handle, argument, domain or command */
#define ZEB_ERR_TOO_LONG (-122)     /* text does not fit the caller's buffer */

/* ---- Domains ---------------------------------------------------------- */

#define ZEB_IFACE_MASK 0x00FFu
#define ZEB_IFACE_PARALLEL 0x01u
#define ZEB_IFACE_USB 0x02u
#define ZEB_IFACE_SERIAL 0x03u /* 0x05 and 0x06 are accepted as serial too */

#define ZEB_TYPE_MASK 0x7F00u
#define ZEB_TYPE_CAMERA 0x0100u
#define ZEB_TYPE_FILTERWHEEL 0x0200u
#define ZEB_TYPE_FOCUSER 0x0300u
#define ZEB_TYPE_RAW 0x0F00u

/* ZEBList only: list USB cameras by walking the system's USB devices. */
#define ZEB_DOMAIN_BY_PORT 0x8000u

/* ---- Library log levels (ZEBSetDebugLevel: 0 stops the log file) ------ */

#define ZEB_LOG_INFO 1
#define ZEB_LOG_WARN 2
#define ZEB_LOG_FAIL 4
#define ZEB_LOG_ALL 7

/* ---- Camera constants ------------------------------------------------- */

/* Frame types: bit 0 keeps the shutter closed, bit 1 floods the sensor. */
#define ZEB_FRAME_TYPE_NORMAL 0
#define ZEB_FRAME_TYPE_DARK 1
#define ZEB_FRAME_TYPE_FLOOD 2
#define ZEB_FRAME_TYPE_RBI_FLUSH 3

/* Shutter codes for ZEBControlShutter. */
#define ZEB_SHUTTER_CLOSE 0
#define ZEB_SHUTTER_OPEN 1
#define ZEB_SHUTTER_EXTERNAL_TRIGGER_LOW 2
#define ZEB_SHUTTER_EXTERNAL_TRIGGER_HIGH 4
#define ZEB_SHUTTER_EXTERNAL_CONTROL 8

/* Background flush codes for ZEBControlBackgroundFlush. */
#define ZEB_BGFLUSH_OFF 0
#define ZEB_BGFLUSH_ON 1

/* Bit depths for ZEBSetBitDepth. */
#define ZEB_BIT_DEPTH_8 0
#define ZEB_BIT_DEPTH_16 1

/* Temperature channels for ZEBReadTemperature. */
#define ZEB_TEMPERATURE_PRIMARY 0
#define ZEB_TEMPERATURE_SECONDARY 1

/* Device status word of ZEBGetDeviceStatus. */
#define ZEB_CAMERA_STATUS_MASK 0x00000003u
#define ZEB_CAMERA_STATUS_IDLE 0u
#define ZEB_CAMERA_STATUS_WAITING_FOR_TRIGGER 1u
#define ZEB_CAMERA_STATUS_EXPOSING 2u
#define ZEB_CAMERA_STATUS_READING_CCD 3u
#define ZEB_CAMERA_DATA_READY 0x80000000u
#define ZEB_CAMERA_STATUS_UNKNOWN 0xFFFFFFFFu

/* ZEBGetDeviceStatus of filter wheels and focusers.  Classic devices (those
 * that do not describe themselves) report LEGACY, with both MOVING bits while
 * steps remain; self-describing devices report their status byte, in which
 * HOMING is set while they look for their home index. */
#define ZEB_FILTER_STATUS_LEGACY 0x10000000u
#define ZEB_FILTER_STATUS_MOVING_MASK 0x00000003u
#define ZEB_FILTER_STATUS_HOMING 0x00000004u

/* Capability bits of product-10 cameras. */
#define SUPPORTS_TDI 0x00000001u
#define SUPPORTS_BGFLUSH 0x00000002u
#define SUPPORTS_VIDEO 0x00010000u

/* ---- Library ---------------------------------------------------------- */

ZEB_EXPORT int32_t ZEBAPI ZEBLibAttach(void);
ZEB_EXPORT int32_t ZEBAPI ZEBLibDetach(void);
ZEB_EXPORT int32_t ZEBAPI ZEBGetLibVersion(char *buffer, int32_t length);
/* level 0 closes the log file; any other level opens `path` (may be NULL). */
ZEB_EXPORT int32_t ZEBAPI ZEBSetDebugLevel(const char *path, int32_t level);

/* ---- Device lists ----------------------------------------------------- */

/* Entries are "name;model", the array ends with NULL; NULL list = nothing. */
ZEB_EXPORT int32_t ZEBAPI ZEBList(zeb_domain domain, char ***list);
ZEB_EXPORT int32_t ZEBAPI ZEBFreeList(char **list);
ZEB_EXPORT int32_t ZEBAPI ZEBCreateList(zeb_domain domain);
ZEB_EXPORT int32_t ZEBAPI ZEBDeleteList(void);
ZEB_EXPORT int32_t ZEBAPI ZEBListFirst(zeb_domain *domain, char *file_name, int32_t file_length,
                                       char *model_name, int32_t model_length);
ZEB_EXPORT int32_t ZEBAPI ZEBListNext(zeb_domain *domain, char *file_name, int32_t file_length,
                                      char *model_name, int32_t model_length);

/* ---- Opening, identity, locking --------------------------------------- */

ZEB_EXPORT int32_t ZEBAPI ZEBOpen(zeb_handle *handle, const char *name, zeb_domain domain);
ZEB_EXPORT int32_t ZEBAPI ZEBClose(zeb_handle handle);
ZEB_EXPORT int32_t ZEBAPI ZEBGetModel(zeb_handle handle, char *buffer, int32_t length);
ZEB_EXPORT int32_t ZEBAPI ZEBGetSerialString(zeb_handle handle, char *buffer, int32_t length);
ZEB_EXPORT int32_t ZEBAPI ZEBGetFWRevision(zeb_handle handle, int32_t *revision);
ZEB_EXPORT int32_t ZEBAPI ZEBGetHWRevision(zeb_handle handle, int32_t *revision);
ZEB_EXPORT int32_t ZEBAPI ZEBLockDevice(zeb_handle handle);
ZEB_EXPORT int32_t ZEBAPI ZEBUnlockDevice(zeb_handle handle);
/* One bulk transfer; *length is the byte count asked on entry, moved on return. */
ZEB_EXPORT int32_t ZEBAPI ZEBUsbBulkIO(zeb_handle handle, int32_t endpoint, void *buffer,
                                       int32_t *length);
ZEB_EXPORT int32_t ZEBAPI ZEBGetDeviceStatus(zeb_handle handle, uint32_t *status);

/* ---- Cameras ---------------------------------------------------------- */

ZEB_EXPORT int32_t ZEBAPI ZEBGetPixelSize(zeb_handle handle, double *width, double *height);
ZEB_EXPORT int32_t ZEBAPI ZEBGetArrayArea(zeb_handle handle, int32_t *ul_x, int32_t *ul_y,
                                          int32_t *lr_x, int32_t *lr_y);
ZEB_EXPORT int32_t ZEBAPI ZEBGetVisibleArea(zeb_handle handle, int32_t *ul_x, int32_t *ul_y,
                                            int32_t *lr_x, int32_t *lr_y);
/* Milliseconds. */
ZEB_EXPORT int32_t ZEBAPI ZEBSetExposureTime(zeb_handle handle, int32_t exposure);
/* Corner in unbinned pixels, lower-right exclusive; extent in binned pixels. */
ZEB_EXPORT int32_t ZEBAPI ZEBSetImageArea(zeb_handle handle, int32_t ul_x, int32_t ul_y,
                                          int32_t lr_x, int32_t lr_y);
ZEB_EXPORT int32_t ZEBAPI ZEBSetHBin(zeb_handle handle, int32_t bin);
ZEB_EXPORT int32_t ZEBAPI ZEBSetVBin(zeb_handle handle, int32_t bin);
ZEB_EXPORT int32_t ZEBAPI ZEBSetFrameType(zeb_handle handle, int32_t frame_type);
ZEB_EXPORT int32_t ZEBAPI ZEBSetNFlushes(zeb_handle handle, int32_t flushes);
ZEB_EXPORT int32_t ZEBAPI ZEBSetBitDepth(zeb_handle handle, int32_t bit_depth);
ZEB_EXPORT int32_t ZEBAPI ZEBExposeFrame(zeb_handle handle);
ZEB_EXPORT int32_t ZEBAPI ZEBCancelExposure(zeb_handle handle);
ZEB_EXPORT int32_t ZEBAPI ZEBEndExposure(zeb_handle handle);
ZEB_EXPORT int32_t ZEBAPI ZEBTriggerExposure(zeb_handle handle);
ZEB_EXPORT int32_t ZEBAPI ZEBGetExposureStatus(zeb_handle handle, int32_t *remaining);
ZEB_EXPORT int32_t ZEBAPI ZEBGrabRow(zeb_handle handle, void *row, int32_t width);
ZEB_EXPORT int32_t ZEBAPI ZEBFlushRow(zeb_handle handle, int32_t rows, int32_t repeat);
ZEB_EXPORT int32_t ZEBAPI ZEBGrabFrame(zeb_handle handle, void *buffer, int32_t size,
                                       int32_t *size_out);
ZEB_EXPORT int32_t ZEBAPI ZEBSetTemperature(zeb_handle handle, double set_point);
ZEB_EXPORT int32_t ZEBAPI ZEBGetTemperature(zeb_handle handle, double *temperature);
ZEB_EXPORT int32_t ZEBAPI ZEBReadTemperature(zeb_handle handle, int32_t channel,
                                             double *temperature);
ZEB_EXPORT int32_t ZEBAPI ZEBGetCoolerPower(zeb_handle handle, double *power);
ZEB_EXPORT int32_t ZEBAPI ZEBSetFanSpeed(zeb_handle handle, int32_t speed);
ZEB_EXPORT int32_t ZEBAPI ZEBControlShutter(zeb_handle handle, int32_t shutter);
ZEB_EXPORT int32_t ZEBAPI ZEBControlBackgroundFlush(zeb_handle handle, int32_t code);
ZEB_EXPORT int32_t ZEBAPI ZEBReadIOPort(zeb_handle handle, int32_t *value);
ZEB_EXPORT int32_t ZEBAPI ZEBWriteIOPort(zeb_handle handle, int32_t value);
ZEB_EXPORT int32_t ZEBAPI ZEBConfigureIOPort(zeb_handle handle, int32_t value);
ZEB_EXPORT int32_t ZEBAPI ZEBSetDAC(zeb_handle handle, uint32_t value);
ZEB_EXPORT int32_t ZEBAPI ZEBSetCameraMode(zeb_handle handle, int32_t mode);
ZEB_EXPORT int32_t ZEBAPI ZEBGetCameraMode(zeb_handle handle, int32_t *mode);
ZEB_EXPORT int32_t ZEBAPI ZEBGetCameraModeString(zeb_handle handle, int32_t mode, char *buffer,
                                                 int32_t length);
ZEB_EXPORT int32_t ZEBAPI ZEBSetTDI(zeb_handle handle, int32_t rate, int32_t flags);
ZEB_EXPORT int32_t ZEBAPI ZEBStartVideoMode(zeb_handle handle);
ZEB_EXPORT int32_t ZEBAPI ZEBStopVideoMode(zeb_handle handle);
ZEB_EXPORT int32_t ZEBAPI ZEBGrabVideoFrame(zeb_handle handle, void *buffer, int32_t size);

/* ---- Filter wheels and focusers --------------------------------------- */

ZEB_EXPORT int32_t ZEBAPI ZEBSetFilterPos(zeb_handle handle, int32_t slot);
ZEB_EXPORT int32_t ZEBAPI ZEBGetFilterPos(zeb_handle handle, int32_t *slot);
ZEB_EXPORT int32_t ZEBAPI ZEBGetFilterCount(zeb_handle handle, int32_t *count);
ZEB_EXPORT int32_t ZEBAPI ZEBGetStepsRemaining(zeb_handle handle, int32_t *steps);
ZEB_EXPORT int32_t ZEBAPI ZEBStepMotor(zeb_handle handle, int32_t steps);
ZEB_EXPORT int32_t ZEBAPI ZEBStepMotorAsync(zeb_handle handle, int32_t steps);
ZEB_EXPORT int32_t ZEBAPI ZEBGetStepperPosition(zeb_handle handle, int32_t *position);
ZEB_EXPORT int32_t ZEBAPI ZEBGetFocuserExtent(zeb_handle handle, int32_t *extent);
ZEB_EXPORT int32_t ZEBAPI ZEBHomeFocuser(zeb_handle handle);
ZEB_EXPORT int32_t ZEBAPI ZEBHomeDevice(zeb_handle handle);

#ifdef __cplusplus
}
#endif

#endif /* LIBZEB_H */
