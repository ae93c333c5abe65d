// What the plug-in's tests share: the user's settings key private to a test,
// a view that runs the dialog by a script, and controls kept in memory.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "plugin/ccd_plug.h"
#include "plugin/plugin_ui.h"
#include "support/temp_dir.h"

// The plug-in's key, empty at the start and removed at the end (Linux: a file
// under a private directory that ZEB_USER_CONFIG_DIR points at; Windows: the
// current user's registry).
class UserSettings {
public:
    UserSettings();
    ~UserSettings();
    UserSettings(const UserSettings&) = delete;
    UserSettings& operator=(const UserSettings&) = delete;

    void write(const std::string& name, const std::string& text);
    // The stored text; "(missing)" when there is none.
    std::string read(const std::string& name) const;
    std::string directory() const { return dir_.path().string(); }

private:
    TempDir dir_;
};

// Controls in memory, as a toolkit would keep them.
class FakeControls final : public CDialogControls {
public:
    std::map<int, std::string> text;
    std::map<int, bool> enabled, checked;
    std::map<int, std::vector<std::string>> items;
    std::map<int, int> selection;
    int focus = 0;
    std::vector<std::string> messages;
    // The save-file dialog: what it was asked, what the user picks ("": cancel).
    std::string save_extension, save_filter, save_choice;

    bool is_enabled(int id) const
    {
        auto it = enabled.find(id);
        return it == enabled.end() || it->second;
    }

    void SetText(int id, const std::string& t) override { text[id] = t; }
    std::string Text(int id) const override
    {
        auto it = text.find(id);
        return it == text.end() ? "" : it->second;
    }
    void Enable(int id, bool e) override { enabled[id] = e; }
    void SetChecked(int id, bool c) override { checked[id] = c; }
    bool Checked(int id) const override
    {
        auto it = checked.find(id);
        return it != checked.end() && it->second;
    }
    void SetItems(int id, const std::vector<std::string>& i) override { items[id] = i; }
    void Select(int id, int index) override { selection[id] = index; }
    int Selection(int id) const override
    {
        auto it = selection.find(id);
        return it == selection.end() ? -1 : it->second;
    }
    void Focus(int id) override { focus = id; }
    void Message(const std::string& t, Icon) override { messages.push_back(t); }
    bool SaveFileName(const char* extension, const char* filter, std::string* path) override
    {
        save_extension = extension;
        save_filter = filter;
        if (save_choice.empty())
            return false;
        *path = save_choice;
        return true;
    }
};

// A view that runs the dialog on FakeControls: Initialise, then the script
// clicks (through Command) and says whether the dialog ended with OK.
class ScriptedUi final : public CPlugInUi {
public:
    using Script = std::function<bool(CAdvancedSettingsDialog&, FakeControls&)>;
    Script script = [](CAdvancedSettingsDialog&, FakeControls&) { return false; };
    std::vector<std::string> boxes;  // every information box, in order
    int dialogs = 0;

    ScriptedUi() { SetPlugInUi(this); }
    ~ScriptedUi() { SetPlugInUi(nullptr); }

    bool RunAdvancedDialog(CAdvancedSettingsDialog& dialog, void*) override
    {
        ++dialogs;
        FakeControls controls;
        dialog.Initialise(controls);
        return script(dialog, controls);
    }
    void InformationBox(void*, const char* text) override { boxes.push_back(text); }
};

// Clicks a control; OK's outcome is returned.
inline CAdvancedSettingsDialog::Outcome click(CAdvancedSettingsDialog& dialog,
                                              FakeControls& controls, int id)
{
    return dialog.Command(controls, id);
}

// A plug-in object made and released as the host does.
class PlugIn {
public:
    PlugIn() : object_(static_cast<CCCDPlug*>(NewPlugIn())) {}
    ~PlugIn() { DeletePlugIn(object_); }
    PlugIn(const PlugIn&) = delete;
    PlugIn& operator=(const PlugIn&) = delete;
    CCCDPlug* operator->() const { return object_; }
    CCCDPlug& operator*() const { return *object_; }

private:
    CCCDPlug* object_;
};

std::vector<std::string> read_lines(const std::string& path);
