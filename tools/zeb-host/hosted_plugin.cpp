/*
 * Loads the camera plug-in module, binds its exported NewPlugIn and DeletePlugIn by their
 * platform's decorated names, makes the object and calls two of its table slots by index. load
 * must succeed before create, and create must succeed before any slot call. The destructor hands
 * the object back to the module's DeletePlugIn only when one was made.
 */
#include "tools/zeb-host/hosted_plugin.h"

namespace host {
namespace {

#if defined(_WIN32) && !defined(_WIN64)
// On 32-bit Windows the slots use the thiscall convention, so they are declared as plain functions
// taking the object first with this attribute.
#define HOST_THISCALL __attribute__((thiscall))
const char kNewPlugIn[] = "?NewPlugIn@@YAPAVCTarvexCCDPlugIn@@XZ";
const char kDeletePlugIn[] = "?DeletePlugIn@@YAXPAVCTarvexCCDPlugIn@@@Z";
#else
#define HOST_THISCALL
const char kNewPlugIn[] = "_Z9NewPlugInv";
const char kDeletePlugIn[] = "_Z12DeletePlugInP16CTarvexCCDPlugIn";
#endif

}  // namespace

bool HostedPlugIn::load(const std::string& path, std::string* error)
{
    char reason[512] = {};
    if (!module_.load(path.c_str(), reason, sizeof reason)) {
        *error = "cannot load " + path + ": " + reason;
        return false;
    }
    new_ = reinterpret_cast<CTarvexCCDPlugIn* (*)()>(module_.symbol(kNewPlugIn));
    delete_ = reinterpret_cast<void (*)(CTarvexCCDPlugIn*)>(module_.symbol(kDeletePlugIn));
    if (!new_ || !delete_) {
        *error = path + " exports no camera plug-in";
        return false;
    }
    return true;
}

bool HostedPlugIn::create(std::string* error)
{
    object_ = new_();
    if (!object_)
        *error = "the plug-in made no object";
    return object_ != nullptr;
}

HostedPlugIn::~HostedPlugIn()
{
    if (object_)
        delete_(object_);
}

void HostedPlugIn::GetReadoutModes(char* buffer, int size)
{
    using Slot = void(HOST_THISCALL*)(CTarvexCCDPlugIn*, char*, int);
    // Table() reads the object's first word as its array of function pointers, and the object goes
    // as the first argument.
    reinterpret_cast<Slot>(Table()[44])(object_, buffer, size);
}

void HostedPlugIn::ShowAdvancedFeatures()
{
    using Slot = void(HOST_THISCALL*)(CTarvexCCDPlugIn*, void*, intptr_t, const void*);
    reinterpret_cast<Slot>(Table()[27])(object_, nullptr, 0, nullptr);
}

}  // namespace host
