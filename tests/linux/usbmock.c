/* usbmock.c - scripted USB device (VID/PID, 1 config, 1 vendor interface,
 * bulk EPs 0x01/0x02 OUT and 0x81/0x82 IN) served through umockdev's usbdevfs
 * ioctl hook.  Replies to both OUT endpoints share one IN queue.
 *
 * Like usbdevfs, every client (one open of the device node) reaps only the
 * URBs it submitted itself: a process may hold several handles on one device,
 * and a URB reaped through the wrong one is freed twice by libusb. */
#include "usbmock.h"
#include <errno.h>
#include <fcntl.h>
#include <linux/usbdevice_fs.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

struct UsbMock {
    UMockdevTestbed* tb;
    UMockdevIoctlBase* handler;
    char* devnode;
    GMutex lock;
    GQueue pending_in;   /* Urb* of bulk IN URBs waiting for data */
    GHashTable* done;    /* client -> GQueue of UMockdevIoctlData* ready to be reaped */
    GByteArray* in_fifo; /* bytes the device has queued for EP 0x81 */
    guint8 dev_desc[18], cfg_desc[46];
    guint stall_in; /* IN transfers still to stall */
    char* strings[4];
    UsbMockReplyFunc cb;
    gpointer cb_data;
    GString* log;
    const char* last;
    guint last_n, count;
    int wake_fd;       /* our end of the FIFO used as device node, or -1 */
    gboolean readable; /* FIFO currently has a free slot (POLLOUT for libusb) */
};

/* A submitted URB and the client that submitted it. */
typedef struct {
    UMockdevIoctlData* data;
    UMockdevIoctlClient* client;
} Urb;

static GQueue* done_queue(UsbMock* m, UMockdevIoctlClient* client)
{
    GQueue* q = g_hash_table_lookup(m->done, client);
    if (!q) {
        q = g_queue_new();
        g_hash_table_insert(m->done, client, q);
    }
    return q;
}

static void complete(UsbMock* m, UMockdevIoctlClient* client, UMockdevIoctlData* data)
{
    g_queue_push_tail(done_queue(m, client), data);
}

static gboolean anything_done(UsbMock* m)
{
    GHashTableIter it;
    gpointer q;
    g_hash_table_iter_init(&it, m->done);
    while (g_hash_table_iter_next(&it, NULL, &q))
        if (!g_queue_is_empty(q))
            return TRUE;
    return FALSE;
}

static void free_done_queue(gpointer q) { g_queue_free_full(q, g_object_unref); }

static const char* ioctl_name(gulong req)
{
    switch (req) {
    case USBDEVFS_GET_CAPABILITIES:
        return "GET_CAPABILITIES";
    case USBDEVFS_CLAIMINTERFACE:
        return "CLAIMINTERFACE";
    case USBDEVFS_RELEASEINTERFACE:
        return "RELEASEINTERFACE";
    case USBDEVFS_SETINTERFACE:
        return "SETINTERFACE";
    case USBDEVFS_SETCONFIGURATION:
        return "SETCONFIGURATION";
    case USBDEVFS_CLEAR_HALT:
        return "CLEAR_HALT";
    case USBDEVFS_RESET:
        return "RESET";
    case USBDEVFS_RESETEP:
        return "RESETEP";
    case USBDEVFS_SUBMITURB:
        return "SUBMITURB";
    case USBDEVFS_DISCARDURB:
        return "DISCARDURB";
    case USBDEVFS_REAPURB:
        return "REAPURB";
    case USBDEVFS_REAPURBNDELAY:
        return "REAPURBNDELAY";
    case USBDEVFS_GETDRIVER:
        return "GETDRIVER";
    case USBDEVFS_IOCTL:
        return "IOCTL";
    case USBDEVFS_DISCONNECT_CLAIM:
        return "DISCONNECT_CLAIM";
    case USBDEVFS_GET_SPEED:
        return "GET_SPEED";
    case USBDEVFS_CONNINFO_EX(sizeof(struct usbdevfs_conninfo_ex)):
        return "CONNINFO_EX";
    default:
        return NULL;
    }
}

static void log_ioctl(UsbMock* m, const char* name)
{
    m->count++;
    if (m->last && strcmp(m->last, name) == 0) {
        m->last_n++;
        return;
    }
    if (m->last_n > 1)
        g_string_append_printf(m->log, " x%u", m->last_n);
    g_string_append_printf(m->log, "%s%s", m->log->len ? ", " : "", name);
    m->last = name;
    m->last_n = 1;
}

/* libusb polls the usbfs fd for POLLOUT and then reaps until EAGAIN. The device
 * node is a FIFO kept full (no POLLOUT) while nothing is reapable; free one pipe
 * slot while the done queue is non-empty.  Call with m->lock held. */
static void update_pollout(UsbMock* m)
{
    static guint8 page[4096];
    gboolean want = anything_done(m);
    if (m->wake_fd < 0 || want == m->readable)
        return;
    if (want) {
        if (read(m->wake_fd, page, sizeof page) != sizeof page)
            g_warning("usbmock: FIFO read");
    } else {
        if (write(m->wake_fd, page, sizeof page) != sizeof page)
            g_warning("usbmock: FIFO write");
    }
    m->readable = want;
}

/* Complete a control transfer (standard GET_DESCRIPTOR only; others STALL). */
static void do_control(UsbMock* m, struct usbdevfs_urb* urb)
{
    guint8 *setup = urb->buffer, *out = setup + 8, tmp[256];
    guint16 wValue = setup[2] | setup[3] << 8, wLength = setup[6] | setup[7] << 8;
    const guint8* desc = NULL;
    gsize len = 0;

    if (setup[0] == 0x80 && setup[1] == 6 /* GET_DESCRIPTOR */) {
        guint8 type = wValue >> 8, idx = wValue & 0xff;
        if (type == 1) {
            desc = m->dev_desc;
            len = sizeof m->dev_desc;
        } else if (type == 2) {
            desc = m->cfg_desc;
            len = sizeof m->cfg_desc;
        } else if (type == 3 && idx == 0) { /* LANGID table: en-US */
            static const guint8 langs[] = {4, 3, 0x09, 0x04};
            desc = langs;
            len = sizeof langs;
        } else if (type == 3 && idx < 4 && m->strings[idx]) {
            const char* s = m->strings[idx];
            len = 2 + 2 * strlen(s);
            tmp[0] = len;
            tmp[1] = 3;
            for (gsize i = 0; s[i]; i++) {
                tmp[2 + 2 * i] = s[i];
                tmp[3 + 2 * i] = 0;
            }
            desc = tmp;
        }
    }
    if (!desc) {
        urb->status = -EPIPE;
        urb->actual_length = 0;
        return;
    }
    len = MIN(len, MIN(wLength, (gsize)urb->buffer_length - 8));
    memcpy(out, desc, len);
    urb->status = 0;
    urb->actual_length = len;
}

/* Hand queued device->host bytes to waiting bulk IN URBs. */
static void service_in(UsbMock* m)
{
    while (m->in_fifo->len > 0 && !g_queue_is_empty(&m->pending_in)) {
        Urb* u = g_queue_pop_head(&m->pending_in);
        struct usbdevfs_urb* urb = (struct usbdevfs_urb*)u->data->data;
        gsize n = MIN((gsize)urb->buffer_length, m->in_fifo->len);
        memcpy(urb->buffer, m->in_fifo->data, n);
        g_byte_array_remove_range(m->in_fifo, 0, n);
        urb->status = 0;
        urb->actual_length = n;
        complete(m, u->client, u->data);
        g_free(u);
    }
}

static void submit_urb(UsbMock* m, UMockdevIoctlClient* client, UMockdevIoctlData* data)
{
    struct usbdevfs_urb* urb = (struct usbdevfs_urb*)data->data;

    if (urb->type == USBDEVFS_URB_TYPE_CONTROL) {
        do_control(m, urb);
        complete(m, client, g_object_ref(data));
    } else if (urb->type == USBDEVFS_URB_TYPE_BULK && (urb->endpoint & 0x80) && m->stall_in > 0) {
        m->stall_in--;
        urb->status = -EPIPE;
        urb->actual_length = 0;
        complete(m, client, g_object_ref(data));
    } else if (urb->type == USBDEVFS_URB_TYPE_BULK &&
               (urb->endpoint == 0x01 || urb->endpoint == 0x02)) {
        GBytes* reply = m->cb ? m->cb(urb->buffer, urb->buffer_length, m->cb_data) : NULL;
        if (reply) {
            gsize n;
            const guint8* p = g_bytes_get_data(reply, &n);
            g_byte_array_append(m->in_fifo, p, n);
            g_bytes_unref(reply);
        }
        urb->status = 0;
        urb->actual_length = urb->buffer_length;
        complete(m, client, g_object_ref(data));
    } else if (urb->type == USBDEVFS_URB_TYPE_BULK &&
               (urb->endpoint == 0x81 || urb->endpoint == 0x82)) {
        Urb* u = g_new(Urb, 1);
        u->data = g_object_ref(data);
        u->client = client;
        g_queue_push_tail(&m->pending_in, u);
    } else { /* unknown endpoint: STALL */
        urb->status = -EPIPE;
        urb->actual_length = 0;
        complete(m, client, g_object_ref(data));
    }
    service_in(m);
}

/* "handle-ioctl" signal; runs in the testbed's worker thread. */
static gboolean on_ioctl(UMockdevIoctlBase* base, UMockdevIoctlClient* client, gpointer user_data)
{
    UsbMock* m = user_data;
    gulong req = umockdev_ioctl_client_get_request(client);
    UMockdevIoctlData* arg = umockdev_ioctl_client_get_arg(client);
    UMockdevIoctlData* data = NULL;
    GError* err = NULL;
    const char* name = ioctl_name(req);
    long res = 0;
    int eno = 0;

    (void)base;
    if (_IOC_SIZE(req) > 0 && !(data = umockdev_ioctl_data_resolve(arg, 0, _IOC_SIZE(req), &err))) {
        g_warning("usbmock: cannot resolve ioctl arg: %s", err ? err->message : "?");
        g_clear_error(&err);
        umockdev_ioctl_client_complete(client, -1, EFAULT);
        return TRUE;
    }

    g_mutex_lock(&m->lock);
    log_ioctl(m, name ? name : "UNKNOWN");
    switch (req) {
    case USBDEVFS_GET_CAPABILITIES:
        *(guint32*)data->data = USBDEVFS_CAP_ZERO_PACKET | USBDEVFS_CAP_BULK_CONTINUATION |
                                USBDEVFS_CAP_NO_PACKET_SIZE_LIM | USBDEVFS_CAP_BULK_SCATTER_GATHER |
                                USBDEVFS_CAP_REAP_AFTER_DISCONNECT;
        break;
    case USBDEVFS_CLAIMINTERFACE:
    case USBDEVFS_RELEASEINTERFACE:
    case USBDEVFS_SETINTERFACE:
    case USBDEVFS_SETCONFIGURATION:
    case USBDEVFS_CLEAR_HALT:
    case USBDEVFS_RESET:
    case USBDEVFS_RESETEP:
    case USBDEVFS_DISCONNECT_CLAIM: /* claim after detaching a driver: none is bound */
        break;
    case USBDEVFS_GETDRIVER:
    case USBDEVFS_IOCTL: /* no kernel driver to name or disconnect */
        res = -1;
        eno = ENODATA;
        break;
    case USBDEVFS_SUBMITURB: {
        struct usbdevfs_urb* urb = (struct usbdevfs_urb*)data->data;
        if (urb->buffer_length > 0) { /* make urb->buffer point at a local copy */
            UMockdevIoctlData* buf = umockdev_ioctl_data_resolve(
                data, G_STRUCT_OFFSET(struct usbdevfs_urb, buffer), urb->buffer_length, &err);
            if (!buf) {
                g_clear_error(&err);
                res = -1;
                eno = EFAULT;
                break;
            }
            g_object_unref(buf); /* parent keeps its own reference */
        }
        submit_urb(m, client, data);
        break;
    }
    case USBDEVFS_REAPURB: /* libusb only uses the NDELAY variant */
    case USBDEVFS_REAPURBNDELAY: {
        UMockdevIoctlData* u = g_queue_pop_head(done_queue(m, client));
        if (u) { /* *arg = client address of the URB, flushed on complete */
            umockdev_ioctl_data_set_ptr(data, 0, u);
            g_object_unref(u);
        } else {
            res = -1;
            eno = EAGAIN;
        }
        break;
    }
    case USBDEVFS_DISCARDURB: { /* arg is the URB pointer itself */
        gulong addr = *(gulong*)arg->data;
        res = -1;
        eno = EINVAL;
        for (GList* l = m->pending_in.head; l; l = l->next) {
            Urb* u = l->data;
            if (u->client != client || u->data->client_addr != addr)
                continue;
            ((struct usbdevfs_urb*)u->data->data)->status = -ENOENT;
            ((struct usbdevfs_urb*)u->data->data)->actual_length = 0;
            g_queue_delete_link(&m->pending_in, l);
            complete(m, client, u->data);
            g_free(u);
            res = 0;
            eno = 0;
            break;
        }
        break;
    }
    default:
        g_message("usbmock: unhandled ioctl 0x%lx", req);
        res = -1;
        eno = ENOTTY;
    }
    update_pollout(m);
    g_mutex_unlock(&m->lock);

    umockdev_ioctl_client_complete(client, res, eno);
    g_clear_object(&data);
    return TRUE;
}

/* A client closed the device node: what it submitted goes with it. */
static void on_vanished(UMockdevIoctlBase* base, UMockdevIoctlClient* client, gpointer user_data)
{
    UsbMock* m = user_data;
    (void)base;
    g_mutex_lock(&m->lock);
    for (GList* l = m->pending_in.head; l;) {
        GList* next = l->next;
        Urb* u = l->data;
        if (u->client == client) {
            g_object_unref(u->data);
            g_free(u);
            g_queue_delete_link(&m->pending_in, l);
        }
        l = next;
    }
    g_hash_table_remove(m->done, client);
    update_pollout(m);
    g_mutex_unlock(&m->lock);
}

static void free_urb(gpointer p)
{
    Urb* u = p;
    g_object_unref(u->data);
    g_free(u);
}

static char* hex(const guint8* p, gsize n)
{
    GString* s = g_string_new(NULL);
    for (gsize i = 0; i < n; i++)
        g_string_append_printf(s, "%02X", p[i]);
    return g_string_free(s, FALSE);
}

UsbMock* usbmock_new(UMockdevTestbed* tb, guint bus, guint dev, guint16 vid, guint16 pid,
                     guint16 release, const char* manufacturer, const char* product,
                     const char* serial, UsbMockReplyFunc cb, gpointer user_data, GError** error)
{
    UsbMock* m = g_new0(UsbMock, 1);
    m->wake_fd = -1;
    const guint8 dd[18] = {
        18,       1,          0x00,     0x02,           0xff,         0, 0, 64, vid & 0xff,
        vid >> 8, pid & 0xff, pid >> 8, release & 0xff, release >> 8, 1, 2, 3,  1};
    const guint8 cd[46] = {9, 2, 46,   0, 1,    1,    0, 0x80, 50, /* config */
                           9, 4, 0,    0, 4,    0xff, 0, 0,    0,  /* interface 0, vendor class */
                           7, 5, 0x01, 2, 0x00, 0x02, 0,           /* EP 0x01 bulk OUT, 512 */
                           7, 5, 0x81, 2, 0x00, 0x02, 0,           /* EP 0x81 bulk IN, 512 */
                           7, 5, 0x02, 2, 0x00, 0x02, 0,           /* EP 0x02 bulk OUT, 512 */
                           7, 5, 0x82, 2, 0x00, 0x02, 0};          /* EP 0x82 bulk IN, 512 */
    guint8 all[64];
    char *desc_hex, *record;

    memcpy(m->dev_desc, dd, 18);
    memcpy(m->cfg_desc, cd, sizeof cd);
    memcpy(all, dd, 18);
    memcpy(all + 18, cd, sizeof cd);
    m->strings[1] = g_strdup(manufacturer);
    m->strings[2] = g_strdup(product);
    m->strings[3] = g_strdup(serial);
    m->cb = cb;
    m->cb_data = user_data;
    m->in_fifo = g_byte_array_new();
    m->done = g_hash_table_new_full(g_direct_hash, g_direct_equal, NULL, free_done_queue);
    m->log = g_string_new(NULL);
    g_mutex_init(&m->lock);
    m->tb = g_object_ref(tb);
    m->devnode = g_strdup_printf("/dev/bus/usb/%03u/%03u", bus, dev);

    /* sysfs + udev view that libusb's udev/sysfs enumeration reads */
    desc_hex = hex(all, 18 + sizeof cd);
    record = g_strdup_printf(
        "P: /devices/usb%u/%u-%u\n"
        "N: bus/usb/%03u/%03u\n"
        "E: SUBSYSTEM=usb\nE: DEVTYPE=usb_device\nE: DEVNAME=/dev/bus/usb/%03u/%03u\n"
        "E: BUSNUM=%03u\nE: DEVNUM=%03u\nE: MAJOR=189\nE: MINOR=%u\n"
        "E: PRODUCT=%x/%x/%x\n"
        /* A: values get a literal "\\n" so sysfs reads end in a newline like the kernel's */
        "A: busnum=%u\\n\nA: devnum=%u\\n\nA: speed=480\\n\nA: dev=189:%u\\n\n"
        "A: idVendor=%04x\\n\nA: idProduct=%04x\\n\nA: bConfigurationValue=1\\n\n"
        "A: bNumConfigurations=1\\n\nA: manufacturer=%s\\n\nA: product=%s\\n\nA: serial=%s\\n\n"
        "H: descriptors=%s\n",
        bus, bus, dev, bus, dev, bus, dev, bus, dev, (bus - 1) * 128 + dev - 1, vid, pid, release,
        bus, dev, (bus - 1) * 128 + dev - 1, vid, pid, manufacturer, product, serial, desc_hex);
    g_free(desc_hex);
    if (!umockdev_testbed_add_from_string(tb, record, error)) {
        g_free(record);
        usbmock_free(m);
        return NULL;
    }
    g_free(record);

    /* Replace the plain-file node umockdev created (always POLLOUT -> libusb
     * busy-polls REAPURBNDELAY) by a FIFO that we keep full while idle. */
    m->wake_fd = -1;
    if (!g_getenv("USBMOCK_PLAIN_NODE")) {
        char* root = umockdev_testbed_get_root_dir(tb);
        char* node = g_build_filename(root, m->devnode, NULL);
        static guint8 page[4096];
        unlink(node);
        if (mkfifo(node, 0666) == 0 &&
            (m->wake_fd = open(node, O_RDWR | O_NONBLOCK | O_CLOEXEC)) >= 0)
            while (write(m->wake_fd, page, sizeof page) > 0)
                ; /* fill pipe: no POLLOUT */
        else
            g_warning("usbmock: FIFO node %s failed, falling back to busy polling", node);
        g_free(node);
        g_free(root);
    }

    /* route ioctls on the device node to our handler */
    m->handler = umockdev_ioctl_base_new();
    g_signal_connect(m->handler, "handle-ioctl", G_CALLBACK(on_ioctl), m);
    g_signal_connect(m->handler, "client-vanished", G_CALLBACK(on_vanished), m);
    if (!umockdev_testbed_attach_ioctl(tb, m->devnode, m->handler, error)) {
        usbmock_free(m);
        return NULL;
    }
    return m;
}

void usbmock_free(UsbMock* m)
{
    if (m->handler) {
        umockdev_testbed_detach_ioctl(m->tb, m->devnode, NULL);
        g_object_unref(m->handler);
    }
    g_queue_clear_full(&m->pending_in, free_urb);
    g_hash_table_unref(m->done);
    g_byte_array_unref(m->in_fifo);
    if (m->wake_fd >= 0)
        close(m->wake_fd);
    g_string_free(m->log, TRUE);
    for (int i = 0; i < 4; i++)
        g_free(m->strings[i]);
    g_free(m->devnode);
    g_object_unref(m->tb);
    g_mutex_clear(&m->lock);
    g_free(m);
}

char* usbmock_ioctl_log(UsbMock* m)
{
    char* s;
    g_mutex_lock(&m->lock);
    s = m->last_n > 1 ? g_strdup_printf("%s x%u", m->log->str, m->last_n) : g_strdup(m->log->str);
    g_mutex_unlock(&m->lock);
    return s;
}

/* Device-initiated data for EP 0x81, from any thread (e.g. a delayed reply). */
void usbmock_push_in(UsbMock* m, const guint8* data, gsize len)
{
    g_mutex_lock(&m->lock);
    g_byte_array_append(m->in_fifo, data, len);
    service_in(m);
    update_pollout(m);
    g_mutex_unlock(&m->lock);
}

guint usbmock_ioctl_count(UsbMock* m)
{
    guint n;
    g_mutex_lock(&m->lock);
    n = m->count;
    g_mutex_unlock(&m->lock);
    return n;
}

void usbmock_stall_in(UsbMock* m, guint count)
{
    g_mutex_lock(&m->lock);
    m->stall_in = count;
    g_mutex_unlock(&m->lock);
}
