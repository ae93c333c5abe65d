#include <cstdint>
#include <cstdlib>

#include "platform/platform.h"
#include "plugin/grab_frame.h"
#include "plugin/plugin_system.h"
#include "plugin/trace.h"

void GrabFrameParams::Clear()
{
    ul_x = ul_y = lr_x = lr_y = 0;
    bin_x = bin_y = 0;
    exposure = nflushes = grabmode = trigger = shutter = 0;
    rbi_exposure = rbi_flushes = clear_frames = 0;
    abort = 0;
    done = 0;
    revoked = false;
}

namespace {

// The longest pause between two looks at a flood exposure, and the pause
// between two looks at a clearing frame.
constexpr int32_t kFloodPollMs = 200;
constexpr uint32_t kDarkPollMs = 10;

// A device call of the worker, through its record's gate (grab_frame.h), and
// checked as CHECK_ZEB checks it: a failure's trace line quotes the call as
// written here.  The texts are part of the trace's meaning, so the calls keep
// exactly this form.
#define CAMERA_CALL(call) CHECK_ZEB_AS(trace, error, #call, p->CallCamera([&] { return call; }))

// One run of the worker.
class FrameGrabber {
public:
    explicit FrameGrabber(GrabFrameParams* params) : p(params) {}

    void Run()
    {
        step = Step::exposure;
        if (p->rbi_exposure > 0)
            step = Step::flood;
        if (p->clear_frames > 0) {
            p->rbi_flushes = p->clear_frames;
            step = Step::dark;
        }
        if (step != Step::exposure)
            rowbuf = static_cast<uint16_t*>(std::calloc(
                size_t(p->lr_x - p->ul_x > 0 ? p->lr_x - p->ul_x : 1), sizeof(uint16_t)));

        while (p->done == 0) {
            if (p->abort != 0 || error != 0)
                step = Step::finish;
            switch (step) {
            case Step::flood:
                Flood();
                break;
            case Step::flood_wait:
                FloodWait();
                break;
            case Step::dark:
                Dark();
                break;
            case Step::exposure:
                Expose();
                break;
            case Step::finish:
                p->done = 1;
                break;
            }
        }
        std::free(rowbuf);
        rowbuf = nullptr;
    }

private:
    enum class Step { flood, flood_wait, dark, exposure, finish };

    // The frame's binning and area, which every frame of the sequence takes:
    // the flood, each clearing frame and the exposure.  Stops at the first
    // call that fails, leaving its error in `error`.
    void SetWindow()
    {
        CAMERA_CALL(ZEBSetHBin(p->dev, p->bin_x));
        if (error)
            return;
        CAMERA_CALL(ZEBSetVBin(p->dev, p->bin_y));
        if (error)
            return;
        CAMERA_CALL(ZEBSetImageArea(p->dev, p->ul_x, p->ul_y, p->lr_x, p->lr_y));
    }

    void Flood()
    {
        CAMERA_CALL(ZEBSetNFlushes(p->dev, 0));
        if (error)
            return;
        CAMERA_CALL(ZEBSetExposureTime(p->dev, p->rbi_exposure));
        if (error)
            return;
        CAMERA_CALL(ZEBSetFrameType(p->dev, ZEB_FRAME_TYPE_RBI_FLUSH));
        if (error)
            return;
        SetWindow();
        if (error)
            return;
        trace.Print("RBI Exposing");
        CAMERA_CALL(ZEBExposeFrame(p->dev));
        if (error)
            return;
        step = Step::flood_wait;
    }

    void FloodWait()
    {
        trace.Print("RBI Waiting for Exposure to End");
        uint32_t camera_status = 0;
        int32_t remaining_exposure = 0;
        CAMERA_CALL(ZEBGetDeviceStatus(p->dev, &camera_status));
        if (error)
            return;
        CAMERA_CALL(ZEBGetExposureStatus(p->dev, &remaining_exposure));
        if (error)
            return;
        if (camera_status != ZEB_CAMERA_STATUS_UNKNOWN && (camera_status & ZEB_CAMERA_DATA_READY)) {
            // The flood frame is complete: throw it away.
            CAMERA_CALL(ZEBCancelExposure(p->dev));
            if (error)
                return;
            step = Step::dark;
        } else if (camera_status == ZEB_CAMERA_STATUS_UNKNOWN && remaining_exposure == 0) {
            step = Step::dark;
        } else {
            int32_t pause = remaining_exposure < 0 ? 0 : remaining_exposure;
            System().sleep_ms(uint32_t(pause < kFloodPollMs ? pause : kFloodPollMs));
        }
    }

    // One clearing frame: a dark frame of no time, read out and discarded.
    void Dark()
    {
        int32_t remaining_exposure = 0;
        CAMERA_CALL(ZEBSetExposureTime(p->dev, 0));
        if (error)
            return;
        CAMERA_CALL(ZEBSetFrameType(p->dev, ZEB_FRAME_TYPE_DARK));
        if (error)
            return;
        SetWindow();
        if (error)
            return;
        trace.Print("RBI Flushing");
        CAMERA_CALL(ZEBExposeFrame(p->dev));
        if (error)
            return;
        // A failed status ends the waiting (it is logged) and the frame is
        // read all the same.  An abort ends it too: a camera that never
        // reports the end must not keep the worker from stopping.
        do {
            System().sleep_ms(kDarkPollMs);
            CAMERA_CALL(ZEBGetExposureStatus(p->dev, &remaining_exposure));
        } while (error == 0 && remaining_exposure != 0 && p->abort == 0);
        if (rowbuf) {
            trace.Print("RBI Downloading");
            for (int row = 0; row < p->lr_y - p->ul_y && p->abort == 0; ++row) {
                trace.Print("RBI Downloading %d", row);
                CAMERA_CALL(ZEBGrabRow(p->dev, rowbuf, p->lr_x - p->ul_x));
                if (error)
                    break;
            }
        }
        p->rbi_flushes = p->rbi_flushes - 1;
        step = p->rbi_flushes <= 0 ? Step::exposure : Step::dark;
    }

    void Expose()
    {
        trace.Print("Beginning...");
        // A failing shutter call is logged and the exposure goes on.
        switch (p->trigger) {
        case 0:
            CAMERA_CALL(ZEBControlShutter(p->dev, p->shutter));
            break;
        case 1:
            CAMERA_CALL(ZEBControlShutter(p->dev, ZEB_SHUTTER_EXTERNAL_TRIGGER_LOW));
            break;
        case 2:
            CAMERA_CALL(ZEBControlShutter(p->dev, ZEB_SHUTTER_EXTERNAL_TRIGGER_HIGH));
            break;
        default:
            break;
        }
        CAMERA_CALL(ZEBSetNFlushes(p->dev, p->nflushes));
        if (error)
            return;
        CAMERA_CALL(ZEBSetExposureTime(p->dev, p->exposure));
        if (error)
            return;
        CAMERA_CALL(ZEBSetFrameType(p->dev, p->grabmode));
        if (error)
            return;
        SetWindow();
        if (error)
            return;
        trace.Print("Flushing...");
        CAMERA_CALL(ZEBExposeFrame(p->dev));
        if (error)
            return;
        // The camera flushes and exposes on its own from here.
        step = Step::finish;
    }

    CFuncTrace trace{"GrabFrameThread"};
    GrabFrameParams* p;
    uint16_t* rowbuf = nullptr;
    int error = 0;
    Step step = Step::exposure;
};

}  // namespace

unsigned GrabFrameThread(GrabFrameParams* pParam)
{
    if (!pParam) {
        CFuncTrace trace("GrabFrameThread");
        trace.Print("GrabFrameThread(): pParam is NULL");
        return 0;
    }
    FrameGrabber(pParam).Run();
    return 0;
}
