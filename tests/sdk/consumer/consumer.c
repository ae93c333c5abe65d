/* A small SDK user: lists the cameras, opens the one named on the command
 * line (or the first), takes a short exposure of a corner of its sensor and
 * prints what it saw.  The installed-SDK test builds it against an
 * installed libzeb (CMake package and pkg-config) and runs it on the
 * simulated devices. */
#define _POSIX_C_SOURCE 199309L
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include <libzeb.h>
#include <libzeb_ext.h>

static int check(const char* what, int32_t error)
{
    if (error != ZEB_OK) {
        char text[ZEB_EXT_ERROR_TEXT_SIZE] = "";
        ZEBGetErrorText(error, text, sizeof text);
        fprintf(stderr, "consumer: %s: %d (%s)\n", what, (int)error, text);
        exit(1);
    }
    return 0;
}

int main(int argc, char** argv)
{
    enum { SIDE = 64 };
    char version[128], model[64], **list = NULL, *name;
    zeb_handle camera;
    int32_t ext = 0, remaining = 1, x0, y0, x1, y1, row;
    uint32_t status = 0;
    uint16_t pixels[SIDE];
    double sum = 0;
    int waited = 0, i;
    const struct timespec millisecond = {0, 1000000};

    check("attach", ZEBLibAttach());
    check("version", ZEBGetLibVersion(version, sizeof version));
    check("extension version", ZEBGetExtensionVersion(&ext));
    printf("library: %s (extensions %d, header %d)\n", version, (int)ext, ZEB_EXT_VERSION);

    check("list", ZEBList(ZEB_IFACE_USB | ZEB_TYPE_CAMERA, &list));
    if (!list || !list[0]) {
        fprintf(stderr, "consumer: no camera\n");
        return 1;
    }
    for (i = 0; list[i]; ++i)
        *strchr(list[i], ';') = '\0';
    name = argc > 1 ? argv[1] : list[0];
    check("open", ZEBOpen(&camera, name, ZEB_IFACE_USB | ZEB_TYPE_CAMERA));
    check("model", ZEBGetModel(camera, model, sizeof model));
    printf("camera: %s (%s)\n", name, model);

    check("visible area", ZEBGetVisibleArea(camera, &x0, &y0, &x1, &y1));
    check("exposure time", ZEBSetExposureTime(camera, 10));
    check("area", ZEBSetImageArea(camera, x0, y0, x0 + SIDE, y0 + SIDE));
    check("expose", ZEBExposeFrame(camera));
    /* Done when the image waits, or (cameras without that bit) when the
     * exposure is over and the camera idle. */
    for (;;) {
        check("exposure status", ZEBGetExposureStatus(camera, &remaining));
        check("device status", ZEBGetDeviceStatus(camera, &status));
        if ((status & ZEB_CAMERA_DATA_READY) ||
            (remaining == 0 && (status & ZEB_CAMERA_STATUS_MASK) == ZEB_CAMERA_STATUS_IDLE))
            break;
        if (++waited > 10000) {
            fprintf(stderr, "consumer: the exposure never ended\n");
            return 1;
        }
        nanosleep(&millisecond, NULL);
    }
    for (row = 0; row < SIDE; ++row) {
        check("row", ZEBGrabRow(camera, pixels, SIDE));
        for (i = 0; i < SIDE; ++i)
            sum += pixels[i];
    }
    printf("image: %dx%d, mean %.1f\n", SIDE, SIDE, sum / (SIDE * SIDE));
    check("close", ZEBClose(camera));
    check("free list", ZEBFreeList(list));
    check("detach", ZEBLibDetach());
    return sum > 0 ? 0 : 1;
}
