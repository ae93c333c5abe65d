// The Linux view: the dialog, its message boxes and the save-file dialog with
// Qt Widgets.  Each control's object name is "control<id>" (dialog_ids.h).
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>
#include <map>
#include <string>

#include "platform/platform.h"
#include "plugin/plugin_ui.h"

namespace {

// Widgets need an application object.  A host without one gets one made
// here, as long as there is a display to show it on (or a platform chosen
// with QT_QPA_PLATFORM): without one Qt would end the process.
bool HaveApplication()
{
    // An application the host already made is used only if it is a QApplication: a bare
    // QCoreApplication cannot carry widgets, so the dialog is then not shown.
    if (QCoreApplication::instance())
        return qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr;
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") &&
        qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        return false;
    // QApplication keeps referring to argc and argv for its whole life, so they are statics rather
    // than locals of this call.
    static int argc = 1;
    static char name[] = "ccdplugzeb";
    static char* argv[] = {name, nullptr};
    new QApplication(argc, argv);  // lives as long as the process
    return true;
}

// Both directions use the local 8-bit encoding, so a text read back from an edit matches what
// SetText wrote for any character that encoding holds.
QString FromText(const std::string& text) { return QString::fromLocal8Bit(text.c_str()); }
std::string ToText(const QString& text) { return text.toLocal8Bit().toStdString(); }

// "Text|pattern|Text|pattern||" as Qt's name filters: the descriptions
// already name their patterns in parentheses.
QStringList NameFilters(const char* filter)
{
    // "Logs (*.log)|*.log|All|*.*||" splits into six parts; the pairs at 0 and 2 give "Logs
    // (*.log)" unchanged and "All (*.*)", the empty pair at 4 is skipped, and a last description
    // without a pattern is dropped by i + 1 < size.
    QStringList parts = QString::fromLatin1(filter).split('|');
    QStringList filters;
    for (int i = 0; i + 1 < parts.size(); i += 2)
        if (!parts[i].isEmpty())
            filters << parts[i] + (parts[i].contains('(') ? "" : " (" + parts[i + 1] + ")");
    return filters;
}

// Builds the widgets, records each control under its id in widgets_, and lets
// CAdvancedSettingsDialog fill and read them through CDialogControls; only buttons and check boxes
// report clicks, and the dialog's Command decides whether the window closes.
class QtAdvancedDialog final : public QDialog, public CDialogControls {
public:
    QtAdvancedDialog(CAdvancedSettingsDialog& dialog, QWidget* parent)
        : QDialog(parent), dialog_(dialog)
    {
        setObjectName("AdvancedFeatures");
        setWindowTitle("Advanced Features");

        auto* top = new QGridLayout;
        top->addWidget(new QLabel("Camera Mode"), 0, 0);
        top->addWidget(Add(IDC_CAMERA_MODE, new QComboBox), 0, 1);
        top->addWidget(new QLabel("Triggering"), 1, 0);
        top->addWidget(Add(IDC_TRIGGERING, new QComboBox), 1, 1);
        top->addWidget(Button(IDC_SHUTTER, "Open Shutter"), 0, 2);
        top->setColumnStretch(1, 1);

        auto* rbi = new QGroupBox("RBI Preflood Settings");
        auto* rbi_grid = new QGridLayout(rbi);
        rbi_grid->addWidget(new QLabel("Flood Time"), 0, 0);
        rbi_grid->addWidget(Add(IDC_FLOOD_TIME, new QLineEdit), 0, 1);
        rbi_grid->addWidget(new QLabel("mSec"), 0, 2);
        rbi_grid->addWidget(new QLabel("Flushes"), 1, 0);
        rbi_grid->addWidget(Add(IDC_RBI_FLUSHES, new QLineEdit), 1, 1);

        auto* overscan = new QGroupBox("Overscan");
        auto* overscan_grid = new QGridLayout(overscan);
        overscan_grid->addWidget(CheckBox(IDC_OVERSCAN_ENABLE, "Enable"), 0, 0, 1, 2);
        overscan_grid->addWidget(new QLabel("Width"), 1, 0);
        overscan_grid->addWidget(Add(IDC_OVERSCAN_WIDTH, new QLineEdit), 1, 1);
        overscan_grid->addWidget(new QLabel("Height"), 2, 0);
        overscan_grid->addWidget(Add(IDC_OVERSCAN_HEIGHT, new QLineEdit), 2, 1);

        auto* groups = new QHBoxLayout;
        groups->addWidget(rbi);
        groups->addWidget(overscan);

        auto* path = new QHBoxLayout;
        path->addWidget(new QLabel("Debug Path:"));
        path->addWidget(Add(IDC_DEBUG_PATH, new QLineEdit), 1);
        // Button registers the widget under its id, so the layout takes it back from widgets_.
        Button(IDC_BROWSE, "...")->setFixedWidth(32);
        path->addWidget(widgets_[IDC_BROWSE]);

        auto* buttons = new QHBoxLayout;
        buttons->addStretch(1);
        Button(IDC_OK, "OK")->setDefault(true);
        buttons->addWidget(widgets_[IDC_OK]);
        buttons->addWidget(Button(IDC_CANCEL, "Cancel"));

        auto* layout = new QVBoxLayout(this);
        layout->addLayout(top);
        layout->addLayout(groups);
        layout->addWidget(CheckBox(IDC_ENABLE_DEBUGGING, "Enable Debugging"));
        layout->addLayout(path);
        layout->addStretch(1);
        layout->addLayout(buttons);

        // Runs only after every control is in widgets_: the CDialogControls methods look ids up
        // with at, which throws for an id not yet added.
        dialog_.Initialise(*this);
    }

    // CDialogControls
    void SetText(int id, const std::string& text) override
    {
        // An edit gets its contents, a push button its label; any other control is left unchanged.
        if (auto* edit = qobject_cast<QLineEdit*>(widgets_.at(id)))
            edit->setText(FromText(text));
        else if (auto* button = qobject_cast<QPushButton*>(widgets_.at(id)))
            button->setText(FromText(text));
    }
    std::string Text(int id) const override
    {
        // Only edits have text to read; any other control gives an empty string.
        if (auto* edit = qobject_cast<QLineEdit*>(widgets_.at(id)))
            return ToText(edit->text());
        return "";
    }
    void Enable(int id, bool enabled) override { widgets_.at(id)->setEnabled(enabled); }
    void SetChecked(int id, bool checked) override
    {
        // The id must be one made by CheckBox (IDC_OVERSCAN_ENABLE or IDC_ENABLE_DEBUGGING).
        static_cast<QCheckBox*>(widgets_.at(id))->setChecked(checked);
    }
    bool Checked(int id) const override
    {
        return static_cast<QCheckBox*>(widgets_.at(id))->isChecked();
    }
    void SetItems(int id, const std::vector<std::string>& items) override
    {
        // Clearing first leaves exactly the given items, in order, so index i of items is the
        // list's index i, as Select and Selection use it.
        auto* list = static_cast<QComboBox*>(widgets_.at(id));
        list->clear();
        for (const std::string& item : items)
            list->addItem(FromText(item));
    }
    void Select(int id, int index) override
    {
        static_cast<QComboBox*>(widgets_.at(id))->setCurrentIndex(index);
    }
    int Selection(int id) const override
    {
        // currentIndex is -1 when the list is empty or nothing is selected.
        return static_cast<QComboBox*>(widgets_.at(id))->currentIndex();
    }
    void Focus(int id) override
    {
        widgets_.at(id)->setFocus(Qt::OtherFocusReason);
        // An edit also gets its whole text selected, so typing replaces it.
        if (auto* edit = qobject_cast<QLineEdit*>(widgets_.at(id)))
            edit->selectAll();
    }
    void Message(const std::string& text, Icon icon) override
    {
        // Any icon other than information is shown as a warning.
        QMessageBox box(icon == Icon::information ? QMessageBox::Information : QMessageBox::Warning,
                        kPlugInCaption, FromText(text), QMessageBox::Ok, this);
        box.exec();
    }
    bool SaveFileName(const char* default_extension, const char* filter, std::string* path) override
    {
        QFileDialog files(this);
        // AnyFile with AcceptSave lets the user name a file that does not exist yet.
        files.setAcceptMode(QFileDialog::AcceptSave);
        files.setFileMode(QFileDialog::AnyFile);
        files.setNameFilters(NameFilters(filter));
        QString suffix = QString::fromLatin1(default_extension);
        // Qt takes the suffix without its dot: ".log" and "log" both become "log".
        files.setDefaultSuffix(suffix.startsWith('.') ? suffix.mid(1) : suffix);
        // Cancelling, or accepting with no file chosen, leaves *path as it was.
        if (files.exec() != QDialog::Accepted || files.selectedFiles().isEmpty())
            return false;
        *path = ToText(files.selectedFiles().first());
        return true;
    }

private:
    QWidget* Add(int id, QWidget* widget)
    {
        // Each control gets a name made from its id, for example "control1005" for
        // IDC_OVERSCAN_WIDTH.
        widget->setObjectName(QString("control%1").arg(id));
        widgets_[id] = widget;
        return widget;
    }
    QPushButton* Button(int id, const char* label)
    {
        auto* button = new QPushButton(label);
        // No push button is auto-default, so Enter goes to OK, made the default in the
        // constructor, whichever button has the focus.
        button->setAutoDefault(false);
        Add(id, button);
        // Each click goes to Clicked with the control's id; with the dialog as context, the
        // connection ends when the dialog is destroyed.
        connect(button, &QPushButton::clicked, this, [this, id] { Clicked(id); });
        return button;
    }
    QCheckBox* CheckBox(int id, const char* label)
    {
        auto* box = new QCheckBox(label);
        Add(id, box);
        connect(box, &QCheckBox::clicked, this, [this, id] { Clicked(id); });
        return box;
    }
    // Command acts on the click and says what follows: ok ends exec with Accepted, cancel with
    // Rejected, stay_open keeps the window up.
    void Clicked(int id)
    {
        switch (dialog_.Command(*this, id)) {
        case CAdvancedSettingsDialog::Outcome::ok:
            accept();
            break;
        case CAdvancedSettingsDialog::Outcome::cancel:
            reject();
            break;
        case CAdvancedSettingsDialog::Outcome::stay_open:
            break;
        }
    }

    // Belongs to the caller of RunAdvancedDialog, whose call outlasts this window.
    CAdvancedSettingsDialog& dialog_;
    // The widgets belong to the dialog through its layouts; the map only finds them by id.
    std::map<int, QWidget*> widgets_;
};

// Both methods fall back to the debugger output when no application can be had, so nothing waits
// on a window that cannot appear.
class QtUi final : public CPlugInUi {
public:
    // The host's window handle means nothing to Qt: the dialog has no parent.
    bool RunAdvancedDialog(CAdvancedSettingsDialog& dialog, void*) override
    {
        if (!HaveApplication()) {
            zp::debugger_output(
                "CCDPlugZEB: no display, the Advanced Features dialog cannot be "
                "shown\n");
            return false;
        }
        // The window lives on the stack for the call; exec returns once Clicked accepts or
        // rejects, or the user closes the window, which counts as rejected.
        QtAdvancedDialog window(dialog, nullptr);
        return window.exec() == QDialog::Accepted;
    }
    void InformationBox(void*, const char* text) override
    {
        if (!HaveApplication()) {
            zp::debugger_output((std::string(kPlugInCaption) + ": " + text + "\n").c_str());
            return;
        }
        // Shown with no parent window, as for the dialog.
        QMessageBox::information(nullptr, kPlugInCaption, QString::fromLocal8Bit(text));
    }
};

}  // namespace

// Made on the first call and kept for the life of the process.
CPlugInUi& BuiltInPlugInUi()
{
    static QtUi ui;
    return ui;
}
