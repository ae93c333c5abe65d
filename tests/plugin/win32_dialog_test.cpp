// The Advanced Features dialog's Windows view, the real dialog of the DLL's
// resources run by the system's dialog manager (under wine in our builds):
// another thread works its controls as a user's clicks and typing would
// arrive, through the window messages.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "plugin_support.h"

namespace {

std::vector<std::pair<zeb_handle, int32_t>> shutter_calls;
int32_t ZEBAPI record_shutter(zeb_handle h, int32_t code)
{
    shutter_calls.emplace_back(h, code);
    return -22;
}

// The first visible top-level window with that title, waited for.
HWND wait_for_window(const char* title, HWND not_this = nullptr)
{
    for (int i = 0; i < 500; ++i) {
        HWND window = FindWindowA(nullptr, title);
        if (window && window != not_this && IsWindowVisible(window))
            return window;
        Sleep(10);
    }
    return nullptr;
}

std::string text_of(HWND dialog, int id)
{
    char text[256] = {};
    GetDlgItemTextA(dialog, id, text, sizeof text);
    return text;
}

void press(HWND dialog, int id) { SendMessageA(GetDlgItem(dialog, id), BM_CLICK, 0, 0); }

void type(HWND dialog, int id, const char* text) { SetDlgItemTextA(dialog, id, text); }

// Reads and closes the message box that a click opens (it runs its own loop
// on the dialog's thread, so the click is posted, not sent).
std::string press_and_answer_box(HWND dialog, int id)
{
    PostMessageA(GetDlgItem(dialog, id), BM_CLICK, 0, 0);
    HWND box = wait_for_window(kPlugInCaption);
    if (!box)
        return "(no message box)";
    char text[512] = {};
    HWND label = GetDlgItem(box, 0xFFFF);  // the box's static text
    GetWindowTextA(label, text, sizeof text);
    SendMessageA(box, WM_COMMAND, IDOK, 0);
    return text;
}

// The window as it shows on the screen, saved as a 24-bit BMP.
bool save_screenshot(HWND window, const std::string& path)
{
    RECT r;
    GetWindowRect(window, &r);
    const int width = r.right - r.left, height = r.bottom - r.top;
    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    BITMAPINFO info = {};
    info.bmiHeader = {sizeof(BITMAPINFOHEADER), width, height, 1, 24, BI_RGB};
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ old = SelectObject(memory, bitmap);
    RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
    Sleep(300);  // the dialog's thread paints meanwhile
    bool ok = BitBlt(memory, 0, 0, width, height, screen, r.left, r.top, SRCCOPY) != 0;
    GdiFlush();
    const DWORD row = (DWORD(width) * 3 + 3) & ~3u, size = row * DWORD(height);
    BITMAPFILEHEADER file = {0x4D42, DWORD(sizeof file + sizeof info.bmiHeader + size), 0, 0,
                             DWORD(sizeof file + sizeof info.bmiHeader)};
    if (FILE* f = ok ? std::fopen(path.c_str(), "wb") : nullptr) {
        ok = std::fwrite(&file, sizeof file, 1, f) == 1 &&
             std::fwrite(&info.bmiHeader, sizeof info.bmiHeader, 1, f) == 1 &&
             std::fwrite(bits, size, 1, f) == 1;
        std::fclose(f);
    } else {
        ok = false;
    }
    SelectObject(memory, old);
    DeleteObject(bitmap);
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
    return ok;
}

// Under wine the dialog needs an X display (scripts/test runs the Windows
// suites under xvfb-run); on Windows there always is one.
bool can_show_windows()
{
    bool wine = GetProcAddress(GetModuleHandleA("ntdll.dll"), "wine_get_version") != nullptr;
    return !wine || std::getenv("DISPLAY");
}

TEST(Win32Dialog, AUserWorksThroughTheDialog)
{
    if (!can_show_windows())
        GTEST_SKIP() << "wine without an X display: run under xvfb-run (scripts/test does)";

    CAdvancedSettingsDialog d;
    d.camera = 1;
    d.control_shutter = record_shutter;
    d.camera_modes = {"Normal", "Normal (RBI Flood)"};
    d.camera_mode = "NULL";
    d.rbi_exposure = 5000;
    d.rbi_flushes = 5;

    std::string refused;
    std::vector<std::string> seen;
    std::thread user([&] {
        HWND dialog = wait_for_window("Advanced Features");
        ASSERT_NE(dialog, nullptr) << "the dialog did not show";
        CreateDirectoryA(ZEB_TEST_ARTIFACTS, nullptr);
        EXPECT_TRUE(save_screenshot(dialog, ZEB_TEST_ARTIFACTS "\\advanced_features_win32.bmp"));
        seen.push_back(text_of(dialog, IDC_SHUTTER));
        press(dialog, IDC_SHUTTER);
        seen.push_back(text_of(dialog, IDC_SHUTTER));
        press(dialog, IDC_SHUTTER);
        seen.push_back(text_of(dialog, IDC_SHUTTER));
        seen.push_back(IsWindowEnabled(GetDlgItem(dialog, IDC_OVERSCAN_WIDTH)) ? "on" : "off");
        press(dialog, IDC_OVERSCAN_ENABLE);
        seen.push_back(IsWindowEnabled(GetDlgItem(dialog, IDC_OVERSCAN_WIDTH)) ? "on" : "off");

        type(dialog, IDC_FLOOD_TIME, "60001");
        refused = press_and_answer_box(dialog, IDOK);
        seen.push_back(IsWindowVisible(dialog) ? "open" : "closed");

        type(dialog, IDC_FLOOD_TIME, "2500");
        type(dialog, IDC_OVERSCAN_WIDTH, "10");
        SendDlgItemMessageA(dialog, IDC_CAMERA_MODE, CB_SETCURSEL, 1, 0);
        SendDlgItemMessageA(dialog, IDC_TRIGGERING, CB_SETCURSEL, 2, 0);
        press(dialog, IDC_ENABLE_DEBUGGING);
        PostMessageA(GetDlgItem(dialog, IDOK), BM_CLICK, 0, 0);
    });
    bool ok = BuiltInPlugInUi().RunAdvancedDialog(d, nullptr);
    user.join();

    EXPECT_TRUE(ok);
    EXPECT_EQ(seen, (std::vector<std::string>{"Open Shutter", "Close Shutter", "Open Shutter",
                                              "off", "on", "open"}));
    EXPECT_EQ(shutter_calls, (std::vector<std::pair<zeb_handle, int32_t>>{{1, ZEB_SHUTTER_OPEN},
                                                                          {1, ZEB_SHUTTER_CLOSE}}));
    EXPECT_EQ(refused, "Enter an integer between 0 and 60000.");
    EXPECT_EQ(d.rbi_exposure, 2500);
    EXPECT_EQ(d.overscan_enable, 1);
    EXPECT_EQ(d.overscan_width, 10);
    EXPECT_EQ(d.camera_mode, "Normal (RBI Flood)");
    EXPECT_EQ(d.trigger_mode, 2);
    EXPECT_EQ(d.debug, 1);
}

}  // namespace
