// What the library promises about how long an operation may take, read
// from its time-out tables: each exchange within its time-out, each wait
// within its limit.  An operation that made n exchanges returns within the
// sum of their bounds; the cell's measured time is held against that sum
// (plus a margin for the work around the waits).
#pragma once

#include <string>
#include <vector>

#include "matrix/matrix_table.h"

namespace matrix {

// The exchanges an operation made, counted from the lines the library
// logged while it ran.
struct Exchanges {
    int usb_transfers = 0;      // "IOW ep:..." and "IOR ep:..." lines
    int serial_exchanges = 0;   // "SER IOW: ..." lines
    int classic_homes = 0;      // of those, a classic device's home request
    int parallel_requests = 0;  // "Write: ..." lines
    int total() const { return usb_transfers + serial_exchanges + parallel_requests; }
};
Exchanges count_exchanges(const Family& family, const std::vector<std::string>& messages);

// The promise for one exchange of each kind, in real milliseconds at the
// matrix's time scale.
double usb_transfer_bound_ms();
double serial_exchange_bound_ms(int32_t io_timeout_ms);
// The serial time-out a family's exchanges meet: ZEB_STEPPER_IO_TIMEOUT_MS,
// or a classic device's home time-out for its home request.
int32_t home_timeout_ms(const Family& family);
// The serial time-out the first exchange of the operation meets.
int32_t first_timeout_ms(const Family& family, const Op& op);

// A move that never ends: the driver's limit on its wait (seconds), and
// the bound of the whole move, from the step request to the last poll.
int32_t motion_limit_s(const Family& family);
double motion_wait_bound_ms(const Family& family);

// The operation's bound and the margin allowed on top of it.
double bound_ms(const Family& family, const Op& op, const Exchanges& made);
double margin_ms(double bound);
// More exchanges than this in one operation is a loop without a way out.
constexpr int most_exchanges = 400;

// The bounds as the report shows them: a markdown table, each row naming
// where its value is kept.
std::string bounds_markdown();

}  // namespace matrix
