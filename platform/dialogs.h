// The platform layer: modal dialogs, message boxes and the file dialog.
#pragma once

#include <cstddef>

namespace zp {

// A dialog made from a template among the resources of the module that holds
// this code, with the system's standard controls addressed by their ids.
// Only where the system has them (Windows); elsewhere run_modal_dialog
// answers -1 at once.
class ModalDialog {
public:
    virtual void set_text(int control, const char* text) = 0;
    // The control's text, cut to size - 1 characters.
    virtual void text(int control, char* buffer, size_t size) const = 0;
    virtual void enable(int control, bool enabled) = 0;
    virtual void set_checked(int control, bool checked) = 0;
    virtual bool checked(int control) const = 0;
    // Drop-down lists: items in the order added, a selection by index (-1: none).
    virtual void list_clear(int control) = 0;
    virtual void list_add(int control, const char* item) = 0;
    virtual void list_select(int control, int index) = 0;
    virtual int list_selection(int control) const = 0;
    // Moves the keyboard focus to a control (an edit's text is selected).
    virtual void focus(int control) = 0;
    // Closes the dialog: run_modal_dialog returns `result`.
    virtual void end(int result) = 0;
    // The dialog's window, as owner of boxes opened from it.
    virtual void* window() const = 0;

protected:
    ~ModalDialog() = default;
};

// What the dialog's owner does when it opens and when a button (OK and
// Cancel included: ids 1 and 2, Escape being Cancel) or check box is
// clicked.
class DialogEvents {
public:
    virtual void opened(ModalDialog& dialog) = 0;
    virtual void clicked(ModalDialog& dialog, int control) = 0;

protected:
    ~DialogEvents() = default;
};

// Runs the dialog of template `template_id` modally over `owner` (a window of
// the system's, or none) until events end it; its result, or -1 when it could
// not be shown.
int run_modal_dialog(int template_id, void* owner, DialogEvents& events);

enum class box_icon { information, warning };
// A modal message box with an OK button; false when it could not be shown.
bool message_box(void* owner, const char* text, const char* caption, box_icon icon);

// The system's file dialog of the save kind, asking before overwriting or
// creating a file.  `filter` pairs descriptions and patterns, each ended by
// "|" and the whole by "||" ("Logs (*.log)|*.log||"); `default_extension` is
// added to a name typed without one.  False when cancelled or not available.
bool save_file_dialog(void* owner, const char* filter, const char* default_extension, char* path,
                      size_t size);

}  // namespace zp
