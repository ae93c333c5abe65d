// zeb expose: take images with a camera and write them as FITS files, with
// nothing but the public API.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "tools/focus/device_waits.h"
#include "tools/focus/frame_download.h"
#include "tools/zeb/cli.h"
#include "tools/zeb/fits_writer.h"
#include "tools/zeb/image_summary.h"
#include "tools/zeb/interrupt.h"
#include "tools/zeb/output_file.h"
#include "tools/zeb/png_preview.h"
#include "tools/zeb/progress.h"

namespace cli {
namespace {

const char help[] =
    "Usage: zeb expose DEVICE --time SECONDS --out FILE.fits [OPTIONS]\n"
    "\n"
    "Takes images with a camera and writes each as a FITS file: one image of\n"
    "16-bit unsigned pixels (BITPIX 16 with BZERO 32768), the top row first.\n"
    "\n"
    "  --time SECONDS      exposure time, to the millisecond (0.25, 30, 600)\n"
    "  --dark              a dark frame: the shutter stays closed\n"
    "  --bias              a bias frame: shutter closed, no exposure time (--time\n"
    "                      may be left out, or 0)\n"
    "  --flat              a flat field: a light frame, marked as a flat\n"
    "  --bin N             bin N x N pixels (default 1)\n"
    "  --area X0,Y0,X1,Y1  read only this part of the sensor, in unbinned sensor\n"
    "                      pixels as zeb info shows them; X1 and Y1 are not part\n"
    "                      of it. Default: the visible area. With --bin N the\n"
    "                      image has (X1-X0)/N x (Y1-Y0)/N pixels.\n"
    "  --temp C            set the cooler to C degrees before exposing; the\n"
    "                      exposure does not wait for it (see zeb cool --wait);\n"
    "                      refused for a camera that takes no set point\n"
    "  --count N           take N images, FILE-001.fits, FILE-002.fits, ... (more\n"
    "                      digits from 1000 images on); previews are numbered alike\n"
    "  --out FILE.fits     where to write; a file already there is replaced (a\n"
    "                      link's target, when FILE.fits is a symbolic link)\n"
    "  --preview FILE.png  also write a PNG to look at: 8-bit grey, stretched so\n"
    "                      the sky is dark grey and faint stars show\n"
    "  --domain DOMAIN     the device's domain (default parallel-camera\n"
    "                      for ccdpar0, ccdpar1 ..., else usb-camera)\n"
    "\n"
    "DEVICE is a name from zeb list (zebcam0) or a USB serial number.\n"
    "\n"
    "A progress bar shows the exposure and the download when standard error is\n"
    "a terminal. After each image a line tells what was written and what is in\n"
    "it: size, minimum, median, mean, maximum, the background noise and how many\n"
    "stars stand out.\n"
    "\n"
    "The camera is kept from other programs from its settings to the last\n"
    "download (the library's device lock): another program that uses it waits\n"
    "until the run ends (another zeb says so), instead of reprogramming the\n"
    "camera in the middle of an exposure.\n"
    "\n"
    "Files appear whole or not at all: each is written under a temporary name\n"
    "beside it (FILE.fits.part-...) and renamed when complete. A failed download,\n"
    "a refused setting or Ctrl-C leaves nothing under the output name; images\n"
    "finished before stay. A row of nothing but zeros counts as a failed\n"
    "download: it is what arrives when the camera's data did not. A FIFO or a\n"
    "character device (/dev/null) is written through, never replaced;\n"
    "directories and block devices are refused.\n"
    "\n"
    "FITS keywords: INSTRUME (the camera's model), DATE-OBS (UTC start of the\n"
    "exposure, 2024-05-01T21:04:05.250), EXPTIME (seconds), IMAGETYP (Light\n"
    "Frame, Dark Frame, Bias Frame, Flat Field), XBINNING, YBINNING, PIXSIZE1,\n"
    "PIXSIZE2, XPIXSZ, YPIXSZ (binned pixel size, microns), CCD-TEMP (sensor\n"
    "temperature at the start, when the camera reports it), SET-TEMP (with\n"
    "--temp), XORGSUBF, YORGSUBF (the image's corner from the visible area's,\n"
    "in binned pixels: 0 for the whole visible area), ROWORDER (TOP-DOWN), DATE.\n"
    "\n"
    "Exit status: 0 when every image was written; 1 when the camera or the\n"
    "library failed (no such device, busy, a refused setting, a failed\n"
    "download, a file that cannot be written); 2 for a wrong command line; 130\n"
    "when interrupted (the exposure is cancelled).\n";

// dark and bias both close the shutter in set_up; flat differs from light only in the header's
// IMAGETYP.
enum class FrameKind { light, dark, bias, flat };

// area holds X0, Y0, X1, Y1 as --area gives them, in unbinned sensor pixels with the far edges
// excluded.
struct Options {
    std::string device;
    zeb_domain domain = 0;  // none given: camera_domain_for(device)
    bool have_time = false;
    double seconds = 0;
    FrameKind kind = FrameKind::light;
    int bin = 1;
    bool have_area = false;
    int32_t area[4] = {};
    bool have_temperature = false;
    double temperature = 0;
    int count = 1;
    std::string out, preview;
};

// The IMAGETYP values for the header; frame_words gives the lower-case words for the summary line.
const char* image_type(FrameKind kind)
{
    switch (kind) {
    case FrameKind::dark:
        return "Dark Frame";
    case FrameKind::bias:
        return "Bias Frame";
    case FrameKind::flat:
        return "Flat Field";
    default:
        return "Light Frame";
    }
}

const char* frame_words(FrameKind kind)
{
    switch (kind) {
    case FrameKind::dark:
        return "dark frame";
    case FrameKind::bias:
        return "bias frame";
    case FrameKind::flat:
        return "flat field";
    default:
        return "light frame";
    }
}

// The command line, or a usage message in *problem.
bool parse(const std::vector<std::string>& args, Options* o, std::string* problem)
{
    int kinds = 0;
    // kind() makes one callback per flag, and each call counts, so two of --dark, --bias and
    // --flat (or one flag twice) is refused after reading. The callbacks hold kinds by reference,
    // so they must not run after parse returns.
    auto kind = [&](FrameKind k) {
        return [o, &kinds, k] {
            o->kind = k;
            ++kinds;
        };
    };
    OptionReader reader;
    reader.operand(&o->device)
        .flag("--dark", kind(FrameKind::dark))
        .flag("--bias", kind(FrameKind::bias))
        .flag("--flat", kind(FrameKind::flat))
        .value("--time",
               real_value(&o->seconds, 0, 2147483.0, "expected seconds, from 0 to 2147483"),
               &o->have_time)
        .value("--bin", bin_value(&o->bin))
        .value("--area", area_value(o->area), &o->have_area)
        .value("--temp",
               real_value(&o->temperature, -100, 100, "expected degrees from -100 to 100"),
               &o->have_temperature)
        .value("--count",
               whole_value(&o->count, 1, 100000, "expected a number of images from 1 to 100000"))
        .value("--out", text_value(&o->out))
        .value("--preview", text_value(&o->preview))
        .value("--domain", domain_value(&o->domain));
    if (!reader.read(args, problem))
        return false;
    if (o->device.empty())
        *problem = "which camera?";
    else if (kinds > 1)
        *problem = "choose one of --dark, --bias and --flat";
    else if (o->kind == FrameKind::bias && o->seconds != 0)
        *problem = "a bias frame takes no exposure time (leave --time out)";
    else if (!o->have_time && o->kind != FrameKind::bias)
        *problem = "how long? give --time SECONDS";
    else if (o->out.empty())
        *problem = "where to? give --out FILE.fits";
    else if (!o->preview.empty() && same_file(o->out, o->preview))
        *problem = "--out and --preview name the same file";
    return problem->empty();
}

// What one run knows about its camera and its images.
struct Session {
    // options is a reference, so a Session must not outlive the Options it was built from. plan
    // fills the geometry, set_up sends it, and take_image reads it for each image.
    const Options& options;
    zeb_handle camera = -1;
    std::string model;
    double pixel_width = 0, pixel_height = 0;
    // The camera's visible area, x0, y0, x1, y1; it is the default image and the origin of
    // XORGSUBF and YORGSUBF.
    int32_t visible[4] = {};
    int32_t ul_x = 0, ul_y = 0;  // the image's corner, unbinned
    int32_t columns = 0, rows = 0;
    int32_t milliseconds = 0;
};

// "cannot <what> on zebcam0: -22 (...)"
int refused(const Session& s, const std::string& what, int error)
{
    return fail(failed,
                "cannot " + what + " on " + s.options.device + ": " + describe_error(error));
}

// Settles the image's geometry from the options and the camera's areas.
int plan(Session& s)
{
    const Options& o = s.options;
    int32_t array[4] = {};
    // The array area bounds --area; the visible area is read only if the array area was.
    int error = ZEBGetArrayArea(s.camera, &array[0], &array[1], &array[2], &array[3]);
    if (!error)
        error =
            ZEBGetVisibleArea(s.camera, &s.visible[0], &s.visible[1], &s.visible[2], &s.visible[3]);
    if (error)
        return refused(s, "read the sensor's geometry", error);
    // A camera that gives no pixel size gets 0, which the PIXSIZE and XPIXSZ cards then carry.
    if (ZEBGetPixelSize(s.camera, &s.pixel_width, &s.pixel_height) != 0)
        s.pixel_width = s.pixel_height = 0;
    // Cameras give the size as a single-precision number (6.80000019...):
    // a tenth of a nanometre is plenty for the header.
    s.pixel_width = std::round(s.pixel_width * 1e4) / 1e4;
    s.pixel_height = std::round(s.pixel_height * 1e4) / 1e4;
    char text[128] = {};
    // A failed or empty model falls back to the device name.
    s.model = ZEBGetModel(s.camera, text, sizeof text) == 0 && text[0] ? text : o.device;

    // Without --area an empty visible area leaves nothing to read; with --area the visible area
    // only sets the header's origin.
    if (!o.have_area && (s.visible[2] <= s.visible[0] || s.visible[3] <= s.visible[1]))
        return fail(failed, o.device + ": the camera reports no visible area");
    const int32_t* area = o.have_area ? o.area : s.visible;
    if (o.have_area && (area[2] > array[2] || area[3] > array[3]))
        return fail(usage, "--area reaches beyond the sensor, whose array is (" +
                               std::to_string(array[0]) + ", " + std::to_string(array[1]) + ")-(" +
                               std::to_string(array[2]) + ", " + std::to_string(array[3]) + ")");
    s.ul_x = area[0];
    s.ul_y = area[1];
    // Integer division drops a partial bin: area 0,0,1001,801 with --bin 2 gives 500 x 400 pixels.
    s.columns = (area[2] - area[0]) / o.bin;
    s.rows = (area[3] - area[1]) / o.bin;
    // A bin wider or taller than the area leaves 0 columns or rows, which is refused as a usage
    // error.
    if (s.columns < 1 || s.rows < 1)
        return fail(usage, "the area holds no whole " + std::to_string(o.bin) + " x " +
                               std::to_string(o.bin) + " pixel");
    // Rounded to the nearest millisecond: 0.2504 s gives 250 ms.
    s.milliseconds = int32_t(std::llround(o.seconds * 1000));
    return ok;
}

// Sends the settings every image of the run shares.
int set_up(Session& s)
{
    const Options& o = s.options;
    // Shutter under the camera's control, no external trigger.
    int error = ZEBControlShutter(s.camera, ZEB_SHUTTER_CLOSE);
    if (error)
        return refused(s, "take control of the shutter", error);
    // Dark and bias both use the dark frame type; a bias differs from a dark only by its zero
    // time.
    const bool closed = o.kind == FrameKind::dark || o.kind == FrameKind::bias;
    if ((error = ZEBSetFrameType(s.camera, closed ? ZEB_FRAME_TYPE_DARK : ZEB_FRAME_TYPE_NORMAL)))
        return refused(s, "set the frame type", error);
    // The vertical bin is sent only if the horizontal one was accepted; error holds whichever call
    // failed.
    if ((error = ZEBSetHBin(s.camera, o.bin)) || (error = ZEBSetVBin(s.camera, o.bin)))
        return refused(s, "bin " + std::to_string(o.bin) + " x " + std::to_string(o.bin), error);
    if ((error = ZEBSetImageArea(s.camera, s.ul_x, s.ul_y, s.ul_x + s.columns, s.ul_y + s.rows)))
        return refused(s, "set the image area", error);
    if ((error = ZEBSetExposureTime(s.camera, s.milliseconds)))
        return refused(s, "set the exposure time", error);
    // The cooler is set only with --temp, after takes_set_point; cool_command notes that the
    // library otherwise answers success and sends nothing.
    if (o.have_temperature && !takes_set_point(s.camera))
        return fail(failed, no_set_point(o.device));
    if (o.have_temperature && (error = ZEBSetTemperature(s.camera, o.temperature)))
        return refused(s, "set the temperature", error);
    return ok;
}

std::string seconds_text(double seconds)
{
    char text[32];
    // One decimal under ten seconds and whole seconds from ten on: 4.56 gives "4.6 s", 42.3 gives
    // "42 s".
    std::snprintf(text, sizeof text, seconds < 10 ? "%.1f s" : "%.0f s", seconds);
    return text;
}

// Until the exposure is over, its progress on the bar.
int wait_for_exposure(const Session& s, Progress& progress, const std::string& label)
{
    // total is never 0, so a zero-time exposure divides safely; a negative remaining counts as 0,
    // so the bar ends full.
    const double total = s.milliseconds > 0 ? s.milliseconds : 1;
    // The first callback lets the helper stop on Ctrl-C; the second redraws the bar with the time
    // left, or "reading out" once none is left.
    const focus::WaitResult r = focus::wait_for_exposure(
        s.camera,
        {[] { return interrupted(); },
         [&](int32_t remaining) {
             progress.bar(label, 1 - std::max(0, remaining) / total,
                          remaining > 0 ? seconds_text(remaining / 1000.0) + " left"
                                        : std::string("reading out"));
         }},
        std::chrono::milliseconds(20));
    switch (r.end) {
    case focus::WaitEnd::done:
        return ok;
    case focus::WaitEnd::stopped:
        return interrupted_status;
    case focus::WaitEnd::failed:
        return refused(s, r.call, r.error);
    // Any other end means the camera stopped answering before the exposure ended.
    default:
        return fail(failed, s.options.device + " stopped answering: the exposure did not end");
    }
}

int download(const Session& s, Progress& progress, const std::string& label,
             std::vector<uint16_t>& pixels)
{
    const focus::Download d = focus::download_frame(
        s.camera, s.columns, s.rows, &pixels,
        {[] { return interrupted(); },
         [&](int32_t r) {
             // r counts from 0, so the bar is redrawn every 16 rows and on the last row: with 1000
             // rows the last update shows 1000/1000.
             if (r % 16 == 0 || r + 1 == s.rows)
                 progress.bar(label, double(r + 1) / s.rows,
                              std::to_string(r + 1) + "/" + std::to_string(s.rows) + " rows");
         }});
    if (d.end == focus::WaitEnd::stopped)
        return interrupted_status;
    // A failed end with error 0 means a row arrived as all zeros, which the help counts as a
    // failed download.
    if (d.end == focus::WaitEnd::failed)
        return fail(failed, "the download from " + s.options.device + " failed at row " +
                                std::to_string(d.row + 1) + " of " + std::to_string(s.rows) + ": " +
                                (d.error ? describe_error(d.error) : "no data arrived for it"));
    return ok;
}

// Binned pixel sizes are the camera's times bin: 6.8 um at bin 2 gives 13.6. XORGSUBF and YORGSUBF
// count from the visible corner in binned pixels: visible x0 12, area x0 112 and bin 2 give 50.
std::vector<FitsCard> header(const Session& s, const std::string& start, bool have_temperature,
                             double temperature)
{
    const Options& o = s.options;
    std::vector<FitsCard> cards = {
        {"INSTRUME", s.model, "camera model"},
        {"DATE-OBS", start, "UTC start of the exposure"},
        {"EXPTIME", s.milliseconds / 1000.0, "[s] exposure time"},
        {"IMAGETYP", std::string(image_type(o.kind)), "type of image"},
        {"XBINNING", int64_t(o.bin), "binning along x"},
        {"YBINNING", int64_t(o.bin), "binning along y"},
        {"PIXSIZE1", s.pixel_width * o.bin, "[um] binned pixel width"},
        {"PIXSIZE2", s.pixel_height * o.bin, "[um] binned pixel height"},
        {"XPIXSZ", s.pixel_width * o.bin, "[um] binned pixel width"},
        {"YPIXSZ", s.pixel_height * o.bin, "[um] binned pixel height"},
    };
    // CCD-TEMP only when the reading before the exposure succeeded; SET-TEMP only with --temp.
    if (have_temperature)
        cards.push_back({"CCD-TEMP", temperature, "[C] sensor temperature at the start"});
    if (o.have_temperature)
        cards.push_back({"SET-TEMP", o.temperature, "[C] cooler set point"});
    cards.push_back({"XORGSUBF", int64_t((s.ul_x - s.visible[0]) / o.bin),
                     "image corner from the visible area's, binned"});
    cards.push_back({"YORGSUBF", int64_t((s.ul_y - s.visible[1]) / o.bin),
                     "image corner from the visible area's, binned"});
    cards.push_back({"ROWORDER", std::string("TOP-DOWN"), "the first row is the top"});
    return cards;
}

std::string summary_line(const Session& s, const std::string& path, const ImageSummary& m)
{
    // Two lines per image; snprintf cuts at 512 bytes, which only a very long path could reach.
    char text[512];
    std::snprintf(text, sizeof text,
                  "%s: %d x %d pixels, %s, %g s, bin %d\n"
                  "  min %u  median %u  mean %.1f  max %u  noise %.1f  stars %d\n",
                  path.c_str(), s.columns, s.rows, frame_words(s.options.kind),
                  s.milliseconds / 1000.0, s.options.bin, m.min, m.median, m.mean, m.max, m.noise,
                  m.stars);
    return text;
}

// The camera kept from other programs for as long as it lives (the
// library's device lock): another program waits, and says so, instead of
// reprogramming the camera in the middle of an exposure.
class CameraHold {
public:
    // The lock's result is kept so that the destructor unlocks only a lock it got.
    explicit CameraHold(zeb_handle camera) : camera_(camera), error_(ZEBLockDevice(camera)) {}
    ~CameraHold()
    {
        if (!error_)
            ZEBUnlockDevice(camera_);
    }
    CameraHold(const CameraHold&) = delete;
    CameraHold& operator=(const CameraHold&) = delete;
    int error() const { return error_; }

private:
    zeb_handle camera_;
    int error_;
};

// One image: expose, wait, download, write.
int take_image(const Session& s, int index)
{
    const Options& o = s.options;
    // Worked out for each image, so each index gets its own file; count is passed so the digits
    // can depend on how many images there are.
    const std::string path = numbered_name(o.out, index, o.count);
    const std::string label =
        o.count > 1 ? "Image " + std::to_string(index) + "/" + std::to_string(o.count) : "";
    Progress progress;

    double temperature = 0;
    // Read just before the exposure starts, for CCD-TEMP; a failed read leaves the card out.
    const bool have_temperature = ZEBGetTemperature(s.camera, &temperature) == 0;
    // Stamped right before the start call, so DATE-OBS is when the exposure was requested.
    const std::string start = fits_time(std::chrono::system_clock::now());
    int error = ZEBExposeFrame(s.camera);
    if (error)
        return refused(s, "start the exposure", error);
    // The three spaces pad "Exposing" to the width of "Downloading", so the bar keeps its place;
    // with a count the label reads "Image 2/5 Exposing   ".
    int status = wait_for_exposure(s, progress, label + (label.empty() ? "" : " ") + "Exposing   ");
    std::vector<uint16_t> pixels;
    if (status == ok)
        status = download(s, progress, label + (label.empty() ? "" : " ") + "Downloading", pixels);
    // The bar is closed before any message or summary line is printed.
    progress.done();
    if (status != ok) {
        // Whatever stopped the image, the camera is left ready for the next.
        ZEBCancelExposure(s.camera);
        if (status == interrupted_status)
            fail(status, "interrupted: the exposure was cancelled and " + path + " not written");
        return status;
    }

    // Numbered names may meet where the names given did not.
    const std::string preview = o.preview.empty() ? "" : numbered_name(o.preview, index, o.count);
    if (!preview.empty() && same_file(path, preview))
        return fail(usage, path + " and " + preview + " are the same file: nothing written");
    std::string problem;
    if (!write_fits_file(path, s.columns, s.rows, pixels.data(),
                         header(s, start, have_temperature, temperature), &problem))
        return fail(failed, "cannot write " + path + ": " + problem);
    std::vector<unsigned char> bytes;
    // Computed after the FITS file is written, so a failed write leaves out both the summary line
    // and the preview.
    const ImageSummary summary = summarize(s.columns, s.rows, pixels);
    std::fputs(summary_line(s, path, summary).c_str(), stdout);
    if (!preview.empty()) {
        if (!make_png_preview(s.columns, s.rows, pixels, summary, &bytes, &problem) ||
            !write_whole_file(preview, bytes, &problem))
            return fail(failed, "cannot write " + preview + ": " + problem);
        std::printf("  preview: %s\n", preview.c_str());
    }
    // Flushed for each image, so its line appears once its file exists, even when stdout is a
    // pipe.
    std::fflush(stdout);
    return ok;
}

int run(const std::vector<std::string>& args)
{
    Options options;
    std::string problem;
    if (!parse(args, &options, &problem))
        return wrong_line("expose", problem);
    // Before the camera is touched: an exposure must not end in a directory
    // that cannot take its file.
    for (const std::string& path : {options.out, options.preview})
        if (!path.empty() && !can_write_output(path, &problem))
            return fail(failed, "cannot write " + path + ": " + problem);

    if (options.domain == 0)
        options.domain = camera_domain_for(options.device);
    const OpenDevice open(options.device, options.domain);
    if (!open.is_open())
        return fail(failed, open_failure(options.device, options.domain, open.error()));
    // Session keeps a reference to options; both live until run returns.
    Session session{options};
    session.camera = open.handle();
    // The camera is this run's from its settings to the last download: the
    // settings are sent once, so another program waits until the end.
    const CameraHold hold(session.camera);
    // A failed lock ends the run before any setting is sent.
    if (hold.error())
        return refused(session, "keep the camera to this run", hold.error());
    uint32_t state = ZEB_CAMERA_STATUS_UNKNOWN;
    // Checked while the lock is held; an unreadable or unknown status lets the run go on.
    if (ZEBGetDeviceStatus(session.camera, &state) == 0 && state != ZEB_CAMERA_STATUS_UNKNOWN &&
        ((state & ZEB_CAMERA_STATUS_MASK) == ZEB_CAMERA_STATUS_EXPOSING ||
         (state & ZEB_CAMERA_STATUS_MASK) == ZEB_CAMERA_STATUS_READING_CCD))
        return fail(failed, options.device + " is busy: it is taking an image already");
    int status = plan(session);
    if (status == ok)
        status = set_up(session);
    // From here on, Ctrl-C is polled by the exposure and download loops.
    catch_interrupts();
    // Stops at the first image that does not end ok; files finished before stay written.
    for (int i = 1; status == ok && i <= options.count; ++i)
        status = take_image(session, i);
    return status;
}

}  // namespace

// The name, summary, help and entry point under which the tool runs "zeb expose".
const Command expose_command = {"expose", "take images and write them as FITS files", help, run};

}  // namespace cli
