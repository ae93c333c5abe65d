// The Windows view: the dialog of the DLL's resources (advanced_features.rc)
// run by the system's dialog manager, the system's message boxes and
// save-file dialog.
#include <string>

#include "platform/platform.h"
#include "plugin/plugin_ui.h"

namespace {

// The dialog's behaviour on the controls of the system's dialog.
class Win32Controls final : public CDialogControls, public zp::DialogEvents {
public:
    // The dialog is held by reference and must outlive these controls.
    explicit Win32Controls(CAdvancedSettingsDialog& dialog) : dialog_(dialog) {}

    // zp::DialogEvents
    void opened(zp::ModalDialog& window) override
    {
        // Every event stores the window before calling the dialog, and all the control methods
        // below reach the window through window_.
        window_ = &window;
        dialog_.Initialise(*this);
    }
    void clicked(zp::ModalDialog& window, int control) override
    {
        window_ = &window;
        // An ok outcome ends the dialog with IDC_OK and cancel ends it with IDC_CANCEL; stay_open
        // leaves it running.
        switch (dialog_.Command(*this, control)) {
        case CAdvancedSettingsDialog::Outcome::ok:
            window.end(IDC_OK);
            break;
        case CAdvancedSettingsDialog::Outcome::cancel:
            window.end(IDC_CANCEL);
            break;
        case CAdvancedSettingsDialog::Outcome::stay_open:
            break;
        }
    }

    // CDialogControls
    void SetText(int id, const std::string& text) override { window_->set_text(id, text.c_str()); }
    std::string Text(int id) const override
    {
        // Control text is read into a 1024-byte buffer.
        char text[1024];
        window_->text(id, text, sizeof text);
        return text;
    }
    void Enable(int id, bool enabled) override { window_->enable(id, enabled); }
    void SetChecked(int id, bool checked) override { window_->set_checked(id, checked); }
    bool Checked(int id) const override { return window_->checked(id); }
    void SetItems(int id, const std::vector<std::string>& items) override
    {
        // The list is emptied and then refilled in the vector's order.
        window_->list_clear(id);
        for (const std::string& item : items)
            window_->list_add(id, item.c_str());
    }
    void Select(int id, int index) override { window_->list_select(id, index); }
    int Selection(int id) const override { return window_->list_selection(id); }
    void Focus(int id) override { window_->focus(id); }
    void Message(const std::string& text, Icon icon) override
    {
        // The box is owned by the dialog's window; any icon other than information shows as a
        // warning.
        zp::message_box(window_->window(), text.c_str(), kPlugInCaption,
                        icon == Icon::information ? zp::box_icon::information
                                                  : zp::box_icon::warning);
    }
    bool SaveFileName(const char* default_extension, const char* filter, std::string* path) override
    {
        // The chosen path fits in 260 bytes. False is returned when the system dialog reports no
        // choice, and *path is then left untouched.
        char chosen[260];
        if (!zp::save_file_dialog(window_->window(), filter, default_extension, chosen,
                                  sizeof chosen))
            return false;
        *path = chosen;
        return true;
    }

private:
    CAdvancedSettingsDialog& dialog_;
    zp::ModalDialog* window_ = nullptr;
};

class Win32Ui final : public CPlugInUi {
public:
    bool RunAdvancedDialog(CAdvancedSettingsDialog& dialog, void* parent) override
    {
        Win32Controls controls(dialog);
        // Only an IDC_OK ending counts as accepted; any other result is false.
        return zp::run_modal_dialog(IDD_ADVANCED_FEATURES, parent, controls) == IDC_OK;
    }
    void InformationBox(void* parent, const char* text) override
    {
        zp::message_box(parent, text, kPlugInCaption, zp::box_icon::information);
    }
};

}  // namespace

CPlugInUi& BuiltInPlugInUi()
{
    // One function-local instance, built on the first call, is shared by every caller.
    static Win32Ui ui;
    return ui;
}
