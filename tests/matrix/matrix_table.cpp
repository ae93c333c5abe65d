/*
 * Builds the fault matrix from static lists of families, faults and operations, and decides which
 * combinations become cells. Each family produces the simulator's JSON for its one device, plus
 * the name and domain it is opened by. fault_json produces the JSON fault list put on that device
 * just before an operation. serves and why_not filter the cross product, and cells() keeps the
 * combinations both allow, holding pointers into the static lists, which live for the whole
 * program. The report uses the same lists and filters, so its table matches the cells the tests
 * run.
 */
#include "matrix/matrix_table.h"

#include <sstream>

namespace matrix {

namespace {

// Every camera description, including the parallel-port one written out in description(), asks for
// the test pattern, which is what the checks compare a downloaded frame against.
const char usb_camera_sky[] = R"("sky": {"pattern": "test"})";

std::string usb_device(const std::string& body)
{
    std::ostringstream json;
    // Every USB description carries time_scale, so the simulated clock runs a thousand times
    // faster than real time; the one device is listed in the usb array.
    json << R"({"time_scale": )" << time_scale << R"(, "usb": [)" << body << "]}";
    return json.str();
}

// A wheel's or focuser's object.
std::string stepper_body(const Family& f)
{
    std::ostringstream json;
    // There are four shapes, by kind and by described. Self-describing devices carry hwtype 255, a
    // name and described_rate, plus slots for a wheel or an extent and two temperatures for a
    // focuser. Classic wheels carry a start, and classic focusers carry an extent, a position and
    // one temperature.
    if (f.kind == Kind::wheel && f.described)
        json << R"({"hwtype": 255, "firmware": "0x8042", "name": "ZFW-M Wheel", "slots": 5,
                   "slot_steps": 100, "rate": )"
             << described_rate << "}";
    else if (f.kind == Kind::wheel)
        json << R"({"hwtype": )" << classic_wheel_type << R"(, "firmware": "0x8030", "start": 57})";
    else if (f.described)
        json << R"({"hwtype": 255, "firmware": "0x8042", "name": "ZFC-M Focuser", "extent": )"
             << described_extent << R"(, "position": 3000, "rate": )" << described_rate
             << R"(, "temperatures": [12.5, 8.25]})";
    else
        json << R"({"hwtype": 7, "firmware": "0x8031", "extent": 7000, "position": 3500,
                   "temperatures": [12.5]})";
    return json.str();
}

// Only this pair reads no reply. This is why why_not answers "no reply to lose" for reply faults
// on it, and why fault_json unplugs a product-2 exposure on its second bulk-out request.
bool reads_reply(const Family& family, const Op& op)
{
    // A product-2 exposure is requests without replies.
    return !(family.kind == Kind::camera2 && op.id == OpId::expose);
}

// Microseconds of the simulator's clock for a real time in milliseconds.
double simulated_seconds(double real_ms) { return real_ms / 1000.0 / time_scale; }

}  // namespace

std::string Family::sim_name() const
{
    // Serial and parallel families are named by their port whatever their kind; USB devices fall
    // through to a name chosen by kind.
    switch (path) {
    case Path::serial:
        return "COM1";
    case Path::parallel:
        return "ccdpar0";
    case Path::usb:
        break;
    }
    return kind == Kind::wheel ? "zebfil0" : kind == Kind::focuser ? "zebfoc0" : "zebcam0";
}

std::string Family::open_name() const { return path == Path::serial ? "\\\\?\\COM1" : sim_name(); }

zeb_domain Family::domain() const
{
    const zeb_domain type = kind == Kind::wheel     ? ZEB_TYPE_FILTERWHEEL
                            : kind == Kind::focuser ? ZEB_TYPE_FOCUSER
                                                    : ZEB_TYPE_CAMERA;
    const zeb_domain line = path == Path::usb      ? ZEB_IFACE_USB
                            : path == Path::serial ? ZEB_IFACE_SERIAL
                                                   : ZEB_IFACE_PARALLEL;
    // A type bit ORed with an interface bit: a serial focuser, for example, is ZEB_TYPE_FOCUSER |
    // ZEB_IFACE_SERIAL.
    return type | line;
}

std::string Family::description() const
{
    // Cameras have fixed descriptions. Wheels and focusers break to the builder below, which wraps
    // stepper_body either in a USB entry under sim_name or in a serial entry on COM1.
    switch (kind) {
    case Kind::camera10:
        return usb_device(R"({"name": "zebcam0", "product_id": 10, "release": "0x0220",
            "serial": "ZC10-M", "camera": {"hwrev": "0x0201", "name": "ZC-Matrix",
            "sensor": "KAF-M", "array": [80, 60], "visible": [4, 2, 72, 56],
            "readout": {"sections": 2, "outputs": 2}, )" +
                          std::string(usb_camera_sky) + "}}");
    case Kind::camera2:
        return usb_device(R"({"name": "zebcam0", "product_id": 2, "release": "0x0210",
            "serial": "ZP02-M", "camera": {"hwrev": "0x0102", "name": "ZP-Matrix",
            "array": [80, 60], "visible": [4, 2, 72, 56], "pixel": [9, 9], )" +
                          std::string(usb_camera_sky) + "}}");
    case Kind::parallel_camera: {
        std::ostringstream json;
        // Both parallel-port families get this same description; they differ only in platform,
        // which the description does not use.
        json << R"({"time_scale": )" << time_scale
             << R"(, "parallel": [{"name": "ccdpar0", "model": "camera",
                   "camera": {"model_id": 1, "sky": {"pattern": "test"}}}]})";
        return json.str();
    }
    case Kind::wheel:
    case Kind::focuser:
        break;
    }
    const char* kind_name = kind == Kind::wheel ? "wheel" : "focuser";
    std::ostringstream json;
    json << R"({"time_scale": )" << time_scale << ", ";
    if (path == Path::usb)
        json << R"("usb": [{"name": ")" << sim_name() << R"(", "product_id": )"
             << (kind == Kind::focuser ? 6 : 7) << R"(, ")" << kind_name << R"(": )"
             << stepper_body(*this) << "}]}";
    else
        json << R"("serial": [{"port": "COM1", "model": ")" << kind_name << R"(", ")" << kind_name
             << R"(": )" << stepper_body(*this) << "}]}";
    return json.str();
}

const std::vector<Family>& families()
{
    // The report's tables and the order of the cells follow this order. Fields left out take their
    // defaults, described false and platform 0, so only ParDriver has platform 2.
    static const std::vector<Family> list = {
        {"P10", "product-10 camera (USB)", Kind::camera10, Path::usb},
        {"P2", "product-2 camera (USB)", Kind::camera2, Path::usb},
        {"ParDriver", "parallel-port camera, driver route", Kind::parallel_camera, Path::parallel,
         false, 2},
        {"ParRegisters", "parallel-port camera, register route", Kind::parallel_camera,
         Path::parallel, false, 0},
        {"WheelClassicUsb", "classic filter wheel (USB)", Kind::wheel, Path::usb},
        {"WheelClassicSerial", "classic filter wheel (serial line)", Kind::wheel, Path::serial},
        {"WheelDescribedUsb", "self-describing filter wheel (USB)", Kind::wheel, Path::usb, true},
        {"WheelDescribedSerial", "self-describing filter wheel (serial line)", Kind::wheel,
         Path::serial, true},
        {"FocuserClassicUsb", "classic focuser (USB)", Kind::focuser, Path::usb},
        {"FocuserClassicSerial", "classic focuser (serial line)", Kind::focuser, Path::serial},
        {"FocuserDescribedUsb", "self-describing focuser (USB)", Kind::focuser, Path::usb, true},
        {"FocuserDescribedSerial", "self-describing focuser (serial line)", Kind::focuser,
         Path::serial, true},
    };
    return list;
}

const std::vector<Op>& operations()
{
    // This order is the report's column order, and each id_text ends a cell's name.
    static const std::vector<Op> list = {
        {OpId::open, "Open", "open"},
        {OpId::expose, "Expose", "expose"},
        {OpId::rows, "Rows", "download rows"},
        {OpId::temperature, "Temperature", "temperature and cooler"},
        {OpId::move, "Move", "move"},
        {OpId::home, "Home", "home"},
        {OpId::status, "Status", "status"},
    };
    return list;
}

const std::vector<Fault>& faults()
{
    // This order is the report's row order, with the healthy run first.
    static const std::vector<Fault> list = {
        {FaultId::none, "None", "none (healthy)"},
        {FaultId::no_reply, "NoReply", "no reply"},
        {FaultId::short_reply, "ShortReply", "a short reply"},
        {FaultId::empty_reply, "EmptyReply", "0 bytes with success"},
        {FaultId::error_status, "ErrorStatus", "an error status"},
        {FaultId::xact_once, "XactOnce", "XACT error once"},
        {FaultId::xact_repeated, "XactRepeated", "XACT error repeated"},
        {FaultId::babble_once, "BabbleOnce", "BABBLE once"},
        {FaultId::babble_repeated, "BabbleRepeated", "BABBLE repeated"},
        {FaultId::late, "Late", "a late reply, within the time-out"},
        {FaultId::too_late, "TooLate", "a reply later than the time-out"},
        {FaultId::wrong_echo, "WrongEcho", "a wrong echo"},
        {FaultId::unplugged, "Unplugged", "unplugged during the operation"},
        {FaultId::never_finishes, "NeverFinishes", "never finishes"},
    };
    return list;
}

bool serves(const Family& family, const Op& op)
{
    // Open and status reach every device. Expose and rows reach only cameras. Temperature reaches
    // cameras and focusers. Move and home reach only wheels and focusers.
    switch (op.id) {
    case OpId::open:
    case OpId::status:
        return true;
    case OpId::expose:
    case OpId::rows:
        return family.camera();
    case OpId::temperature:
        return family.camera() || family.kind == Kind::focuser;
    case OpId::move:
    case OpId::home:
        return !family.camera();
    }
    return false;
}

std::string why_not(const Family& family, const Fault& fault, const Op& op)
{
    // Each fault first checks its own line restrictions; every fault that breaks out of the switch
    // then faces the reply check below. none, unplugged and never_finishes return before that
    // check, so they also reach a product-2 exposure. For example, NoReply on P2 Expose gives "no
    // reply to lose", while Unplugged on it gives "".
    switch (fault.id) {
    case FaultId::none:
    case FaultId::unplugged:
        return "";
    case FaultId::empty_reply:
    case FaultId::error_status:
    case FaultId::xact_once:
    case FaultId::xact_repeated:
    case FaultId::babble_once:
    case FaultId::babble_repeated:
        if (family.path != Path::usb)
            return "USB only";
        break;
    case FaultId::late:
        if (family.path == Path::parallel)
            return "the link answers at once";
        break;
    // On the parallel link only rows meet a too-late reply, and fault_json puts no fault list on
    // them.
    case FaultId::too_late:
        if (family.path == Path::parallel && op.id != OpId::rows)
            return "the link answers at once";
        break;
    case FaultId::wrong_echo:
        if (family.camera() && family.path == Path::usb)
            return "no echo in the protocol";
        // A temperature's reply is all reading; a self-describing device's
        // status, position and steps are the status byte and 4-byte numbers.
        if (!family.camera() && op.id == OpId::temperature)
            return "the reply is all reading";
        if (!family.camera() && family.described && op.id == OpId::status)
            return "no echo in these replies";
        break;
    // Cameras have only status and rows left to stall on, and steppers only move, home and status;
    // returning "" here skips the reply check.
    case FaultId::never_finishes:
        if (family.camera() && op.id != OpId::status && op.id != OpId::rows)
            return "nothing to finish";
        if (!family.camera() && op.id != OpId::move && op.id != OpId::home && op.id != OpId::status)
            return "no motion";
        return "";
    case FaultId::no_reply:
    case FaultId::short_reply:
        break;
    }
    if (!reads_reply(family, op))
        return "no reply to lose";
    return "";
}

std::string fault_json(const Family& family, const Fault& fault, const Op& op,
                       int32_t io_timeout_ms)
{
    std::ostringstream json;
    const Path path = family.path;
    // A parallel-port camera's rows are replies of their own: the faults of
    // the download go on them.
    const char* parallel_on = op.id == OpId::rows ? "row" : "reply";
    switch (fault.id) {
    case FaultId::none:
        return "";
    case FaultId::no_reply:
        // Reply faults are written per line: USB on the bulk-in pipe, serial with no target field,
        // and parallel on the reply word.
        return path == Path::usb      ? R"([{"on": "bulk_in", "mute": true}])"
               : path == Path::serial ? R"([{"silent": true}])"
                                      : R"([{"on": "reply", "deliver": 0}])";
    case FaultId::short_reply:
        return path == Path::usb      ? R"([{"on": "bulk_in", "deliver": 1}])"
               : path == Path::serial ? R"([{"deliver": 1}])"
                                      : R"([{"on": "reply", "deliver": 1}])";
    // The USB-only faults differ only in deliver, status and count; why_not keeps them off serial
    // and parallel families, so the path is not checked here.
    case FaultId::empty_reply:
        return R"([{"on": "bulk_in", "deliver": 0}])";
    case FaultId::error_status:
        return R"([{"on": "bulk_in", "deliver": 0, "status": "0xC0000004"}])";
    case FaultId::xact_once:
        return R"([{"on": "bulk_in", "deliver": 1, "status": "0xC0000011"}])";
    case FaultId::xact_repeated:
        return R"([{"on": "bulk_in", "deliver": 0, "status": "0xC0000011", "count": 0}])";
    case FaultId::babble_once:
        return R"([{"on": "bulk_in", "deliver": 1, "status": "0xC0000012"}])";
    case FaultId::babble_repeated:
        return R"([{"on": "bulk_in", "deliver": 0, "status": "0xC0000012", "count": 0}])";
    case FaultId::late:
        // Well within the time-out: 2 simulated seconds of the USB
        // request's 60, 40 real ms of the serial line's 200 or more.
        if (path == Path::usb)
            return R"([{"on": "bulk_in", "delay": 2}])";
        // This branch is serial only, since why_not keeps late off the parallel link. An
        // io_timeout_ms of 100 gives a 20 real ms delay, which simulated_seconds turns into 20 /
        // 1000 / 0.001 = 20 on the simulated clock; 200 or more gives 40.
        json << R"([{"delay": )"
             << simulated_seconds(io_timeout_ms < 200 ? io_timeout_ms / 5.0 : 40) << "}]";
        return json.str();
    // On serial, an io_timeout_ms of 200 delays the reply by 500 real ms, which is 500 on the
    // simulated clock.
    case FaultId::too_late:
        if (path == Path::parallel)
            return "";  // a row asked for before the exposure ends
        if (path == Path::usb)
            return R"([{"on": "bulk_in", "delay": 90}])";
        // After the read has given up, before the next request.
        json << R"([{"delay": )" << simulated_seconds(io_timeout_ms + 300.0) << "}]";
        return json.str();
    case FaultId::wrong_echo:
        // parallel_on puts the word on a row during a download and on the reply otherwise, for
        // example [{"on": "row", "word": "0x5A5A"}].
        if (path == Path::parallel) {
            json << R"([{"on": ")" << parallel_on << R"(", "word": "0x5A5A"}])";
            return json.str();
        }
        // USB and serial wheels and focusers both take this list; USB cameras never get here,
        // because why_not keeps them out.
        return R"([{"reply": "0x5A5A"}])";
    case FaultId::unplugged:
        // Serial and parallel lines get no unplug field: they use a silent line or an empty
        // delivery with count 0, while USB gets an explicit unplug.
        if (path == Path::serial)
            return R"([{"silent": true, "count": 0}])";
        if (path == Path::parallel) {
            json << R"([{"on": ")" << parallel_on << R"(", "deliver": 0, "count": 0}])";
            return json.str();
        }
        // Between a request and its reply; an operation without replies
        // loses its second request.
        return reads_reply(family, op) ? R"([{"on": "bulk_in", "unplug": true}])"
                                       : R"([{"on": "bulk_out", "after": 1, "unplug": true}])";
    case FaultId::never_finishes:
        // Steppers get a stall. A camera gets no fault list, because its endless exposure belongs
        // to the operation's set-up.
        return family.camera() ? "" : R"([{"stall": true, "count": 0}])";
    }
    return "";
}

std::string Cell::name() const
{
    // Family P10, fault NoReply and operation Expose give "P10_NoReply_Expose"; these names key
    // the report's results.
    return std::string(family->id) + "_" + fault->id_text + "_" + op->id_text;
}

void PrintTo(const Cell& cell, std::ostream* out)
{
    *out << cell.family->title << ", " << cell.fault->title << ", " << cell.op->title;
}

std::vector<Cell> cells()
{
    std::vector<Cell> out;
    // The loops run family outermost, then fault, then operation, so each family's cells stay
    // together; the pointers stay valid because the lists are function-local statics that are
    // never changed.
    for (const Family& family : families())
        for (const Fault& fault : faults())
            for (const Op& op : operations())
                if (serves(family, op) && why_not(family, fault, op).empty())
                    out.push_back({&family, &fault, &op});
    return out;
}

}  // namespace matrix
