/*
 * Runs autofocus from the command line: it parses the focuser and camera options, opens the
 * focuser, the camera and an optional filter wheel, then hands a Run to focus::search_focus, which
 * calls back into Run::measure for each position it wants. Run wraps a focus::Rig that moves the
 * focuser and takes the exposures, and it prints one line per frame. Afterwards it reports, plots
 * and appends to a history file, or it returns the focuser to its start. The exit status is ok,
 * usage, failed, no_focus or interrupted_status, as the help text describes.
 */
#include "tools/zeb/auto_focus.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "tools/focus/focus_rig.h"
#include "tools/focus/v_curve_plot.h"
#include "tools/zeb/interrupt.h"
#include "tools/zeb/output_file.h"

namespace cli {

const char auto_focus_help[] =
    "Autofocus: zeb focus DEVICE --auto --camera CAMERA [OPTIONS]\n"
    "\n"
    "Finds best focus with the camera's stars: frames across the focuser's\n"
    "travel, then closer together around the sharpest, the V-curve (the stars'\n"
    "half-flux radius, HFR, against the position) fitted with a hyperbola, and\n"
    "the focuser moved to its vertex for a last frame there. Every position is\n"
    "reached moving outwards (upwards), so backlash shifts all of them alike.\n"
    "At most 30 exposures.\n"
    "\n"
    "  --camera CAMERA     the camera that looks through the focuser (required)\n"
    "  --camera-domain D   its domain (default as zeb expose: usb-camera, or\n"
    "                      parallel-camera for ccdpar0 ...)\n"
    "  --time SECONDS      each exposure (default 2)\n"
    "  --bin N             bin N x N pixels (default 1)\n"
    "  --area X0,Y0,X1,Y1  a part of the sensor, as zeb expose --area (default\n"
    "                      the visible area); smaller frames come faster\n"
    "  --wheel WHEEL --filter SLOT\n"
    "                      turn the filter wheel to SLOT first\n"
    "  --range LOW,HIGH    search only these positions (default 0 to the extent)\n"
    "  --step N            steps between the close frames (default a fortieth of\n"
    "                      the range)\n"
    "  --backlash N        how far below a position a move from above turns back\n"
    "                      (default 1% of the extent)\n"
    "  --plot FILE.png     draw the V-curve: the radii measured, the fit, the best\n"
    "                      focus\n"
    "  --history FILE.csv  add the result to FILE.csv (time, focuser, position,\n"
    "                      HFR, sureness, error, temperature, exposures)\n"
    "\n"
    "Each exposure prints a line (its position, the median HFR of its stars and\n"
    "how many). The result tells the best focus with its error, the HFR there,\n"
    "how sure the fit is (high, medium, low) and the focuser's temperature, as\n"
    "focus drifts with it: run it again as the night cools.\n"
    "\n"
    "When no best focus is found (no stars, the stars still shrinking at an end\n"
    "of the range, no V-curve) the focuser goes back to where it started and\n"
    "zeb says why (exit status 3). Ctrl-C stops after the move or cancels the\n"
    "exposure under way, and the focuser goes back to where it started (exit\n"
    "status 130). A device that fails ends the run with its error (exit status\n"
    "1), the focuser back at its start when it can still move.\n";

namespace {

// slot -1 means no filter was asked for, and backlash -1 keeps the rig's own backlash. A
// camera_domain of 0 is later chosen from the camera's name. step goes to the search plan as
// given, 0 when --step is absent.
struct AutoOptions {
    std::string camera;
    zeb_domain camera_domain = 0;
    focus::CameraSettings frames;
    std::string wheel;
    int32_t slot = -1;
    bool have_range = false;
    int32_t range[2] = {};
    int32_t step = 0, backlash = -1;
    std::string plot, history;
};

bool parse(const std::vector<std::string>& args, StepperArgs* focuser, AutoOptions* o,
           std::string* problem)
{
    // HIGH is capped at 0x7FFFFFFF so the int32_t casts are exact. For example, "100,50" and
    // "-5,10" are refused. The empty string returned on success carries no problem.
    auto range = [o](const std::string& value) {
        long long n[2] = {};
        if (!parse_whole_list(value, 2, n) || n[0] < 0 || n[1] <= n[0] || n[1] > 0x7FFFFFFF)
            return std::string("expected LOW,HIGH with 0 <= LOW < HIGH");
        o->range[0] = int32_t(n[0]);
        o->range[1] = int32_t(n[1]);
        return std::string();
    };
    OptionReader reader;
    read_stepper_args(reader, focuser);
    reader
        .flag("--auto", [] {})  // which brought the line here
        .value("--camera", text_value(&o->camera))
        .value("--camera-domain", domain_value(&o->camera_domain))
        .value("--time",
               real_value(&o->frames.seconds, 0, 3600, "expected seconds, from 0 to 3600"))
        .value("--bin", bin_value(&o->frames.bin))
        .value("--area", area_value(o->frames.area), &o->frames.have_area)
        .value("--wheel", text_value(&o->wheel))
        .value("--filter", whole_value(&o->slot, 0, 255, "expected a slot from 0"))
        .value("--range", range, &o->have_range)
        .value("--step", whole_value(&o->step, 1, 1000000, "expected steps from 1"))
        .value("--backlash", whole_value(&o->backlash, 0, 1000000, "expected steps from 0"))
        .value("--plot", text_value(&o->plot))
        .value("--history", text_value(&o->history));
    // Only the first problem found is kept, and the final check assumes *problem came in empty, as
    // auto_focus passes it.
    if (!reader.read(args, problem) || !settle_stepper_args(focuser, ZEB_TYPE_FOCUSER, problem))
        return false;
    if (o->camera.empty())
        *problem = "which camera? give --camera CAMERA";
    else if (o->wheel.empty() != (o->slot < 0))
        *problem = "--wheel and --filter go together";
    else if (!o->plot.empty() && o->plot == o->history)
        *problem = "--plot and --history name the same file";
    return problem->empty();
}

// "2024-05-01T21:04:05Z"
std::string utc_text(std::time_t when)
{
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", std::gmtime(&when));
    return text;
}

// Rounds to the given number of decimals, for example fixed(2.345, 1) gives "2.3".
std::string fixed(double value, int decimals)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

// Settings failures carry their own full wording. Otherwise the text names the device and the step
// that failed, and it prefers the error code's description over the detail.
std::string failure_text(const focus::Failure& f)
{
    if (f.settings)
        return f.detail;
    return std::string(f.focuser ? "the focuser" : "the camera") + " failed " + f.what + ": " +
           (f.error ? describe_error(f.error) : f.detail);
}

// What one run of autofocus has and tells.
class Run {
public:
    // The interrupt test goes into the rig so that Ctrl-C can stop a move or cancel an exposure.
    // args_ and o_ are references, so Run must not outlive the options it was given.
    Run(const StepperArgs& focuser, const AutoOptions& o, zeb_handle focuser_handle,
        zeb_handle camera)
        : args_(focuser), o_(o), rig_(focuser_handle, camera, [] { return interrupted(); })
    {
    }
    int go();

private:
    focus::Measured measure(int32_t position, focus::Phase phase, focus::Sample* sample);
    void report(const focus::SearchResult& r);
    // Back to where the focuser started; the words that say where it is.
    std::string go_back();
    bool write_plot(const focus::SearchResult& r, const std::string& title);
    bool add_to_history(const focus::SearchResult& r);

    const StepperArgs& args_;
    const AutoOptions& o_;
    focus::Rig rig_;
    focus::SearchPlan plan_;
    // Counts successful measurements only, and it numbers the printed lines.
    int taken_ = 0;
    bool have_temperature_ = false;
    double temperature_ = 0;
    // started_ is wall-clock time for the caption and the history. start_ is monotonic, for the
    // elapsed seconds in the report.
    std::time_t started_ = std::time(nullptr);
    std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
};

focus::Measured Run::measure(int32_t position, focus::Phase phase, focus::Sample* sample)
{
    const focus::Measured m = rig_.measure(position, sample);
    // A move or exposure that did not succeed goes back to the search unprinted, and the search
    // turns it into the outcome.
    if (m != focus::Measured::ok)
        return m;
    ++taken_;
    char line[160];
    if (sample->found())
        std::snprintf(
            line, sizeof line, "%3d  %-6s at %7d  HFR %6.2f px  (%d stars, spread %.2f)\n", taken_,
            focus::phase_name(phase), position, sample->hfr, sample->stars, sample->spread);
    else
        std::snprintf(line, sizeof line, "%3d  %-6s at %7d  no stars\n", taken_,
                      focus::phase_name(phase), position);
    std::fputs(line, stdout);
    // Flushed so that each line appears while long exposures run, even when output is piped.
    std::fflush(stdout);
    return m;
}

std::string Run::go_back()
{
    // A move is tried whenever the position is unknown or differs from the start. If that move
    // fails, the words tell where the focuser now is, if known. For example, a start of 5000 and a
    // failed move from 5200 give "stands at 5200".
    if (!rig_.position_known() || rig_.position() != rig_.start()) {
        std::printf("Returning the focuser to %d, where it started...\n", rig_.start());
        std::fflush(stdout);
        if (rig_.move_to(rig_.start(), false) == focus::Measured::ok)
            return "the focuser is back at " + std::to_string(rig_.start()) + ", where it started";
    } else {
        return "the focuser is at " + std::to_string(rig_.start()) + ", where it started";
    }
    return rig_.position_known() ? "the focuser stands at " + std::to_string(rig_.position())
                                 : "where the focuser stands is unknown";
}

bool Run::write_plot(const focus::SearchResult& r, const std::string& title)
{
    // No --plot asked for counts as success.
    if (o_.plot.empty())
        return true;
    std::string caption = args_.device + " and " + o_.camera + ", " + fixed(o_.frames.seconds, 3);
    // Trims the seconds' trailing zeros and then a bare point: 2.000 becomes "2" and 0.250 becomes
    // "0.25".
    caption.erase(caption.find_last_not_of('0') + 1);
    if (caption.back() == '.')
        caption.pop_back();
    caption += " s, bin " + std::to_string(o_.frames.bin) + ", ";
    if (have_temperature_)
        caption += fixed(temperature_, 2) + " C, ";
    caption += utc_text(started_);
    std::vector<unsigned char> bytes;
    std::string problem;
    if (!focus::make_v_curve_plot(r, title, caption, &bytes, &problem) ||
        !write_whole_file(o_.plot, bytes, &problem)) {
        // fail() prints the message, and false lets go() pick the exit status.
        fail(failed, "cannot write " + o_.plot + ": " + problem);
        return false;
    }
    print_row("Plot", o_.plot);
    return true;
}

bool Run::add_to_history(const focus::SearchResult& r)
{
    if (o_.history.empty())
        return true;
    std::string text;
    {
        // A missing file reads as empty, so the history starts with its header line.
        std::ifstream in(std::filesystem::path(o_.history), std::ios::binary);
        std::ostringstream old;
        old << in.rdbuf();
        text = old.str();
    }
    if (text.empty())
        text = "time,focuser,position,hfr,sure,error,temperature,exposures\n";
    else if (text.back() != '\n')
        text += '\n';
    // The temperature column stays empty when the focuser reports none. The fit's error is rounded
    // to whole steps.
    text += utc_text(started_) + "," + args_.device + "," + std::to_string(r.position) + "," +
            fixed(r.hfr, 2) + "," + focus::sureness_name(r.sure) + "," + fixed(r.fit.c_error, 0) +
            "," + (have_temperature_ ? fixed(temperature_, 2) : "") + "," +
            std::to_string(r.samples.size()) + "\n";
    std::string problem;
    // The whole file is rewritten with the old text plus one row.
    if (!write_whole_file(o_.history, std::vector<unsigned char>(text.begin(), text.end()),
                          &problem)) {
        fail(failed, "cannot write " + o_.history + ": " + problem);
        return false;
    }
    print_row("History", "added to " + o_.history);
    return true;
}

void Run::report(const focus::SearchResult& r)
{
    // The error shows as at least 1 step: a c_error of 0.3 prints "+/- 1".
    print_row("Best focus", std::to_string(r.position) + " steps (+/- " +
                                fixed(std::max(1.0, r.fit.c_error), 0) + ")");
    // The HFR line describes the last sample taken.
    const focus::Sample& last = r.samples.back();
    print_row("HFR", last.found()
                         ? fixed(r.hfr, 2) + " px from " + std::to_string(last.stars) +
                               " stars (the curve's least: " + fixed(r.fit.curve.a, 2) + " px)"
                         : "no stars in the last frame");
    int on_curve = 0;
    for (const focus::Sample& s : r.samples)
        on_curve += s.fitted;
    print_row("Sure", std::string(focus::sureness_name(r.sure)) + ": " + std::to_string(on_curve) +
                          " frames on the curve, " + std::to_string(r.fit.below) +
                          " below best focus and " + std::to_string(r.fit.above) + " above");
    print_row("Temperature", have_temperature_ ? fixed(temperature_, 2) + " C" : "not reported");
    print_row("Exposures",
              std::to_string(r.samples.size()) + " in " + fixed(seconds_since(start_), 1) + " s");
}

int Run::go()
{
    // A settings problem, such as an area the camera refuses, counts as a usage error rather than
    // a device failure.
    if (!rig_.prepare(o_.frames))
        return fail(rig_.failure().settings ? usage : failed, failure_text(rig_.failure()));
    plan_.low = o_.have_range ? o_.range[0] : 0;
    plan_.high = o_.have_range ? o_.range[1] : rig_.extent();
    // Without --range, high equals the extent, so this check can only fail for a range the user
    // gave.
    if (plan_.high > rig_.extent())
        return fail(usage, "--range reaches beyond the focuser's travel (0 to " +
                               std::to_string(rig_.extent()) + ")");
    plan_.step = o_.step;
    if (o_.backlash >= 0)
        rig_.set_backlash(o_.backlash);
    char line[200];
    std::snprintf(line, sizeof line, "%d to %d from %d, backlash %d, frames of %d x %d", plan_.low,
                  plan_.high, rig_.start(), rig_.backlash(), rig_.columns(), rig_.rows());
    print_row("Searching", line);
    std::fflush(stdout);

    const focus::SearchResult r =
        focus::search_focus(plan_, [this](int32_t p, focus::Phase phase, focus::Sample* s) {
            return measure(p, phase, s);
        });
    // The temperature is read once, after the search, for the report, the caption and the history.
    have_temperature_ = rig_.temperature(&temperature_);
    switch (r.outcome) {
    case focus::Outcome::found: {
        report(r);
        const std::string title = "Best focus " + std::to_string(r.position) + " (+/- " +
                                  fixed(std::max(1.0, r.fit.c_error), 0) + "), HFR " +
                                  fixed(r.hfr, 2) + " px, sure: " + focus::sureness_name(r.sure);
        const bool plotted = write_plot(r, title);
        // add_to_history runs first, so the history is written even when the plot failed, and
        // either failure makes the status failed.
        return add_to_history(r) && plotted ? ok : failed;
    }
    case focus::Outcome::stopped:
        return fail(interrupted_status, "interrupted: " + go_back());
    case focus::Outcome::failed: {
        const std::string what = failure_text(rig_.failure());
        // A focuser that failed is not asked to move again.
        if (rig_.failure().focuser)
            return fail(failed,
                        what + "; " +
                            (rig_.position_known()
                                 ? "the focuser stands at " + std::to_string(rig_.position())
                                 : "where the focuser stands is unknown"));
        return fail(failed, what + "; " + go_back());
    }
    default: {
        const char* shortly =
            r.outcome == focus::Outcome::no_stars      ? "no stars"
            : r.outcome == focus::Outcome::below_range ? "still falling at the low end"
            : r.outcome == focus::Outcome::above_range ? "still falling at the high end"
                                                       : "no V-curve";
        // The plot is still tried for the failed curve. Its own failure is printed but does not
        // replace the no_focus status.
        write_plot(r, std::string("No best focus: ") + shortly);
        const std::string where = go_back();
        return fail(no_focus, "no best focus: " + r.why + " (" + where + ")");
    }
    }
}

// Turns the filter wheel to the slot asked for.
int turn_wheel(const AutoOptions& o)
{
    // The slot count is read first, so a slot beyond the wheel is a usage error rather than a
    // device failure. For example, with 5 slots, slot 5 is refused.
    const zeb_domain domain = domain_for(o.wheel, ZEB_TYPE_FILTERWHEEL);
    const OpenDevice wheel(o.wheel, domain);
    if (!wheel.is_open())
        return fail(failed, open_failure(o.wheel, domain, wheel.error()));
    int32_t slots = 0;
    int error = ZEBGetFilterCount(wheel.handle(), &slots);
    if (!error && o.slot >= slots)
        return fail(usage, beyond_the_wheel(o.slot, slots));
    if (!error)
        error = ZEBSetFilterPos(wheel.handle(), o.slot);
    if (error)
        return fail(failed, "the filter wheel failed: " + describe_error(error));
    print_row("Filter", "slot " + std::to_string(o.slot) + " of " + o.wheel);
    return ok;
}

}  // namespace

bool wants_auto_focus(const std::vector<std::string>& args)
{
    return std::find(args.begin(), args.end(), "--auto") != args.end();
}

int auto_focus(const std::vector<std::string>& line)
{
    StepperArgs args;
    AutoOptions o;
    std::string problem;
    if (!parse(line, &args, &o, &problem))
        return wrong_line("focus", problem);
    // Without --camera-domain, the domain follows the camera's name.
    if (o.camera_domain == 0)
        o.camera_domain = camera_domain_for(o.camera);

    zeb_handle focuser = -1;
    int status = ok;
    if (!open_stepper(args, &focuser, &status))
        return status;
    // Closes the focuser on every return after it opened. Declared before camera, it is destroyed
    // after it.
    struct Closer {
        zeb_handle handle;
        ~Closer() { ZEBClose(handle); }
    } closer{focuser};
    const OpenDevice camera(o.camera, o.camera_domain);
    if (!camera.is_open())
        return fail(failed, open_failure(o.camera, o.camera_domain, camera.error()));
    // Zeroed so that a model call that writes nothing prints no model. The call's error is not
    // checked.
    char model[256] = {};
    ZEBGetModel(camera.handle(), model, sizeof model);
    print_row("Camera",
              device_text(o.camera, o.camera_domain) + (model[0] ? std::string(": ") + model : ""));
    if (!o.wheel.empty() && (status = turn_wheel(o)) != ok)
        return status;
    // Interrupts are caught only from here on, once the devices are ready, so the Run's interrupt
    // test sees Ctrl-C during the search.
    catch_interrupts();
    Run run(args, o, focuser, camera.handle());
    return run.go();
}

}  // namespace cli
