// The toolkit the plug-in shows its windows with: the "Advanced Features"
// dialog and its message boxes.  One view per system (a Win32 dialog from the
// DLL's resources; Qt Widgets on Linux when the module was built with Qt;
// otherwise none), chosen when the module is built; tests may stand another
// in its place.
#pragma once

#include "plugin/advanced_settings_dialog.h"

class CPlugInUi {
public:
    // Runs the dialog modally over `parent` (the host's window; may be none).
    // True when it was closed with OK.  A view that cannot show a dialog
    // returns false, as for Cancel.
    virtual bool RunAdvancedDialog(CAdvancedSettingsDialog& dialog, void* parent) = 0;
    // A modal message box with the information icon and an OK button.
    virtual void InformationBox(void* parent, const char* text) = 0;

protected:
    ~CPlugInUi() = default;
};

// The view in use.
CPlugInUi& PlugInUi();
// Puts `ui` in place of the built-in view (none: the built-in view again).
void SetPlugInUi(CPlugInUi* ui);

// The view this module was built with.
CPlugInUi& BuiltInPlugInUi();

// The caption of the plug-in's message boxes.
inline constexpr char kPlugInCaption[] = "CCDPlugZEB";
