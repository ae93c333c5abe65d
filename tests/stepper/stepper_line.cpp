/*
 * Support for the StepperLine fixture, which runs each test once per Line. SetUp turns in-process
 * serial serving on only for the serial_in_process line, and TearDown turns it off again. describe
 * builds the simulator's JSON for one USB device or for one serial device on COM1. try_open and
 * open hand that JSON to simulate and then call ZEBOpen with device_name and domain. sent and
 * logged_in_order read back what the library logged, so tests see both the requests written and
 * the messages.
 */
#include "stepper_line.h"

#include <cstdio>
#include <cstdlib>
#include <sstream>

#include "platform/platform.h"
#include "sim/sim.h"

std::string line_name(const ::testing::TestParamInfo<Line>& info)
{
    switch (info.param) {
    case Line::usb:
        return "Usb";
    case Line::serial_pty:
        return "SerialPty";
    case Line::serial_in_process:
        return "SerialInProcess";
    }
    // Returned only for a value outside the three enumerators.
    return "?";
}

std::vector<Line> every_line()
{
#if defined(_WIN32)
    return {Line::usb, Line::serial_in_process};
#else
    // The pseudo-terminal line is left out on Windows.
    return {Line::usb, Line::serial_pty, Line::serial_in_process};
#endif
}

double seconds_since(int64_t start)
{
    return double(zp::perf_counter() - start) / double(zp::perf_frequency());
}

void StepperLine::SetUp()
{
    LibrarySession::SetUp();
    // This runs after the base SetUp, so the choice holds for the whole test.
    sim::serve_serial_in_process(GetParam() == Line::serial_in_process);
}

void StepperLine::TearDown()
{
    LibrarySession::TearDown();
    sim::serve_serial_in_process(false);
}

uint32_t StepperLine::type_of(const std::string& kind)
{
    // Any kind other than "focuser" counts as a filter wheel.
    return kind == "focuser" ? ZEB_TYPE_FOCUSER : ZEB_TYPE_FILTERWHEEL;
}

std::string StepperLine::describe(const std::string& kind, const std::string& body,
                                  double time_scale, uint32_t baud) const
{
    std::ostringstream json;
    json << R"({"time_scale": )" << time_scale << ", ";
    // USB gives product_id 6 for a focuser and 7 for a wheel. Serial always uses COM1 at the given
    // baud, so "wheel" with body "{}" becomes {"time_scale": 0.001, "serial": [{"port": "COM1",
    // "model": "wheel", "baud": 19200, "wheel": {}}]}.
    if (usb())
        json << R"("usb": [{"name": ")" << device_name(kind) << R"(", "product_id": )"
             << (kind == "focuser" ? 6 : 7) << R"(, ")" << kind << R"(": )" << body << "}]}";
    else
        json << R"("serial": [{"port": "COM1", "model": ")" << kind << R"(", "baud": )" << baud
             << R"(, ")" << kind << R"(": )" << body << "}]}";
    return json.str();
}

std::string StepperLine::device_name(const std::string& kind) const
{
    if (!usb())
        return "\\\\?\\COM1";
    return kind == "focuser" ? "zebfoc0" : "zebfil0";
}

std::string StepperLine::published(const std::string& kind, const std::string& quantity) const
{
    // A serial device publishes under "COM1", not under the "\\?\COM1" it is opened by.
    return (usb() ? device_name(kind) : std::string("COM1")) + "." + quantity;
}

zeb_domain StepperLine::domain(const std::string& kind) const
{
    return type_of(kind) | (usb() ? ZEB_IFACE_USB : ZEB_IFACE_SERIAL);
}

int StepperLine::try_open(const std::string& kind, const std::string& body, zeb_handle* h,
                          double time_scale)
{
    simulate(describe(kind, body, time_scale));
    zeb_handle opened = -1;
    const int error = ZEBOpen(&opened, device_name(kind).c_str(), domain(kind));
    // *h is written only on success, and h may be null.
    if (!error && h)
        *h = opened;
    return error;
}

zeb_handle StepperLine::open(const std::string& kind, const std::string& body, double time_scale)
{
    zeb_handle h = -1;
    const int error = try_open(kind, body, &h, time_scale);
    // A failed open is recorded as a test failure, but the test goes on with -1 as its handle.
    EXPECT_EQ(error, 0) << "opening " << describe(kind, body, time_scale);
    log.clear();
    return error ? -1 : h;
}

int32_t StepperLine::position(zeb_handle h) const
{
    int32_t p = 0;
    EXPECT_EQ(ZEBGetStepperPosition(h, &p), 0);
    return p;
}

std::vector<std::string> StepperLine::sent() const
{
    std::vector<std::string> words;
    for (const std::string& m : log.messages("INFO")) {
        unsigned length = 0, b0 = 0, b1 = 0;
        // USB: "IOW ep:02 len:0002 : 9f ff "; serial: "SER IOW: 02 [9f ff]".
        if (std::sscanf(m.c_str(), "IOW ep:%*x len:%x : %x %x", &length, &b0, &b1) != 3 &&
            std::sscanf(m.c_str(), "SER IOW: %x [%x %x]", &length, &b0, &b1) != 3)
            continue;
        char word[16];
        std::snprintf(word, sizeof word, "%02x%02x", b0, b1);
        words.push_back(length == 2 ? word : std::string(word) + "/" + std::to_string(length));
    }
    return words;
}

std::vector<std::string> StepperLine::sent(const std::string& first_digits) const
{
    std::vector<std::string> words;
    // Only the first hex digit of each word is compared, so "9a" keeps words starting with 9 or a.
    for (const std::string& w : sent())
        if (first_digits.find(w[0]) != std::string::npos)
            words.push_back(w);
    return words;
}

bool StepperLine::logged_in_order(const std::vector<std::string>& messages) const
{
    size_t next = 0;
    // The messages match as a subsequence: other messages may come between them, but these must
    // appear in order. An empty list always passes.
    for (const std::string& m : log.messages())
        if (next < messages.size() && m == messages[next])
            ++next;
    return next == messages.size();
}
