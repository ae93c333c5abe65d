/*
 * Backs the advanced settings dialog. Initialise fills the controls from the members and Command
 * reacts to each button. On OK, Exchange checks every integer edit before copying all the controls
 * back. The lists come from camera_modes and three fixed trigger names, and the four integer edits
 * share one table of control, member and range. The shutter button drives the device at once, not
 * on OK.
 */
#include "plugin/advanced_settings_dialog.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <iterator>

const char* const CAdvancedSettingsDialog::kTriggerNames[3] = {"Normal", "Trigger Low to High",
                                                               "Trigger High to Low"};
const char* const CAdvancedSettingsDialog::kLogFilter =
    "ZEB Log Files (*.log)|*.log|All Files (*.*)|*.*||";

namespace {

// The list control's own search: the first item that begins with `text`,
// letter case ignored.
int FindPrefix(const std::vector<std::string>& items, const std::string& text)
{
    // For example, items {"Fast", "Slow"} with "sl" gives 1. An empty text matches item 0.
    for (size_t i = 0; i < items.size(); ++i) {
        const std::string& item = items[i];
        if (item.size() < text.size())
            continue;
        bool same = true;
        for (size_t k = 0; k < text.size() && same; ++k)
            same = std::tolower((unsigned char)item[k]) == std::tolower((unsigned char)text[k]);
        if (same)
            return int(i);
    }
    return -1;
}

// One edit bound to an integer member, with its range.
struct IntegerField {
    int id;
    // A pointer to member, so one table drives both filling the edits and reading them back.
    int CAdvancedSettingsDialog::*member;
    int minimum, maximum;
};

const IntegerField kIntegerFields[] = {
    {IDC_FLOOD_TIME, &CAdvancedSettingsDialog::rbi_exposure, 0, 60000},
    {IDC_RBI_FLUSHES, &CAdvancedSettingsDialog::rbi_flushes, 0, 16},
    {IDC_OVERSCAN_WIDTH, &CAdvancedSettingsDialog::overscan_width, 0, 8191},
    {IDC_OVERSCAN_HEIGHT, &CAdvancedSettingsDialog::overscan_height, 0, 8191},
};

}  // namespace

// On success it returns an empty string and sets *value; otherwise it returns the message to show
// and leaves *value untouched. It accepts blanks around an optional sign and decimal digits, so "
// -12 " gives -12, while "1.5" and "" are rejected.
std::string CheckInteger(const std::string& text, int minimum, int maximum, int* value)
{
    const char* p = text.c_str();
    while (*p == ' ' || *p == '\t')
        ++p;
    const char* number = p;
    if (*p == '+' || *p == '-')
        ++p;
    bool digits = std::isdigit((unsigned char)*p) != 0;
    while (std::isdigit((unsigned char)*p))
        ++p;
    const char* end = p;
    while (*p == ' ' || *p == '\t')
        ++p;
    if (!digits || *p != '\0')
        return "Enter an integer.";
    errno = 0;
    // The copy stops before trailing blanks. strtoll sets ERANGE on overflow, and the int bounds
    // catch values that fit long long but not int.
    long long v = std::strtoll(std::string(number, end).c_str(), nullptr, 10);
    if (errno == ERANGE || v < INT_MIN || v > INT_MAX)
        return "Enter an integer.";
    if (v < minimum || v > maximum)
        return "Enter an integer between " + std::to_string(minimum) + " and " +
               std::to_string(maximum) + ".";
    *value = int(v);
    return "";
}

void CAdvancedSettingsDialog::Initialise(CDialogControls& controls)
{
    controls.SetItems(IDC_CAMERA_MODE, camera_modes);
    // An empty or unknown stored mode falls back to the first item, or to no selection when the
    // list is empty.
    int mode = camera_mode.empty() ? -1 : FindPrefix(camera_modes, camera_mode);
    controls.Select(IDC_CAMERA_MODE, mode >= 0 ? mode : camera_modes.empty() ? -1 : 0);

    controls.SetItems(IDC_TRIGGERING, {kTriggerNames[0], kTriggerNames[1], kTriggerNames[2]});
    // An out-of-range trigger mode leaves the list with no selection.
    controls.Select(IDC_TRIGGERING, trigger_mode >= 0 && trigger_mode < 3 ? trigger_mode : -1);

    for (const IntegerField& field : kIntegerFields)
        controls.SetText(field.id, std::to_string(this->*field.member));
    controls.SetChecked(IDC_OVERSCAN_ENABLE, overscan_enable != 0);
    EnableOverscanSize(controls, overscan_enable != 0);
    controls.SetChecked(IDC_ENABLE_DEBUGGING, debug != 0);
    controls.SetText(IDC_DEBUG_PATH, debug_path);

    // When camera is -1 the shutter button is disabled instead of labelled.
    if (camera == -1)
        controls.Enable(IDC_SHUTTER, false);
    else
        controls.SetText(IDC_SHUTTER, shutter_state == 1 ? "Close Shutter" : "Open Shutter");
}

CAdvancedSettingsDialog::Outcome CAdvancedSettingsDialog::Command(CDialogControls& controls, int id)
{
    switch (id) {
    case IDC_OVERSCAN_ENABLE:
        EnableOverscanSize(controls, controls.Checked(IDC_OVERSCAN_ENABLE));
        break;
    case IDC_SHUTTER:
        ToggleShutter(controls);
        break;
    case IDC_BROWSE: {
        std::string path;
        if (controls.SaveFileName(".log", kLogFilter, &path))
            controls.SetText(IDC_DEBUG_PATH, path);
        break;
    }
    case IDC_OK:
        // Only OK and Cancel close the dialog; a failed check keeps it open.
        return Exchange(controls) ? Outcome::ok : Outcome::stay_open;
    case IDC_CANCEL:
        return Outcome::cancel;
    default:  // "Enable Debugging": nothing beyond its check mark
        break;
    }
    return Outcome::stay_open;
}

void CAdvancedSettingsDialog::EnableOverscanSize(CDialogControls& controls, bool enabled)
{
    controls.Enable(IDC_OVERSCAN_WIDTH, enabled);
    controls.Enable(IDC_OVERSCAN_HEIGHT, enabled);
}

// The device call's result is not looked at: the state goes with the label.
void CAdvancedSettingsDialog::ToggleShutter(CDialogControls& controls)
{
    if (camera == -1) {
        controls.Enable(IDC_SHUTTER, false);
        return;
    }
    if (shutter_state == 0) {
        controls.SetText(IDC_SHUTTER, "Close Shutter");
        control_shutter(camera, ZEB_SHUTTER_OPEN);
        shutter_state = 1;
    } else {
        controls.SetText(IDC_SHUTTER, "Open Shutter");
        control_shutter(camera, ZEB_SHUTTER_CLOSE);
        shutter_state = 0;
    }
}

// Every control back into its member, in the order of the controls, each
// checked first; the first that fails keeps the dialog open on it and
// changes no member.
bool CAdvancedSettingsDialog::Exchange(CDialogControls& controls)
{
    int values[std::size(kIntegerFields)];
    for (size_t i = 0; i < std::size(kIntegerFields); ++i) {
        const IntegerField& field = kIntegerFields[i];
        std::string message =
            CheckInteger(controls.Text(field.id), field.minimum, field.maximum, &values[i]);
        if (!message.empty()) {
            controls.Message(message, CDialogControls::Icon::warning);
            controls.Focus(field.id);
            return false;
        }
    }
    int mode = controls.Selection(IDC_CAMERA_MODE);
    // A selection outside the list stores an empty mode, which Initialise then shows as the first
    // item.
    camera_mode = mode >= 0 && size_t(mode) < camera_modes.size() ? camera_modes[mode] : "";
    trigger_mode = controls.Selection(IDC_TRIGGERING);
    for (size_t i = 0; i < std::size(kIntegerFields); ++i)
        this->*kIntegerFields[i].member = values[i];
    overscan_enable = controls.Checked(IDC_OVERSCAN_ENABLE) ? 1 : 0;
    debug = controls.Checked(IDC_ENABLE_DEBUGGING) ? 1 : 0;
    debug_path = controls.Text(IDC_DEBUG_PATH);
    return true;
}
