// The "Advanced Features" dialog's behaviour, once for every toolkit: its
// values, how they reach the controls and come back (with the range checks),
// and what each button does.  A view (Win32 dialog, Qt dialog, or a test)
// shows the controls and passes every click on to Command; the dialog speaks
// to the controls only through CDialogControls, by their ids (dialog_ids.h).
#pragma once

#include <libzeb.h>

#include <cstdint>
#include <string>
#include <vector>

#include "plugin/dialog_ids.h"

// The controls of an open dialog, as the toolkit shows them.
class CDialogControls {
public:
    enum class Icon { information, warning };

    virtual void SetText(int id, const std::string& text) = 0;  // edit, button label
    virtual std::string Text(int id) const = 0;
    virtual void Enable(int id, bool enabled) = 0;
    virtual void SetChecked(int id, bool checked) = 0;  // check box
    virtual bool Checked(int id) const = 0;
    virtual void SetItems(int id, const std::vector<std::string>& items) = 0;  // list, in order
    virtual void Select(int id, int index) = 0;                                // -1: none
    virtual int Selection(int id) const = 0;                                   // -1: none
    virtual void Focus(int id) = 0;                                // an edit: its text selected
    virtual void Message(const std::string& text, Icon icon) = 0;  // modal, OK button
    // A file dialog of the save kind (prompting before overwriting or
    // creating a file); `filter` as "Text|pattern|Text|pattern||".  False
    // when the user cancelled.
    virtual bool SaveFileName(const char* default_extension, const char* filter,
                              std::string* path) = 0;

protected:
    ~CDialogControls() = default;
};

class CAdvancedSettingsDialog {
public:
    using ShutterCall = int32_t(ZEBAPI*)(zeb_handle, int32_t);

    // The values the dialog edits: filled by its owner before it runs, read
    // back after OK.
    zeb_handle camera = -1;  // -1: no camera open
    int trigger_mode = 0;    // index of "Triggering": 0 normal, 1 low to high, 2 high to low
    int shutter_state = 0;   // 1: held open from the dialog
    int rbi_exposure = 0;
    int rbi_flushes = 0;
    int overscan_enable = 0;
    int overscan_width = 0;
    int overscan_height = 0;
    std::vector<std::string> camera_modes;  // the names the "Camera Mode" list offers
    std::string camera_mode;                // the chosen name
    int debug = 0;
    std::string debug_path;

    // The device call of the shutter button (ZEBControlShutter; tests may
    // put another in its place).
    ShutterCall control_shutter = ZEBControlShutter;

    // Once, when the controls exist.
    void Initialise(CDialogControls& controls);

    enum class Outcome { stay_open, ok, cancel };
    // A click on a button or check box.  OK returns `ok` only when every
    // value passed its check (the values are then stored in the members
    // above); otherwise the message has been shown and the dialog stays open
    // on the field at fault.
    Outcome Command(CDialogControls& controls, int id);

    static const char* const kTriggerNames[3];
    static const char* const kLogFilter;

private:
    void EnableOverscanSize(CDialogControls& controls, bool enabled);
    void ToggleShutter(CDialogControls& controls);
    bool Exchange(CDialogControls& controls);
};

// The framework's integer check of an edit's text: an optional sign and
// decimal digits, blanks allowed around them.  The message to show when the
// text fails ("Enter an integer." or "Enter an integer between 0 and 16."),
// or "" with *value set.
std::string CheckInteger(const std::string& text, int minimum, int maximum, int* value);
