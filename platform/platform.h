// The platform layer: the only code that talks to the operating system.
//
// Each service has the library's meaning, not the operating system's; there is
// one implementation per system under platform/win32 and platform/posix.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zp {

// ---- Time ---------------------------------------------------------------

int64_t perf_counter();    // high-resolution counter reading
int64_t perf_frequency();  // counts per second of perf_counter()
uint32_t tick_count();     // milliseconds since some fixed moment, wraps
// Milliseconds since the process started, as the C library's clock() counts
// them on Windows (wall-clock time).  Elsewhere clock() counts processor
// time, which stands still while the process sleeps: there it is wall-clock
// time since the platform layer was loaded.
int32_t clock_ms();
void sleep_ms(uint32_t milliseconds);

// The C library's date and time texts: "MM/DD/YY" and "HH:MM:SS".
void date_text(char out[9]);
void time_text(char out[9]);

// ---- Debugger output ----------------------------------------------------

// Windows: OutputDebugStringA.  Linux: nothing, unless ZEB_DEBUG_OUTPUT=stderr.
// An installed hook additionally receives every text (tests capture with it).
void debugger_output(const char* text);
using debugger_hook = void (*)(const char* text, void* context);
void set_debugger_hook(debugger_hook hook, void* context);

// ---- Files --------------------------------------------------------------

// Append one block to a file: open (create when missing, never truncate),
// write at the end, close.  False when the file could not be opened or the
// write was short.
bool append_to_file(const char* path, const char* data, size_t length);
// Whether a file or directory of that name exists (its attributes can be
// read).
bool path_exists(const char* path);

// ---- System -------------------------------------------------------------

// Start the socket library asking for version 1.1 / stop it (no-ops where
// sockets need no start).
bool sockets_start();
void sockets_stop();

// The operating system's platform identifier (Windows: GetVersionExA's
// dwPlatformId, 1 = 95 family, 2 = NT family); 0 on other systems, -1 when
// the query failed.
int os_platform_id();

// The calling thread's identifier.
uint32_t thread_id();

// ---- Loadable modules ---------------------------------------------------

// A library loaded at run time (Windows: LoadLibraryA; elsewhere dlopen), as
// a host loads its plug-ins.  It stays loaded for the life of the process, as
// a host keeps its plug-ins: nothing it started can outlive its code.
class Module {
public:
    Module() = default;
    Module(const Module&) = delete;
    Module& operator=(const Module&) = delete;
    // False with the system's reason in *error.
    bool load(const char* path, char* error, size_t error_size);
    // An exported symbol by its exported name; none when missing.
    void* symbol(const char* name) const;

private:
    void* handle_ = nullptr;
};

// ---- Synchronisation within one process ---------------------------------

// A plain, non-recursive lock; usable as a function-local static.
class Mutex {
public:
    Mutex();
    ~Mutex();
    Mutex(const Mutex&) = delete;
    Mutex& operator=(const Mutex&) = delete;
    void lock();
    void unlock();

private:
    friend class Condition;
    alignas(8) unsigned char storage_[64];
};

class MutexLock {
public:
    explicit MutexLock(Mutex& m) : m_(m) { m_.lock(); }
    ~MutexLock() { m_.unlock(); }
    MutexLock(const MutexLock&) = delete;
    MutexLock& operator=(const MutexLock&) = delete;

private:
    Mutex& m_;
};

// Waiting under a Mutex until another thread changes what the waiter looks at.
class Condition {
public:
    Condition();
    ~Condition();
    Condition(const Condition&) = delete;
    Condition& operator=(const Condition&) = delete;
    // Releases `mutex` (which the caller holds), sleeps until notified or
    // until timeout_ms have passed (wait_forever: no limit), and takes the
    // mutex again.  False when the time ran out.  A waiter may also wake
    // without a notification, so it waits in a loop on what it looks at.
    bool wait(Mutex& mutex, uint32_t timeout_ms);
    void notify_all();

private:
    alignas(8) unsigned char storage_[64];
};

// A thread running fn(arg); join() waits at most timeout_ms and tells whether
// the thread has ended.  A thread never joined is detached on destruction.
class Thread {
public:
    using function = void (*)(void* arg);
    Thread() = default;
    ~Thread();
    Thread(const Thread&) = delete;
    Thread& operator=(const Thread&) = delete;
    bool start(function fn, void* arg);
    bool join(uint32_t timeout_ms);
    bool running() const { return handle_ != nullptr; }

private:
    void* handle_ = nullptr;
};

constexpr uint32_t wait_forever = 0xFFFFFFFFu;

// ---- Devices: files and kernel-driver devices ---------------------------

// An open device; invalid_device (all bits set) when an open failed.
using device_handle = intptr_t;
constexpr device_handle invalid_device = -1;

enum : unsigned { access_read = 1, access_write = 2 };
enum : unsigned { share_none = 0, share_read = 1, share_write = 2 };

// Open an existing device file (never creates one).
device_handle open_device(const char* path, unsigned access, unsigned share);
// A device control request: code, input bytes, output bytes, bytes returned.
bool device_control(device_handle device, uint32_t code, const void* input, uint32_t input_size,
                    void* output, uint32_t output_size, uint32_t* returned);
bool read_device(device_handle device, void* data, uint32_t size, uint32_t* got);
bool write_device(device_handle device, const void* data, uint32_t size, uint32_t* put);
bool close_device(device_handle device);

// The calling thread's last operating-system error number (Windows error
// codes on every platform; the Linux backends translate theirs).
uint32_t last_error();
void set_last_error(uint32_t error);

// Present USB device interfaces with the service name of their driver.
struct usb_interface_info {
    const char* path;
    const char* service;
};
// Which step of the walk failed, with the system's error number.
enum class usb_enum_step { device_set, detail_size, detail, service_size, service };
struct usb_enum_failure {
    usb_enum_step step;
    uint32_t error;
};
using usb_visitor = bool (*)(const usb_interface_info& device, void* context);  // false: stop
// Visits each present device interface in the system's order.  False when a
// step failed (described in *failure); the devices visited before stand.
bool enumerate_usb(usb_visitor visit, void* context, usb_enum_failure* failure);

// ---- Serial lines ----------------------------------------------------------

// Sets an opened serial port to `baud` bits per second, 8 data bits, no
// parity, one stop bit, no CTS output flow control and RTS control disabled;
// the rest of its configuration stays as it was (Windows: GetCommConfig, then
// SetCommConfig).  False with the last error set when the port refuses.
bool configure_serial(device_handle device, uint32_t baud);

// When a read_device on a serial port ends (Windows: COMMTIMEOUTS): once the
// asked bytes have arrived, once `interval_ms` pass between two received
// bytes (counted from the first byte on), or once `per_byte_ms` times the
// asked count plus `constant_ms` have passed since the read began, whichever
// comes first.  0 switches a limit off; with every limit off a read waits for
// all its bytes.  A read that runs out of time succeeds with fewer bytes.
// Writes have no time-out.
struct serial_timeouts {
    uint32_t interval_ms;
    uint32_t per_byte_ms;
    uint32_t constant_ms;
};
bool set_serial_timeouts(device_handle device, const serial_timeouts& timeouts);

// Drops whatever the port has received and no read has taken yet (Windows:
// PurgeComm, the receive buffer; termios: tcflush of the input queue), so
// that the next read sees only bytes that arrive from now on: a reply that
// came after its read had given up is not taken for the next one.  False
// with the last error set when the port refuses.
bool drop_serial_input(device_handle device);

// ---- Parallel-port registers -----------------------------------------------

// Direct access to the registers of a parallel port, for systems where the
// library programs the port itself.  Linux on x86: granted by the kernel
// (ioperm) to privileged processes only.  32-bit Windows of the 95 family:
// always granted (the processor's in/out instructions).  The Windows NT
// family, 64-bit Windows and other processors: refused; there the port is
// reached through the parallel-port kernel driver (open_device on
// "\\.\ccdparN").
//
// Asks for the `count` registers from `first`; false with the last error set
// (error_access_denied, error_not_supported) when they cannot be had.  Access
// lasts as long as the process.
bool acquire_ports(uint16_t first, uint16_t count);
// One register; false (nothing read or written) for a register that was not
// acquired.
bool read_port(uint16_t address, uint8_t* value);
bool write_port(uint16_t address, uint8_t value);

// ---- Pseudo-terminals ----------------------------------------------------------

// The far side of a pseudo-terminal.  Its near side is a serial device file
// that anyone opens with open_device and sets up with the serial calls above;
// whatever is written there arrives here, and the reverse.  The simulator
// stands its serial devices behind one, so that the system's own serial code
// runs.  Only where the system has them (Linux); elsewhere open() fails with
// error_not_supported.
class PseudoTerminal {
public:
    PseudoTerminal() = default;
    ~PseudoTerminal();
    PseudoTerminal(const PseudoTerminal&) = delete;
    PseudoTerminal& operator=(const PseudoTerminal&) = delete;

    bool open();                                     // false with the last error set
    const char* near_path() const { return near_; }  // "" until opened
    // Waits up to timeout_ms (wait_forever: no limit) for what the near side
    // wrote and takes at most `size` bytes of it.  The count; 0 when the time
    // ran out or wake() was called; -1 when the terminal failed.
    int read(void* data, uint32_t size, uint32_t timeout_ms);
    // Sends bytes to the near side; false when they could not all go.
    bool write(const void* data, uint32_t size);
    // The line speed the near side set, in bits per second; 0 when unknown.
    uint32_t baud() const;
    // Makes a read waiting on another thread return 0 now (or the next read,
    // when none is waiting).
    void wake();

private:
    int far_ = -1, keep_ = -1, wake_in_ = -1, wake_out_ = -1;
    char near_[64] = {};
};

// ---- Device backends and the router ------------------------------------------

// Windows error numbers the backends report.
constexpr uint32_t error_invalid_function = 1;
constexpr uint32_t error_file_not_found = 2;
constexpr uint32_t error_access_denied = 5;
constexpr uint32_t error_invalid_handle = 6;
constexpr uint32_t error_gen_failure = 31;
constexpr uint32_t error_not_supported = 50;
constexpr uint32_t error_invalid_parameter = 87;
constexpr uint32_t error_insufficient_buffer = 122;
constexpr uint32_t error_sem_timeout = 121;
constexpr uint32_t error_no_more_items = 259;
constexpr uint32_t error_device_not_connected = 1167;

// The table each device backend fills: the operating system's, and the one
// a device router brings along (below).  A backend without serial ports
// leaves the three serial entries empty (the calls then fail with
// error_invalid_function), one that does not enumerate USB devices leaves
// enumerate_usb empty.
struct DeviceBackend {
    device_handle (*open)(const char* path, unsigned access, unsigned share);
    bool (*control)(device_handle device, uint32_t code, const void* input, uint32_t input_size,
                    void* output, uint32_t output_size, uint32_t* returned);
    bool (*read)(device_handle device, void* data, uint32_t size, uint32_t* got);
    bool (*write)(device_handle device, const void* data, uint32_t size, uint32_t* put);
    bool (*close)(device_handle device);
    bool (*enumerate_usb)(usb_visitor visit, void* context, usb_enum_failure* failure);
    bool (*configure_serial)(device_handle device, uint32_t baud);
    bool (*set_serial_timeouts)(device_handle device, const serial_timeouts& timeouts);
    bool (*drop_serial_input)(device_handle device);
};

// Port registers: the operating system's, or a router's.
struct PortBackend {
    bool (*acquire)(uint16_t first, uint16_t count);
    bool (*read)(uint16_t address, uint8_t* value);
    bool (*write)(uint16_t address, uint8_t value);
};

// A device backend standing beside the operating system's: the simulator
// registers one.  While it is active it decides, path by path, who serves a
// device: itself (`served`), the operating system under another path
// (`redirected`: a pseudo-terminal standing in for a serial port, so the
// system's serial code runs), or nobody (`absent`: the path is never looked
// for among the system's devices).  It also answers the USB enumeration and
// every port register of the process.
struct DeviceRouter {
    bool (*active)();  // asked at every open, enumeration and port access
    enum class claim { served, redirected, absent };
    // For `redirected`, `system_path` (of `size` bytes) receives the path the
    // operating system opens instead.
    claim (*route)(const char* path, char* system_path, size_t size);
    DeviceBackend backend;  // opens the served paths; enumerates USB devices
    PortBackend ports;
};
// One router per process; registering another replaces it, none removes it.
void set_device_router(const DeviceRouter* router);
// The registered router, or none.
const DeviceRouter* device_router();

// ---- Named cross-process mutex -------------------------------------------

// One lock per name across every process, re-entrant for the thread that
// holds it (each acquisition needs its release).
using mutex_handle = void*;
mutex_handle named_mutex_open(const char* name);    // an existing one, or none
mutex_handle named_mutex_create(const char* name);  // created (not owned), or none
enum class wait_result { acquired, abandoned, failed, timed_out };
// abandoned: the previous holder died holding it; the caller now owns it.
wait_result named_mutex_wait(mutex_handle mutex);
// The same, giving up after `timeout_ms` (timed_out: not taken).
wait_result named_mutex_wait(mutex_handle mutex, uint32_t timeout_ms);
bool named_mutex_release(mutex_handle mutex);
bool named_mutex_close(mutex_handle mutex);

// ---- Settings stores -----------------------------------------------------

// Windows: registry keys (machine = local machine, user = current user).
// Linux: one text file of "name=value" lines per key under a root directory.
enum class settings_root { machine, user };
class SettingsKey {
public:
    SettingsKey() = default;
    ~SettingsKey();
    SettingsKey(const SettingsKey&) = delete;
    SettingsKey& operator=(const SettingsKey&) = delete;

    bool open(settings_root root, const char* key_path, bool create);
    bool is_open() const { return handle_ != nullptr; }
    void close();
    // A 32-bit value: four bytes whatever the stored type (Windows); a number
    // in decimal or 0x hexadecimal (Linux).
    bool read_u32(const char* name, uint32_t* value) const;
    // A text value; false when it is missing or holds more than size - 1
    // characters (nothing is cut).
    bool read_text(const char* name, char* buffer, size_t size) const;
    bool write_u32(const char* name, uint32_t value);
    bool write_text(const char* name, const char* value);

private:
    void* handle_ = nullptr;
};

// Removes a key and its values; true when it is gone (or was never there).
bool settings_remove_key(settings_root root, const char* key_path);

// ---- Modal dialogs and message boxes ------------------------------------

// A dialog made from a template among the resources of the module that holds
// this code, with the system's standard controls addressed by their ids.
// Only where the system has them (Windows); elsewhere run_modal_dialog
// answers -1 at once.
class ModalDialog {
public:
    virtual void set_text(int control, const char* text) = 0;
    // The control's text, cut to size - 1 characters.
    virtual void text(int control, char* buffer, size_t size) const = 0;
    virtual void enable(int control, bool enabled) = 0;
    virtual void set_checked(int control, bool checked) = 0;
    virtual bool checked(int control) const = 0;
    // Drop-down lists: items in the order added, a selection by index (-1: none).
    virtual void list_clear(int control) = 0;
    virtual void list_add(int control, const char* item) = 0;
    virtual void list_select(int control, int index) = 0;
    virtual int list_selection(int control) const = 0;
    // Moves the keyboard focus to a control (an edit's text is selected).
    virtual void focus(int control) = 0;
    // Closes the dialog: run_modal_dialog returns `result`.
    virtual void end(int result) = 0;
    // The dialog's window, as owner of boxes opened from it.
    virtual void* window() const = 0;

protected:
    ~ModalDialog() = default;
};

// What the dialog's owner does when it opens and when a button (OK and
// Cancel included: ids 1 and 2, Escape being Cancel) or check box is
// clicked.
class DialogEvents {
public:
    virtual void opened(ModalDialog& dialog) = 0;
    virtual void clicked(ModalDialog& dialog, int control) = 0;

protected:
    ~DialogEvents() = default;
};

// Runs the dialog of template `template_id` modally over `owner` (a window of
// the system's, or none) until events end it; its result, or -1 when it could
// not be shown.
int run_modal_dialog(int template_id, void* owner, DialogEvents& events);

enum class box_icon { information, warning };
// A modal message box with an OK button; false when it could not be shown.
bool message_box(void* owner, const char* text, const char* caption, box_icon icon);

// The system's file dialog of the save kind, asking before overwriting or
// creating a file.  `filter` pairs descriptions and patterns, each ended by
// "|" and the whole by "||" ("Logs (*.log)|*.log||"); `default_extension` is
// added to a name typed without one.  False when cancelled or not available.
bool save_file_dialog(void* owner, const char* filter, const char* default_extension, char* path,
                      size_t size);

}  // namespace zp
