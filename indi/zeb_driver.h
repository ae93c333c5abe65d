// What the three drivers do alike on top of their INDI base class (INDI::CCD,
// INDI::FilterWheel, INDI::Focuser): the library attached for the driver's
// life, the property that names the device to open (shown to every client,
// remembered in INDI's configuration), and a device failure told once until
// the device answers again.
#pragma once

#include <cstdio>
#include <string>

#include <libindi/indilogger.h>

#include "indi/device_choice.h"

namespace zeb_indi {

template <class Base>
class Driver : public Base {
public:
    void ISGetProperties(const char* dev) override
    {
        Base::ISGetProperties(dev);
        this->defineProperty(device_choice_.property());
        this->loadConfig(true, device_choice_.property()->name);
    }

    bool ISNewText(const char* dev, const char* name, char* texts[], char* names[], int n) override
    {
        if (!device_choice_.take(dev, getDeviceName(), name, texts, names, n))
            return Base::ISNewText(dev, name, texts, names, n);
        this->saveConfig(true, device_choice_.property()->name);
        DeviceChosen();
        return true;
    }

protected:
    using Base::getDeviceName;  // for INDI's logging macros

    bool saveConfigItems(FILE* fp) override
    {
        Base::saveConfigItems(fp);
        IUSaveConfigText(fp, device_choice_.property());
        return true;
    }

    // After a client chose another device (and the choice was saved).
    virtual void DeviceChosen() {}

    // Tells a failure of the device once, until it answers again.
    void log_failure(const char* doing, int error)
    {
        if (failing_)
            return;
        failing_ = true;
        LOGF_ERROR(
            "%s stopped answering: could not %s: %s. Check its cable and power, then "
            "disconnect and connect again.",
            name_.c_str(), doing, error_text(error).c_str());
    }

    // The device answered: after a failure, says so.
    void log_answer()
    {
        if (failing_)
            LOGF_INFO("%s answers again.", name_.c_str());
        failing_ = false;
    }

    Library library_;
    DeviceChoice device_choice_;
    std::string name_;      // the listed name the device was opened under
    bool failing_ = false;  // a failure was told and the device has not answered since
};

}  // namespace zeb_indi
