// A module built without a toolkit: no dialog can be shown.  The dialog
// answers as if cancelled and a message box goes to the debugger output, so
// the host is never kept waiting.
#include <string>

#include "platform/platform.h"
#include "plugin/plugin_ui.h"

namespace {

class NoUi final : public CPlugInUi {
public:
    bool RunAdvancedDialog(CAdvancedSettingsDialog&, void*) override
    {
        zp::debugger_output(
            "CCDPlugZEB: built without a toolkit, the Advanced Features dialog "
            "cannot be shown\n");
        return false;
    }
    void InformationBox(void*, const char* text) override
    {
        zp::debugger_output((std::string(kPlugInCaption) + ": " + text + "\n").c_str());
    }
};

}  // namespace

CPlugInUi& BuiltInPlugInUi()
{
    static NoUi ui;
    return ui;
}
