// The plug-in's trace log: lines "[   12.50000:000001a4]message" appended to
// the debug file the device library's log also writes to.
//
// Off until the plug-in's constructor finds the "Debug" setting on and
// switches it on with the "Debug Path" setting (StartTrace); nothing turns it
// off again.  Each line is one open, append and close of the file, with no
// lock: a line that collides with another writer is lost, never interleaved.
#pragma once

#include <cstdint>

// The process-wide switch and path.  The path is cut to 259 characters.
void StartTrace(const char* path);
bool TraceEnabled();

// A traced scope.  Named: writes "[name] Enter" now and "[name] Exit" when the
// scope ends, however it ends (early return or exception).  Unnamed: writes
// neither, but its Print still writes lines.  The first one constructed in
// the process fixes the time origin of every line.
class CFuncTrace {
public:
    CFuncTrace();
    explicit CFuncTrace(const char* name);
    ~CFuncTrace();
    CFuncTrace(const CFuncTrace&) = delete;
    CFuncTrace& operator=(const CFuncTrace&) = delete;

    // One line: the prefix, then the message.  Nothing at all while tracing
    // is off (not even the formatting); a message longer than 1023
    // characters is dropped.  The scope's name is not part of the line.
    void Print(const char* format, ...) __attribute__((format(printf, 2, 3)));

private:
    char name_[128];
};

// Runs a device-library call, keeps its result in `error`, and when it is not
// zero writes "<call> failed in <file>, line <n>" through `trace`, with the
// call as written in the source.  Nothing else: what follows a failure is the
// caller's decision.
#define CHECK_ZEB(trace, error, call) CHECK_ZEB_AS(trace, error, #call, call)
// The same with the text to quote given apart from what is run.
#define CHECK_ZEB_AS(trace, error, text, call)                                        \
    do {                                                                              \
        (error) = (call);                                                             \
        if ((error) != 0)                                                             \
            (trace).Print("%s failed in %s, line %d", text, __FILE_NAME__, __LINE__); \
    } while (0)
