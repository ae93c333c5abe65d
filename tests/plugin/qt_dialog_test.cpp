// The Advanced Features dialog's Qt view, used as a person would: real
// widgets on Qt's offscreen platform, mouse clicks and key presses.  The
// screenshot of the dialog is left in the build tree (artifacts/).
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <functional>
#include <string>
#include <vector>

#include "plugin_support.h"

namespace {

// Runs `act` on the next modal window that is not `current` once it shows.
void when_modal(QWidget* current, std::function<void(QWidget*)> act)
{
    // Checks every 10 ms from the event loop and re-arms itself until a visible modal other than
    // current appears, so it has no time limit; it only fires while something such as a dialog's
    // exec loop is processing events.
    QTimer::singleShot(10, [current, act] {
        QWidget* modal = QApplication::activeModalWidget();
        if (modal && modal != current && modal->isVisible())
            act(modal);
        else
            when_modal(current, act);
    });
}

// Closes the next message box with its OK button, keeping its text.
void answer_message_box(QWidget* current, std::vector<std::string>* texts)
{
    // An ASSERT failing here only returns from this lambda, so a window that is not a message box
    // is left open.
    when_modal(current, [texts](QWidget* window) {
        auto* box = qobject_cast<QMessageBox*>(window);
        ASSERT_NE(box, nullptr) << "expected a message box";
        texts->push_back(box->text().toStdString());
        QTest::mouseClick(box->button(QMessageBox::Ok), Qt::LeftButton);
    });
}

// ASSERT cannot be used in a function that returns a value, so a missing control is recorded with
// EXPECT and nullptr comes back to the caller.
template <typename Widget>
Widget* control(QWidget* dialog, int id)
{
    auto* widget = dialog->findChild<Widget*>(QString("control%1").arg(id));
    EXPECT_NE(widget, nullptr) << "control " << id;
    return widget;
}

void type_into(QWidget* dialog, int id, const char* text)
{
    auto* edit = control<QLineEdit>(dialog, id);
    edit->setFocus();
    // Ctrl+A then Delete clears whatever the field held, so the typed text replaces it rather than
    // being appended.
    QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(edit, Qt::Key_Delete);
    QTest::keyClicks(edit, text);
}

// A click on a button, or on a check box's mark.
void click(QWidget* dialog, int id)
{
    QWidget* widget = dialog->findChild<QWidget*>(QString("control%1").arg(id));
    ASSERT_NE(widget, nullptr) << "control " << id;
    QPoint at = widget->rect().center();
    // x = 8 puts the click on the check mark at the box's left edge, keeping the vertical centre.
    if (qobject_cast<QCheckBox*>(widget))
        at.setX(8);
    QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, at);
}

std::vector<std::pair<zeb_handle, int32_t>> shutter_calls;
int32_t ZEBAPI record_shutter(zeb_handle h, int32_t code)
{
    // Every call is recorded for the checks after the dialog closes; the dialog's button text
    // still toggles despite the nonzero result, as the test expects.
    shutter_calls.emplace_back(h, code);
    return -22;
}

TEST(QtDialog, AUserWorksThroughTheDialog)
{
    CAdvancedSettingsDialog d;
    d.camera = 2;
    d.control_shutter = record_shutter;
    d.camera_modes = {"Normal", "Normal (RBI Flood)", "Binned 2x2", "Binned 2x2 (RBI Flood)"};
    d.camera_mode = "normal";
    d.rbi_exposure = 5000;
    d.rbi_flushes = 5;
    d.debug_path = "";
    std::vector<std::string> messages;
    TempDir dir;
    std::string screenshot;

    // Armed before RunAdvancedDialog, which blocks; the timer fires inside the dialog's own modal
    // loop.
    when_modal(nullptr, [&](QWidget* dialog) {
        EXPECT_EQ(dialog->windowTitle(), "Advanced Features");
        QDir().mkpath(ZEB_TEST_ARTIFACTS);
        screenshot = ZEB_TEST_ARTIFACTS "/advanced_features.png";
        EXPECT_TRUE(dialog->grab().save(QString::fromStdString(screenshot)));

        // The shutter, twice.
        auto* shutter = control<QPushButton>(dialog, IDC_SHUTTER);
        EXPECT_TRUE(shutter->isEnabled());
        EXPECT_EQ(shutter->text(), "Open Shutter");
        click(dialog, IDC_SHUTTER);
        EXPECT_EQ(shutter->text(), "Close Shutter");
        click(dialog, IDC_SHUTTER);
        EXPECT_EQ(shutter->text(), "Open Shutter");

        // A flood time out of range is refused and the dialog stays open on it.
        type_into(dialog, IDC_FLOOD_TIME, "60001");
        // Must be armed before the click, because OK then blocks in the message box's loop;
        // passing the dialog keeps the handler from matching the dialog itself.
        answer_message_box(dialog, &messages);
        click(dialog, IDC_OK);
        EXPECT_TRUE(dialog->isVisible());
        EXPECT_EQ(messages, std::vector<std::string>{"Enter an integer between 0 and 60000."});
        auto* flood = control<QLineEdit>(dialog, IDC_FLOOD_TIME);
        // After the refusal, focus goes back to the flood field with the rejected text selected,
        // ready to be retyped.
        EXPECT_EQ(dialog->focusWidget(), flood);
        EXPECT_EQ(flood->selectedText(), "60001");

        // Every other control.
        type_into(dialog, IDC_FLOOD_TIME, "2500");
        type_into(dialog, IDC_RBI_FLUSHES, "3");
        auto* width = control<QLineEdit>(dialog, IDC_OVERSCAN_WIDTH);
        EXPECT_FALSE(width->isEnabled());
        click(dialog, IDC_OVERSCAN_ENABLE);
        EXPECT_TRUE(width->isEnabled());
        type_into(dialog, IDC_OVERSCAN_WIDTH, "10");
        type_into(dialog, IDC_OVERSCAN_HEIGHT, "4");
        auto* modes = control<QComboBox>(dialog, IDC_CAMERA_MODE);
        EXPECT_EQ(modes->currentIndex(), 0);
        modes->setFocus();
        // Two Down presses move the mode from index 0 to index 2, "Binned 2x2", which is checked
        // after the dialog closes.
        QTest::keyClick(modes, Qt::Key_Down);
        QTest::keyClick(modes, Qt::Key_Down);
        auto* trigger = control<QComboBox>(dialog, IDC_TRIGGERING);
        EXPECT_EQ(trigger->count(), 3);
        trigger->setFocus();
        // One Down press; the result is checked as trigger_mode 1 afterwards.
        QTest::keyClick(trigger, Qt::Key_Down);
        click(dialog, IDC_ENABLE_DEBUGGING);

        // "..." asks for a log file to save.
        when_modal(dialog, [&](QWidget* window) {
            auto* files = qobject_cast<QFileDialog*>(window);
            ASSERT_NE(files, nullptr) << "expected the file dialog";
            EXPECT_EQ(files->acceptMode(), QFileDialog::AcceptSave);
            EXPECT_EQ(files->nameFilters(),
                      (QStringList{"ZEB Log Files (*.log)", "All Files (*.*)"}));
            EXPECT_EQ(files->defaultSuffix(), "log");
            files->setDirectory(QString::fromStdString(dir.path().string()));
            auto* name = files->findChild<QLineEdit*>("fileNameEdit");
            ASSERT_NE(name, nullptr);
            QTest::keyClicks(name, "camera");
            QTest::keyClick(name, Qt::Key_Return);
        });
        click(dialog, IDC_BROWSE);
        EXPECT_EQ(control<QLineEdit>(dialog, IDC_DEBUG_PATH)->text().toStdString(),
                  dir.file("camera.log"));

        // Values are valid this time, so OK closes the dialog and RunAdvancedDialog returns.
        click(dialog, IDC_OK);
    });

    ASSERT_TRUE(BuiltInPlugInUi().RunAdvancedDialog(d, nullptr));
    EXPECT_EQ(messages.size(), 1u);
    // One open and one close, both on camera handle 2 as set on the dialog.
    EXPECT_EQ(shutter_calls, (std::vector<std::pair<zeb_handle, int32_t>>{{2, ZEB_SHUTTER_OPEN},
                                                                          {2, ZEB_SHUTTER_CLOSE}}));
    // Open then close leaves the shutter state at 0.
    EXPECT_EQ(d.shutter_state, 0);
    EXPECT_EQ(d.rbi_exposure, 2500);
    EXPECT_EQ(d.rbi_flushes, 3);
    EXPECT_EQ(d.overscan_enable, 1);
    EXPECT_EQ(d.overscan_width, 10);
    EXPECT_EQ(d.overscan_height, 4);
    EXPECT_EQ(d.camera_mode, "Binned 2x2");
    EXPECT_EQ(d.trigger_mode, 1);
    EXPECT_EQ(d.debug, 1);
    EXPECT_EQ(d.debug_path, dir.file("camera.log"));
    std::printf("Screenshot of the dialog: %s\n", screenshot.c_str());
}

// The host's slot 27 with the Qt view: no camera, so no shutter; OK stores
// every value and, with debugging ticked, says a restart is needed.
TEST(QtDialog, ShowAdvancedFeaturesStoresWhatTheUserChose)
{
    UserSettings settings;
    PlugIn plugin;
    std::vector<std::string> messages;
    when_modal(nullptr, [&](QWidget* dialog) {
        EXPECT_FALSE(control<QPushButton>(dialog, IDC_SHUTTER)->isEnabled());
        type_into(dialog, IDC_FLOOD_TIME, "1200");
        type_into(dialog, IDC_RBI_FLUSHES, "16");
        click(dialog, IDC_ENABLE_DEBUGGING);
        type_into(dialog, IDC_DEBUG_PATH, "/tmp/ccdplugzeb.log");
        // Armed now even though the box only appears after OK has been accepted; the handler keeps
        // polling until it shows.
        answer_message_box(dialog, &messages);  // once the dialog has closed
        click(dialog, IDC_OK);
    });
    // The dialog's values end up in the user settings read back below; the overscan and mode
    // fields were never touched, so they read as 0 and empty.
    plugin->ShowAdvancedFeatures(nullptr, 0, nullptr);
    EXPECT_EQ(messages, std::vector<std::string>{
                            "Debugging will be enabled the next time you run Tarvex.\n"
                            "You will need to restart Tarvex/CCD for this setting to take "
                            "effect.\nBe sure to disable this feature when done."});
    EXPECT_EQ(settings.read("RBIExposure"), "1200");
    EXPECT_EQ(settings.read("RBIFlushes"), "16");
    EXPECT_EQ(settings.read("OverscanEnable"), "0");
    EXPECT_EQ(settings.read("OverscanWidth"), "0");
    EXPECT_EQ(settings.read("OverscanHeight"), "0");
    EXPECT_EQ(settings.read("CameraMode"), "");
    EXPECT_EQ(settings.read("Debug"), "1");
    EXPECT_EQ(settings.read("Debug Path"), "/tmp/ccdplugzeb.log");
}

}  // namespace

int main(int argc, char** argv)
{
    // Set before QApplication is built, so widgets render on the offscreen platform and no display
    // is needed; the application must exist before any widget is created in the tests.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
