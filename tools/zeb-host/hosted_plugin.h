// The plug-in as the imaging host holds it: the module loaded at run time,
// its entry points found by their exported names, the object NewPlugIn
// made and its table of operations.  DeletePlugIn when it goes.
#pragma once

#include <cstdint>
#include <string>

#include "platform/platform.h"
#include "plugin/host_interface.h"

namespace host {

class HostedPlugIn {
public:
    HostedPlugIn() = default;
    ~HostedPlugIn();
    HostedPlugIn(const HostedPlugIn&) = delete;
    HostedPlugIn& operator=(const HostedPlugIn&) = delete;

    // Loads the module and finds NewPlugIn and DeletePlugIn; false with
    // *error set.
    bool load(const std::string& path, std::string* error);
    // NewPlugIn: the object the host works with; false with *error set.
    bool create(std::string* error);

    CTarvexCCDPlugIn* operator->() const { return object_; }

    // Slots of the extension block, called by index as the host does.
    void GetReadoutModes(char* buffer, int size);
    void ShowAdvancedFeatures();

private:
    void** Table() const { return *reinterpret_cast<void***>(object_); }

    zp::Module module_;
    CTarvexCCDPlugIn* (*new_)() = nullptr;
    void (*delete_)(CTarvexCCDPlugIn*) = nullptr;
    CTarvexCCDPlugIn* object_ = nullptr;
};

}  // namespace host
