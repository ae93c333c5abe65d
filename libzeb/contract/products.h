// What a USB product id means: the kind of device, its protocol family, its
// command endpoints and the family name its devices are known by.  Every
// part of the system that looks at a product id reads this one table.
#pragma once

#include <cstdint>

// Protocol families of the maker's USB products.
enum class zeb_product_family { camera2, camera10, filter_wheel, focuser };

struct zeb_usb_product {
    uint16_t first_id, last_id;  // product ids of this row
    zeb_product_family family;
    uint32_t device_type;  // the domain's device type it serves (0x0100, 0x0200, 0x0300)
    // Command endpoints of the request/reply exchange; 0 when the product
    // cannot exchange commands under this id (product-10 cameras of ids
    // 0x100..0x10F do once their driver has renamed them 10).
    uint8_t out_endpoint, in_endpoint;
    // The family name its devices carry ("zebcam3"); where no operating
    // system driver names devices (Linux), the library names them so.
    const char* family_name;
};

inline constexpr zeb_usb_product zeb_usb_products[] = {
    {2, 2, zeb_product_family::camera2, 0x0100, 0x02, 0x82, "zebpro"},
    {10, 10, zeb_product_family::camera10, 0x0100, 0x01, 0x81, "zebcam"},
    {0x100, 0x10F, zeb_product_family::camera10, 0x0100, 0, 0, "zebcam"},
    {7, 7, zeb_product_family::filter_wheel, 0x0200, 0x02, 0x82, "zebfil"},
    {6, 6, zeb_product_family::focuser, 0x0300, 0x02, 0x82, "zebfoc"},
};

// The row of a product id, or none for a product the maker never made.
constexpr const zeb_usb_product* zeb_find_usb_product(uint32_t product_id)
{
    for (const zeb_usb_product& p : zeb_usb_products)
        if (product_id >= p.first_id && product_id <= p.last_id)
            return &p;
    return nullptr;
}

// Image data of product-10 cameras arrives on this bulk IN endpoint.
constexpr uint8_t ZEB_CAMERA10_IMAGE_ENDPOINT = 0x82;
