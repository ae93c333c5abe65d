// The exposure worker: what StartExposure hands to it and the thread that
// programs the camera, after the RBI preflood and clearing frames when they
// are asked for.
//
// The host's thread writes the record only while no worker runs (after
// ResetWorker, before the thread starts); the worker reads it and writes only
// rbi_flushes and done.  While a worker may run, the host's thread writes
// only abort and reads only done: those two are atomic.
//
// The one lock, `gate`, is held by the worker for each of its device calls.
// A worker that does not stop within its bound may outlive its camera: the
// host's thread then closes the camera regardless, and the next camera opened
// may take the same handle.  Before closing, the host's thread revokes the
// worker's way to the camera under the gate (after any call in progress, which
// the close would wait for anyway), and from then on the worker's calls fail
// without reaching the device library.
#pragma once

#include <libzeb.h>

#include <atomic>

#include "platform/platform.h"

struct GrabFrameParams {
    zp::Thread thread;    // the worker of the last StartExposure, until joined
    zeb_handle dev = -1;  // the camera
    // The read-out area in unbinned device pixels for the upper-left corner;
    // the lower-right corner is that corner plus the binned width and height.
    int ul_x = 0, ul_y = 0, lr_x = 0, lr_y = 0;
    int bin_x = 0, bin_y = 0;
    int exposure = 0;      // milliseconds
    int nflushes = 0;      // whole-array flushes before the exposure
    int grabmode = 0;      // ZEB_FRAME_TYPE_NORMAL or ZEB_FRAME_TYPE_DARK
    int trigger = 0;       // 0 none, 1 low to high, 2 high to low
    int shutter = 0;       // sent when trigger is 0
    int rbi_exposure = 0;  // flood time, milliseconds; 0: no flood
    int rbi_flushes = 0;   // clearing frames still to take
    int clear_frames = 0;  // clearing frames without a flood (after a mode change)
    std::atomic<int> abort{0};
    std::atomic<int> done{0};

    // Every member from ul_x to done (not dev, not the thread), and the way
    // to the camera given back.  Only while no worker runs.
    void Clear();

    // A device call of the worker on `dev`: made unless the camera was
    // closed under the worker, which gets ZEB_ERR_NO_DEVICE instead.
    template <typename Call>
    int32_t CallCamera(Call call)
    {
        zp::MutexLock lock(gate);
        return revoked ? ZEB_ERR_NO_DEVICE : call();
    }
    // The host's thread, before it closes the camera of a worker that did
    // not stop: no call of that worker reaches a device after this returns.
    void Revoke()
    {
        zp::MutexLock lock(gate);
        revoked = true;
    }

private:
    zp::Mutex gate;
    bool revoked = false;  // under gate
};

// The worker's body; returns 0.  Flood, flood wait, dark clearing frames,
// then the exposure; it ends once the exposure has been started on the
// camera, at abort, or after a failed device call, and sets done.
unsigned GrabFrameThread(GrabFrameParams* pParam);
