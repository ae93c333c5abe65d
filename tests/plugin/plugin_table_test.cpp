// The operation table as the host indexes it: every operation in its slot,
// slot 47 a single entry, the entry points.
#include <gtest/gtest.h>

#include <cstring>

#include "plugin_support.h"

namespace {

// The slot a virtual member function occupies: under the C++ ABI g++ uses on
// every target we build, a pointer to a virtual member holds 1 + the entry's
// offset in the table.
template <typename Member>
int slot_of(Member member)
{
    struct {
        uintptr_t pointer;
        ptrdiff_t adjustment;
    } raw;
    static_assert(sizeof member == sizeof raw);
    std::memcpy(&raw, &member, sizeof raw);
    if (raw.pointer % 2 != 1 || raw.adjustment != 0)
        return -1;  // not a virtual member of the primary table
    return int((raw.pointer - 1) / sizeof(void*));
}

TEST(PlugInTable, EveryOperationSitsInItsSlot)
{
    struct Row {
        int slot, actual;
        const char* name;
    };
    using P = CCCDPlug;
    const Row rows[] = {
        {0, slot_of(&P::GetParameters), "GetParameters"},
        {1, slot_of(&P::OpenCamera), "OpenCamera"},
        {2, slot_of(&P::CloseCamera), "CloseCamera"},
        {3, slot_of(&P::GetArraySize), "GetArraySize"},
        {4, slot_of(&P::GetImageSize), "GetImageSize"},
        {5, slot_of(&P::GetPixelSize), "GetPixelSize"},
        {6, slot_of(&P::GetImageBuffer), "GetImageBuffer"},
        {7, slot_of(&P::StartExposure), "StartExposure"},
        {8, slot_of(&P::AbortExposure), "AbortExposure"},
        {9, slot_of(&P::TransferImage), "TransferImage"},
        {10, slot_of(&P::SetTemperature), "SetTemperature"},
        {11, slot_of(&P::GetTemperature), "GetTemperature"},
        {12, slot_of(&P::GetCameraStats), "GetCameraStats"},
        {13, slot_of(&P::GetCameraState), "GetCameraState"},
        {14, slot_of(&P::ActivateRelay), "ActivateRelay"},
        {15, slot_of(&P::IsRelayDone), "IsRelayDone"},
        {16, slot_of(&P::OpenFilterWheel), "OpenFilterWheel"},
        {17, slot_of(&P::CloseFilterWheel), "CloseFilterWheel"},
        {18, slot_of(&P::SetFilterPosition), "SetFilterPosition"},
        {19, slot_of(&P::GetFilterWheelStatus), "GetFilterWheelStatus"},
        {20, slot_of(&P::Extension20), "Extension20"},
        {21, slot_of(&P::GetExtensionFlags), "GetExtensionFlags"},
        {22, slot_of(&P::Extension22), "Extension22"},
        {23, slot_of(&P::Extension23), "Extension23"},
        {24, slot_of(&P::Extension24), "Extension24"},
        {25, slot_of(&P::Extension25), "Extension25"},
        {26, slot_of(&P::Extension26), "Extension26"},
        {27, slot_of(&P::ShowAdvancedFeatures), "ShowAdvancedFeatures"},
        {28, slot_of(&P::Extension28), "Extension28"},
        {29, slot_of(&P::Extension29), "Extension29"},
        {30, slot_of(&P::Extension30), "Extension30"},
        {31, slot_of(&P::Extension31), "Extension31"},
        {32, slot_of(&P::Extension32), "Extension32"},
        {33, slot_of(&P::Extension33), "Extension33"},
        {34, slot_of(&P::Extension34), "Extension34"},
        {35, slot_of(&P::Extension35), "Extension35"},
        {36, slot_of(&P::Extension36), "Extension36"},
        {37, slot_of(&P::Extension37), "Extension37"},
        {38, slot_of(&P::Extension38), "Extension38"},
        {39, slot_of(&P::Extension39), "Extension39"},
        {40, slot_of(&P::Extension40), "Extension40"},
        {41, slot_of(&P::Extension41), "Extension41"},
        {42, slot_of(&P::Extension42), "Extension42"},
        {43, slot_of(&P::Extension43), "Extension43"},
        {44, slot_of(&P::GetReadoutModes), "GetReadoutModes"},
        {45, slot_of(&P::Extension45), "Extension45"},
        {46, slot_of(&P::Extension46), "Extension46"},
        {47, slot_of(&P::DeletingDestructor), "DeletingDestructor"},
    };
    for (const Row& row : rows)
        EXPECT_EQ(row.actual, row.slot) << row.name;
    // The object is its table pointer and the members: no second table.
    static_assert(std::is_polymorphic_v<CTarvexCCDPlugIn>);
    static_assert(!std::has_virtual_destructor_v<CCCDPlug>);
}

TEST(PlugInTable, Slot47WithoutBitZeroDestroysButKeepsTheMemory)
{
    UserSettings settings;
    auto* plugin = static_cast<CCCDPlug*>(NewPlugIn());
    ASSERT_NE(plugin, nullptr);
    void* address = plugin->DeletingDestructor(0);
    EXPECT_EQ(address, plugin);
    ::operator delete(address);  // still ours: releasing it twice would be caught
}

TEST(PlugInTable, EntryPointsWithoutAnObject)
{
    DeletePlugIn(nullptr);  // nothing happens
    Check();
    UserSettings settings;
    PlugIn plugin;
    Check();  // no effect with an object alive either
    EXPECT_EQ(plugin->GetExtensionFlags(), 0x10200408);
}

}  // namespace
