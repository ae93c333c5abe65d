/*
 * Walks the system's USB interfaces and hands each device that passes the filters to a step: visit
 * skips interfaces with an unaccepted service or a device that cannot be opened or described, and
 * closes each device again after its step. find_step stops at the first serial match; list_step
 * gathers "serial;model" entries over the whole walk. A failed enumeration is logged by the stage
 * that failed.
 */
#include "libzeb/core/usb_discovery.h"

#include <cstdio>

#include "libzeb/base/debug_log.h"
#include "libzeb/base/memory.h"
#include "libzeb/base/text.h"
#include "libzeb/contract/kernel_driver.h"
#include "libzeb/contract/products.h"
#include "libzeb/core/device_lists.h"
#include "libzeb/core/open_close.h"
#include "libzeb/transport/usb_identity.h"
#include "platform/platform.h"

namespace {

// Case-insensitive match against the zeb_usb_services names; an interface under any other service
// is never opened.
bool accepted_service(const char* service)
{
    for (const char* s : zeb_usb_services)
        if (zeb_equal_nocase(service, s))
            return true;
    return false;
}

// What each routine does with an accepted, described device.
using own_step = void (*)(const zp::usb_interface_info& found, zp::device_handle device,
                          const zeb_usb_device_info& info, void* context, bool* stop);

// Shared by visit and the step: once a step sets stop, visit returns false and the walk ends.
struct Walk {
    own_step step;
    void* context;
    bool stop;
};

// Returning true keeps the walk going, so a device that cannot be opened or described is passed
// over rather than ending the search.
bool visit(const zp::usb_interface_info& found, void* arg)
{
    auto* walk = static_cast<Walk*>(arg);
    zeb_debug(ZEB_LOG_INFO, "Found [%s] [%s]", found.path, found.service);
    if (!accepted_service(found.service))
        return true;
    zp::device_handle device = zp::open_device(found.path, zp::access_write, zp::share_write);
    if (device == zp::invalid_device)
        return true;
    zeb_usb_device_info info{};
    if (!zeb_usb_read_descriptor(device, &info)) {
        zeb_debug(ZEB_LOG_WARN, "Couldn't read device description, error: %d",
                  int(zp::last_error()));
        zp::close_device(device);
        return true;
    }
    walk->step(found, device, info, walk->context, &walk->stop);
    // Closed after the step whatever it did, so a step must not keep the handle.
    zp::close_device(device);
    return !walk->stop;
}

void common_walk(own_step step, void* context)
{
    Walk walk{step, context, false};
    zp::usb_enum_failure failure{};
    // True means the walk completed; only an enumeration failure reaches the switch, which names
    // the stage in the log.
    if (zp::enumerate_usb(visit, &walk, &failure))
        return;
    switch (failure.step) {
    case zp::usb_enum_step::device_set:
        zeb_debug(ZEB_LOG_FAIL, "Could not obtain handle from SetupDiGetClassDevs(), error %d",
                  int(failure.error));
        break;
    case zp::usb_enum_step::detail_size:
        zeb_debug(ZEB_LOG_FAIL, "Could not obtain size for interface detail data, error %d",
                  int(failure.error));
        break;
    case zp::usb_enum_step::detail:
        zeb_debug(ZEB_LOG_FAIL, "Could not obtain interface detail data, error %d",
                  int(failure.error));
        break;
    case zp::usb_enum_step::service_size:
        zeb_debug(ZEB_LOG_FAIL, "Could not obtain size for service name, error %d",
                  int(failure.error));
        break;
    case zp::usb_enum_step::service:
        zeb_debug(ZEB_LOG_FAIL, "Could not get service name, error %d", int(failure.error));
        break;
    }
}

struct Search {
    const char* name;
    zeb_domain domain;
    char** path;
    int result;
};

void find_step(const zp::usb_interface_info& found, zp::device_handle device,
               const zeb_usb_device_info& info, void* context, bool* stop)
{
    auto* search = static_cast<Search*>(context);
    // A product id unknown to the table, or serving another device type, is skipped unread.
    if (!zeb_usb_product_matches(info.product_id, int32_t(search->domain & ZEB_TYPE_MASK)))
        return;
    char serial[ZEB_USB_STRING_BUFFER_SIZE] = "";
    if (info.serial_index == ZEB_USB_SERIAL_STRING_INDEX)
        zeb_usb_read_serial(device, serial, sizeof serial);
    // Compared ignoring case; the first device that matches stops the walk, so a later one with
    // the same serial is never seen.
    if (!zeb_equal_nocase(serial, search->name))
        return;
    zeb_debug(ZEB_LOG_INFO, "Found %s as [%s]", search->name, found.path);
    // A path that cannot be copied gives -12 but still stops the walk.
    search->result = zeb_mem_asprintf(search->path, "%s", found.path) < 0 ? ZEB_ERR_NO_MEMORY : 0;
    *stop = true;
}

struct Listing {
    zeb_domain domain;
    char** entries;
    int count;
};

void list_step(const zp::usb_interface_info& found, zp::device_handle device,
               const zeb_usb_device_info& info, void* context, bool*)
{
    auto* listing = static_cast<Listing*>(context);
    zeb_debug(ZEB_LOG_INFO, "Found USB PID: 0x%04x", unsigned(info.product_id));
    if (!zeb_usb_product_matches(info.product_id, int32_t(listing->domain & ZEB_TYPE_MASK))) {
        zeb_debug(ZEB_LOG_INFO, "Not the device we are looking for.");
        return;
    }
    char text[ZEB_USB_STRING_BUFFER_SIZE] = "";
    if (info.serial_index == ZEB_USB_SERIAL_STRING_INDEX)
        zeb_usb_read_serial(device, text, sizeof text);
    // The serial names the entry, or else the path cut to 259 characters: serial "A1", model "M"
    // give "A1;M".
    if (text[0])
        zeb_debug(ZEB_LOG_INFO, "Adding %s", text);
    else
        std::snprintf(text, sizeof text, "%.259s", found.path);
    // The device is opened again through the library, by its path, to learn
    // its model; this walk keeps its own handle open meanwhile, as the
    // kernel driver shares the device for writing.
    char model[ZEB_USB_STRING_BUFFER_SIZE];
    // A device whose model cannot be peeked is left out of the list.
    if (zeb_peek_model(found.path, listing->domain, model, sizeof model) != 0)
        return;
    // Devices past the cap, or whose entry cannot be allocated, are dropped; the walk continues.
    if (listing->count < ZEB_MAX_LIST_ENTRIES) {
        char* entry = nullptr;
        if (zeb_mem_asprintf(&entry, "%s;%s", text, model) >= 0)
            listing->entries[listing->count++] = entry;
    }
}

}  // namespace

bool zeb_usb_product_matches(int32_t product_id, int32_t device_type)
{
    const zeb_usb_product* product = zeb_find_usb_product(uint32_t(product_id));
    // E.g. a domain of 0x0102 reaches here masked to type 0x0100; an id missing from the product
    // table matches nothing.
    return product && product->device_type == uint32_t(device_type);
}

int zeb_usb_find_by_serial(char** path, const char* name, zeb_domain domain)
{
    *path = nullptr;
    Search search{name, domain, path, ZEB_ERR_NO_DEVICE};
    common_walk(find_step, &search);
    return search.result;
}

int zeb_usb_list_by_port(zeb_domain domain, char*** list)
{
    *list = nullptr;
    zeb_debug(ZEB_LOG_FAIL, "Searching by port.");
    // One slot more than the cap, zero-filled, so the array always ends with NULL even when full.
    auto** entries = static_cast<char**>(zeb_mem_calloc(ZEB_MAX_LIST_ENTRIES + 1, sizeof(char*)));
    if (!entries)
        return ZEB_ERR_NO_MEMORY;
    Listing listing{domain, entries, 0};
    common_walk(list_step, &listing);
    // Nothing found still returns 0, with *list left NULL and the empty array freed.
    if (listing.count == 0)
        zeb_mem_free(entries);
    else
        *list = entries;
    return 0;
}
