/*
 * Builds lists of device names by opening candidate names and keeping the ones that answer.
 * zeb_list picks the name families for a domain and returns a heap array ended by a NULL entry,
 * which zeb_free_list releases. zeb_create_list searches one domain, or all three interfaces, and
 * copies each entry into a process-wide linked list. Callers then walk that list with
 * zeb_list_first followed by zeb_list_next, which share one cursor. zeb_delete_list frees the
 * nodes, and zeb_device_list_forget only drops the pointers.
 */
#include "libzeb/core/device_lists.h"

#include <cstdio>
#include <cstring>

#include "libzeb/base/debug_log.h"
#include "libzeb/base/memory.h"
#include "libzeb/core/open_close.h"
#include "libzeb/core/usb_discovery.h"

namespace {

// Each text buffer is one byte larger than this, so a formatted result longer than max_text counts
// as too long instead of being silently cut.
constexpr size_t max_text = 4095;

const char camera_families[] = "zebpro,zebcam,kwycam,jzocam,vunqcam-";

struct Node {
    char* file_name;
    char* model_name;
    zeb_domain domain;
    Node* next;
};

// The process-wide device list; while it is being built the cursor is its tail.
Node* g_head = nullptr;
Node* g_cursor = nullptr;

void release_list(char** list, int count)
{
    for (int i = 0; i < count; ++i)
        zeb_mem_free(list[i]);
    zeb_mem_free(list);
}

}  // namespace

int zeb_list_by_name(const char* families, zeb_domain domain, char*** list)
{
    *list = nullptr;
    // The extra zeroed slot is the NULL terminator that zeb_free_list relies on, since count never
    // passes ZEB_MAX_LIST_ENTRIES.
    auto** entries = static_cast<char**>(zeb_mem_calloc(ZEB_MAX_LIST_ENTRIES + 1, sizeof(char*)));
    if (!entries)
        return ZEB_ERR_NO_MEMORY;
    int count = 0;
    for (const char* family = families; *family;) {
        const char* comma = std::strchr(family, ',');
        // The family runs up to the next comma or the end of the string; for "zebpro,zebcam" the
        // first length is 6.
        size_t length = comma ? size_t(comma - family) : std::strlen(family);
        char name[max_text + 1];
        const int family_length = int(length > max_text ? max_text : length);
        // The limit of 16 entries holds across all families together, so if the first family fills
        // the list, later families are not tried at all.
        for (int number = 0; number < 16 && count < ZEB_MAX_LIST_ENTRIES; ++number) {
            int n = std::snprintf(name, sizeof name, "%.*s%d", family_length, family, number);
            if (n < 0 || size_t(n) > max_text) {
                release_list(entries, count);
                return ZEB_ERR_TOO_LONG;
            }
            char model[max_text + 1];
            // A candidate is probed with a full open and close; any failure, including an unknown
            // name, just skips it.
            if (zeb_peek_model(name, domain, model, sizeof model) != 0)
                continue;
            char entry[max_text + 2];
            // For example "zebfil2;" plus the model, which is empty when the driver set none.
            n = std::snprintf(entry, sizeof entry, "%s;%s", name, model);
            if (n < 0 || size_t(n) > max_text) {
                release_list(entries, count);
                return ZEB_ERR_TOO_LONG;
            }
            char* copy = zeb_mem_strdup(entry);
            if (!copy) {
                release_list(entries, count);
                return ZEB_ERR_NO_MEMORY;
            }
            entries[count++] = copy;
        }
        family += length;
        if (*family == ',')
            ++family;
    }
    // When nothing answered, the array is freed and the caller gets NULL with success, not an
    // error.
    if (count == 0)
        zeb_mem_free(entries);
    else
        *list = entries;
    return 0;
}

int zeb_list(zeb_domain domain, char*** list)
{
    zeb_debug(ZEB_LOG_INFO, "List() domain %04x", unsigned(domain));
    if (!list)
        return ZEB_ERR_INVALID;
    *list = nullptr;
    // Bits 8 to 15 of the domain; for the parallel interface only type byte 0x01 is accepted.
    const uint32_t type_byte = (domain >> 8) & 0xFF;
    switch (domain & ZEB_IFACE_MASK) {
    case ZEB_IFACE_PARALLEL:
        if (type_byte != 0x01)
            return ZEB_ERR_INVALID;
        return zeb_list_by_name("ccdpar", domain, list);
    case ZEB_IFACE_USB:
        switch (domain & ZEB_TYPE_MASK) {
        case ZEB_TYPE_CAMERA:
            // With the by-port flag set, cameras are enumerated from USB ports instead of by
            // trying names.
            if (domain & ZEB_DOMAIN_BY_PORT)
                return zeb_usb_list_by_port(domain, list);
            return zeb_list_by_name(camera_families, domain, list);
        case ZEB_TYPE_FILTERWHEEL:
            return zeb_list_by_name("zebfil", domain, list);
        case ZEB_TYPE_FOCUSER:
            return zeb_list_by_name("zebfoc", domain, list);
        default:
            return ZEB_ERR_INVALID;
        }
    case ZEB_IFACE_SERIAL:
    case 0x05:
    case 0x06:
        if (type_byte != 0x02 && type_byte != 0x03)
            return ZEB_ERR_INVALID;
        // Every accepted serial-style domain tries the same name prefix with the numbers 0 to 15.
        return zeb_list_by_name("\\\\?\\COM", domain, list);
    default:
        return ZEB_ERR_INVALID;
    }
}

int zeb_free_list(char** list)
{
    if (!list)
        return 0;
    // This loop stops at the NULL terminator, so it only works on arrays built with the extra
    // slot.
    for (char** entry = list; *entry; ++entry)
        zeb_mem_free(*entry);
    zeb_mem_free(list);
    return 0;
}

int zeb_delete_list()
{
    for (Node* node = g_head; node;) {
        Node* next = node->next;
        zeb_mem_free(node->file_name);
        zeb_mem_free(node->model_name);
        zeb_mem_free(node);
        node = next;
    }
    // The cursor is reset as well, so zeb_list_next after a delete reports no more entries instead
    // of touching freed nodes.
    g_head = g_cursor = nullptr;
    return 0;
}

int zeb_create_list(zeb_domain domain)
{
    // Building again first discards any earlier list.
    if (g_head)
        zeb_delete_list();
    g_cursor = nullptr;
    zeb_domain searched[3] = {domain};
    int domains = 1;
    // With no interface bits set, the domain is searched as parallel, USB and serial in that
    // order, and each node keeps the domain it was found in.
    if ((domain & ZEB_IFACE_MASK) == 0) {
        searched[0] = domain | ZEB_IFACE_PARALLEL;
        searched[1] = domain | ZEB_IFACE_USB;
        searched[2] = domain | ZEB_IFACE_SERIAL;
        domains = 3;
    }
    for (int d = 0; d < domains; ++d) {
        zeb_debug(ZEB_LOG_INFO, "Searching for domain 0x%04x.", unsigned(searched[d]));
        char** list = nullptr;
        // The error from zeb_list is ignored: a domain that fails simply adds no nodes.
        zeb_list(searched[d], &list);
        for (char** entry = list; entry && *entry; ++entry) {
            auto* node = static_cast<Node*>(zeb_mem_calloc(1, sizeof(Node)));
            // Nodes linked before the failure stay in the list and remain reachable through
            // g_head.
            if (!node) {
                zeb_free_list(list);
                return ZEB_ERR_NO_MEMORY;
            }
            node->domain = searched[d];
            // While building, the cursor is the tail. Afterwards it still points at the last node,
            // so iteration must start with zeb_list_first.
            if (g_cursor)
                g_cursor->next = node;
            else
                g_head = node;
            g_cursor = node;
            const char* split = std::strchr(*entry, ';');
            // An entry without ';' becomes a file name with an empty model.
            size_t before = split ? size_t(split - *entry) : std::strlen(*entry);
            node->file_name = zeb_mem_strndup(*entry, before);
            node->model_name = zeb_mem_strdup(split ? split + 1 : "");
        }
        zeb_free_list(list);
    }
    return 0;
}

int zeb_list_next(zeb_domain* domain, char* file_name, int32_t file_length, char* model_name,
                  int32_t model_length)
{
    // Both buffers need room for at least their terminator.
    if (!domain || !file_name || !model_name || file_length < 1 || model_length < 1)
        return ZEB_ERR_INVALID;
    // At the end of the list, every output is emptied and ZEB_ERR_NO_MORE is returned.
    if (!g_cursor) {
        *domain = 0;
        file_name[0] = '\0';
        model_name[0] = '\0';
        return ZEB_ERR_NO_MORE;
    }
    *domain = g_cursor->domain;
    std::strncpy(file_name, g_cursor->file_name ? g_cursor->file_name : "", size_t(file_length));
    // strncpy leaves the buffer unterminated when the source fills it, so the last byte is forced
    // to zero. With file_length 4, "zebcam0" comes out as "zeb".
    file_name[file_length - 1] = '\0';
    std::strncpy(model_name, g_cursor->model_name ? g_cursor->model_name : "",
                 size_t(model_length));
    model_name[model_length - 1] = '\0';
    g_cursor = g_cursor->next;
    return 0;
}

int zeb_list_first(zeb_domain* domain, char* file_name, int32_t file_length, char* model_name,
                   int32_t model_length)
{
    // This rewinds to the head; on an empty list the caller gets ZEB_ERR_NO_MORE at once.
    g_cursor = g_head;
    return zeb_list_next(domain, file_name, file_length, model_name, model_length);
}

// Nothing is freed here, because zeb_lib_detach calls this just before zeb_mem_free_all releases
// every block.
void zeb_device_list_forget() { g_head = g_cursor = nullptr; }
