/* usbmock: a scripted USB device for libusb tests, built on umockdev's
 * UMockdevTestbed + custom usbdevfs ioctl handler (UMockdevIoctlBase). */
#pragma once
#include <umockdev.h>

G_BEGIN_DECLS

/* Called (in umockdev's worker thread) for every bulk OUT transfer on EP 0x01
 * or 0x02.  Return the bytes the device will send on the matching IN endpoint
 * (0x81 or 0x82; may be NULL for none). */
typedef GBytes* (*UsbMockReplyFunc)(const guint8* out, gsize len, gpointer user_data);

typedef struct UsbMock UsbMock;

UsbMock* usbmock_new(UMockdevTestbed* tb, guint bus, guint dev, guint16 vid, guint16 pid,
                     guint16 release, const char* manufacturer, const char* product,
                     const char* serial, UsbMockReplyFunc cb, gpointer user_data, GError** error);
void usbmock_free(UsbMock* m);
/* Ordered log of the usbdevfs ioctls seen, consecutive repeats collapsed. */
char* usbmock_ioctl_log(UsbMock* m);
guint usbmock_ioctl_count(UsbMock* m);
/* Device-initiated data for the IN endpoints, callable from any thread. */
void usbmock_push_in(UsbMock* m, const guint8* data, gsize len);
/* The next `count` IN transfers stall (EPIPE, nothing delivered). */
void usbmock_stall_in(UsbMock* m, guint count);

G_END_DECLS
