/*
 * Drives the camera plug-in against simulated USB devices, with a counting clock and a fixed
 * platform code supplied as the plug-in's system. Make and Open rebuild devices and plug-in
 * together, always dropping the plug-in before the devices. The polling helpers wait on the
 * worker's flag and trace, the camera state, or TransferImage's done flag, each within a
 * millisecond budget. Trace and Requests read back the trace file and the logged request bytes, so
 * Open clears both after its own calls.
 */
#include "camera_plugin.h"

#include <cstdio>
#include <sstream>
#include <thread>

#include "platform/platform.h"
#include "plugin/trace.h"

std::string camera_json(double time_scale, int left, int top, int width, int height,
                        const std::string& camera, const std::string& device)
{
    char text[1024];
    // The array is the visible area plus 8 columns and 4 rows: left 2, top 2, width 96, height 76
    // gives array [106, 82]. camera follows the sky with no comma, so a non-empty one must begin
    // with ", "; text past 1023 characters is cut off.
    std::snprintf(text, sizeof text,
                  R"({"time_scale": %g, "usb": [{"name": "zebcam0", "product_id": 10, )"
                  R"("release": "0x0220", "serial": "ZC10-0042", "camera": {"hwrev": "0x0201", )"
                  R"("array": [%d, %d], "visible": [%d, %d, %d, %d], "pixel": [9, 9], )"
                  R"("sky": {"pattern": "test"}%s}%s}]})",
                  time_scale, left + width + 8, top + height + 4, left, top, width, height,
                  camera.c_str(), device.c_str());
    return text;
}

// Both counters start at 1000 and each read returns the current value, then adds one, so every
// call sees a later time. Being atomic, they take reads from the worker thread and the test alike.
std::atomic<uint32_t> TestClock::ticks{1000};
std::atomic<int32_t> TestClock::clock{1000};
int TestClock::platform = 2;
const PlugInSystem TestClock::system = {
    [] { return ticks++; },
    [] { return clock++; },
    [] { return platform; },
    zp::sleep_ms,
};

CameraPlugIn::CameraPlugIn() : trace_path(dir.file("trace.log")) { StartTrace(trace_path.c_str()); }

CameraPlugIn::~CameraPlugIn()
{
    // The plug-in goes first, while the simulated devices it was made on still exist; the system
    // is cleared last.
    plugin.reset();
    devices.reset();
    SetPlugInSystem(nullptr);
}

void CameraPlugIn::Make(const std::string& json)
{
    plugin.reset();
    devices.reset();
    devices = std::make_unique<SimulatedDevices>(json);
    // Cleared before the plug-in is built, so the log holds its construction onwards.
    log.clear();
    plugin = std::make_unique<PlugIn>();
    // A plain pointer into plugin, valid until the next Make or the fixture's end.
    p = &**plugin;
}

void CameraPlugIn::Open(const std::string& json)
{
    Make(json);
    int id = 0;
    ASSERT_EQ(p->OpenCamera(0, &id), PLUGIN_OK);
    int w = 0, h = 0, x = 0, y = 0;
    int16_t o[5];
    p->GetCameraStats(&w, &h, &x, &y, &o[0], &o[1], &o[2], &o[3], &o[4]);
    ASSERT_GT(w, 0);
    // Counted before the log is cleared: the requests that making, opening and reading the stats
    // sent.
    requests_since_make = Requests().size();
    log.clear();
    ClearTrace();
}

namespace {

// The worker sets `done` before its last trace line: true while the trace
// holds a "[GrabFrameThread] Enter" with no "Exit" after it.
bool worker_still_tracing(const std::vector<std::string>& trace)
{
    // Scans from the newest line: the latest Enter or Exit decides, so Enter, Exit, Enter gives
    // true.
    for (auto line = trace.rbegin(); line != trace.rend(); ++line) {
        if (*line == "[GrabFrameThread] Exit")
            return false;
        if (*line == "[GrabFrameThread] Enter")
            return true;
    }
    return false;
}

}  // namespace

bool CameraPlugIn::WaitForWorker(int ms)
{
    int waited = 0;
    // Polls every 2 ms; waited runs across both loops, so they share one budget of ms.
    for (; waited < ms && p->Worker().done != 1; waited += 2)
        zp::sleep_ms(2);
    if (p->Worker().done != 1)
        return false;
    // A trace cleared before the worker's last line would catch that line.
    for (; waited < ms && worker_still_tracing(Trace()); waited += 2)
        zp::sleep_ms(2);
    return !worker_still_tracing(Trace());
}

int CameraPlugIn::WaitForIdle(int ms)
{
    int state = -1;
    int16_t light = 0;
    for (int waited = 0; waited < ms; waited += 2) {
        p->GetCameraState(&state, &light);
        // Stops on idle or error; the last state read is returned, or -1 if ms is zero or less.
        if (state == CAMERA_STATE_IDLE || state == CAMERA_STATE_ERROR)
            break;
        zp::sleep_ms(2);
    }
    return state;
}

std::vector<int> CameraPlugIn::Transfer(int* result)
{
    std::vector<int> percents;
    int16_t done = 0;
    // Capped at 10000 calls; the failing call's percent is kept too, and result ends with the last
    // return.
    for (int calls = 0; !done && calls < 10000; ++calls) {
        int percent = -1;
        int r = p->TransferImage(&done, &percent);
        percents.push_back(percent);
        if (result)
            *result = r;
        if (r != PLUGIN_OK)
            break;
    }
    return percents;
}

std::vector<std::string> CameraPlugIn::Trace() const
{
    std::vector<std::string> messages;
    for (const std::string& line : read_lines(trace_path)) {
        size_t end = line.find(']');
        // Keeps the text after the first ']'; a line without one is kept whole.
        messages.push_back(end == std::string::npos ? line : line.substr(end + 1));
    }
    return messages;
}

void CameraPlugIn::ClearTrace() { std::remove(trace_path.c_str()); }

namespace {

std::vector<std::vector<uint8_t>> requests_in(const std::vector<LogLine>& lines,
                                              const std::string& start, bool this_thread_only)
{
    std::vector<std::vector<uint8_t>> out;
    for (const LogLine& line : lines) {
        const std::string& m = line.message;
        // Only INFO lines beginning "IOW " count, and only if the text after " : " begins with
        // start; an empty start matches all.
        if (line.word != "INFO" || m.rfind("IOW ", 0) != 0)
            continue;
        if (this_thread_only && line.thread != std::this_thread::get_id())
            continue;
        size_t colon = m.find(" : ");
        if (colon == std::string::npos || m.compare(colon + 3, start.size(), start) != 0)
            continue;
        std::istringstream bytes(m.substr(colon + 3));
        std::vector<uint8_t> request;
        // The hex bytes after " : " are parsed in order, so "0a 01" becomes {0x0a, 0x01}.
        for (unsigned value; bytes >> std::hex >> value;)
            request.push_back(uint8_t(value));
        out.push_back(request);
    }
    return out;
}

}  // namespace

std::vector<std::vector<uint8_t>> CameraPlugIn::Requests(const std::string& start) const
{
    return requests_in(log.lines(), start, false);
}

std::vector<std::vector<uint8_t>> CameraPlugIn::RequestsFromThisThread() const
{
    return requests_in(log.lines(), "", true);
}

ExposeRequest decode_expose(const std::vector<uint8_t>& r)
{
    // Reads big-endian pairs, -1 when the request is too short: bytes 01 40 at index 2 give width
    // 320.
    auto be16 = [&](size_t i) { return r.size() > i + 1 ? (r[i] << 8) | r[i + 1] : -1; };
    ExposeRequest e{};
    e.width = be16(2);
    e.x = be16(4);
    e.height = be16(6);
    e.y = be16(8);
    e.hbin = r.size() > 10 ? r[10] : -1;
    e.vbin = r.size() > 11 ? r[11] : -1;
    // Milliseconds join bytes 12 to 15 high word first, so 00 00 13 88 gives 5000; a request of 15
    // bytes or fewer gives 0.
    e.milliseconds = r.size() > 15 ? uint32_t(be16(12)) << 16 | uint32_t(be16(14)) : 0;
    e.flags = r.size() > 16 ? r[16] : -1;
    return e;
}
