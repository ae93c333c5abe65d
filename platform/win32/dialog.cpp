// Modal dialogs from the module's resources, message boxes and the save-file
// dialog, with the system's standard and common controls.
#include <windows.h>

#include <commctrl.h>
#include <commdlg.h>

#include <cstring>
#include <string>

#include "platform/platform.h"

namespace zp {
namespace {

// The module (DLL or program) that holds this code, and so the templates
// linked beside it.
HMODULE this_module()
{
    // Passing an address inside this code finds the module that holds it. UNCHANGED_REFCOUNT means
    // there is nothing to release afterwards.
    HMODULE module = nullptr;
    GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                           GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCSTR>(&this_module), &module);
    return module;
}

// Adapter that applies the portable dialog calls to the live window. The dialog procedure creates
// it on WM_INITDIALOG and deletes it on WM_NCDESTROY, so it lives as long as the window.
class Win32Dialog final : public ModalDialog {
public:
    Win32Dialog(HWND window, DialogEvents& events) : window_(window), events_(events) {}

    void set_text(int control, const char* text) override
    {
        SetDlgItemTextA(window_, control, text);
    }
    void text(int control, char* buffer, size_t size) const override
    {
        // With size 0 there is no room even for a terminator. The buffer is emptied first so a
        // failed read leaves empty text; longer text is cut to size - 1 characters.
        if (size == 0)
            return;
        buffer[0] = '\0';
        GetDlgItemTextA(window_, control, buffer, int(size));
    }
    void enable(int control, bool enabled) override
    {
        EnableWindow(GetDlgItem(window_, control), enabled);
    }
    void set_checked(int control, bool checked) override
    {
        CheckDlgButton(window_, control, checked ? BST_CHECKED : BST_UNCHECKED);
    }
    bool checked(int control) const override
    {
        return IsDlgButtonChecked(window_, control) == BST_CHECKED;
    }
    // The list calls send combo-box messages, so these list controls must be combo boxes.
    void list_clear(int control) override
    {
        SendDlgItemMessageA(window_, control, CB_RESETCONTENT, 0, 0);
    }
    void list_add(int control, const char* item) override
    {
        SendDlgItemMessageA(window_, control, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item));
    }
    void list_select(int control, int index) override
    {
        SendDlgItemMessageA(window_, control, CB_SETCURSEL, WPARAM(index), 0);
    }
    int list_selection(int control) const override
    {
        // Gives CB_ERR, which is -1, when nothing is selected.
        return int(SendDlgItemMessageA(window_, control, CB_GETCURSEL, 0, 0));
    }
    void focus(int control) override
    {
        // As the dialog manager moves the focus: an edit gets its text selected.
        SendMessageA(window_, WM_NEXTDLGCTL, WPARAM(GetDlgItem(window_, control)), TRUE);
    }
    void end(int result) override { EndDialog(window_, result); }
    void* window() const override { return window_; }

    DialogEvents& events() { return events_; }

private:
    HWND window_;
    DialogEvents& events_;
};

struct Start {
    DialogEvents* events;
};

INT_PTR CALLBACK dialog_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam)
{
    // DWLP_USER holds the adapter. Until WM_INITDIALOG stores it this reads null, so earlier
    // messages are left to the dialog manager.
    auto* dialog = reinterpret_cast<Win32Dialog*>(GetWindowLongPtrA(window, DWLP_USER));
    switch (message) {
    case WM_INITDIALOG: {
        // lparam is the Start passed to DialogBoxParamA; it lives on run_modal_dialog's stack
        // until the dialog ends.
        auto* start = reinterpret_cast<Start*>(lparam);
        dialog = new Win32Dialog(window, *start->events);
        SetWindowLongPtrA(window, DWLP_USER, reinterpret_cast<LONG_PTR>(dialog));
        dialog->events().opened(*dialog);
        return TRUE;
    }
    case WM_COMMAND:
        // Button clicks, and IDCANCEL from Escape or the close box, go to the events. Other
        // notifications, such as combo selection changes, are not handled.
        if (dialog && (HIWORD(wparam) == BN_CLICKED || LOWORD(wparam) == IDCANCEL)) {
            dialog->events().clicked(*dialog, LOWORD(wparam));
            return TRUE;
        }
        return FALSE;
    // This is the last message the window gets. The adapter is freed and the slot cleared so that
    // no later message sees a dangling pointer.
    case WM_NCDESTROY:
        delete dialog;
        SetWindowLongPtrA(window, DWLP_USER, 0);
        return FALSE;
    default:
        return FALSE;
    }
}

}  // namespace

// Blocks until the events call end(), then returns the value passed to end; the system gives -1
// when the dialog cannot be created.
int run_modal_dialog(int template_id, void* owner, DialogEvents& events)
{
    INITCOMMONCONTROLSEX controls = {sizeof controls, ICC_STANDARD_CLASSES};
    InitCommonControlsEx(&controls);
    Start start{&events};
    INT_PTR result =
        DialogBoxParamA(this_module(), MAKEINTRESOURCEA(template_id), static_cast<HWND>(owner),
                        dialog_procedure, reinterpret_cast<LPARAM>(&start));
    return int(result);
}

bool message_box(void* owner, const char* text, const char* caption, box_icon icon)
{
    // Any icon other than information shows the exclamation mark.
    UINT style = MB_OK | (icon == box_icon::information ? MB_ICONINFORMATION : MB_ICONEXCLAMATION);
    return MessageBoxA(static_cast<HWND>(owner), text, caption, style) != 0;
}

bool save_file_dialog(void* owner, const char* filter, const char* default_extension, char* path,
                      size_t size)
{
    if (size == 0)
        return false;
    // "Text|pattern|...||" becomes the system's NUL-separated list.
    std::string filters = filter;
    // For example "Log|*.log||" becomes "Log\0*.log\0\0", and the string's own terminator follows
    // to end the list.
    for (char& c : filters)
        if (c == '|')
            c = '\0';
    // path starts empty so the dialog offers no initial name. size counts characters including the
    // terminator.
    path[0] = '\0';
    OPENFILENAMEA ofn = {};
    ofn.lStructSize = sizeof ofn;
    ofn.hwndOwner = static_cast<HWND>(owner);
    ofn.lpstrFilter = filters.c_str();
    ofn.lpstrFile = path;
    ofn.nMaxFile = DWORD(size);
    // The system wants the extension without its dot, so ".log" is passed as "log".
    ofn.lpstrDefExt = default_extension && default_extension[0] == '.' ? default_extension + 1
                                                                       : default_extension;
    // Asks before replacing an existing file and also before creating a new one.
    ofn.Flags = OFN_OVERWRITEPROMPT | OFN_CREATEPROMPT | OFN_HIDEREADONLY | OFN_EXPLORER;
    return GetSaveFileNameA(&ofn) != 0;
}

}  // namespace zp
