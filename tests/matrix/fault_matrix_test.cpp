// The fault matrix: every device family x every fault the simulator can put
// on its line x every operation that reaches the device.  In each cell the
// device is opened and set up healthy, the fault is put on it, and the
// operation runs; then:
// - the call returned within its bound (the time-outs of the exchanges it
//   made, read from the library's tables; matrix_bounds.h), plus a margin;
// - with an error, or with success and the data the healthy device holds:
//   never success with wrong data;
// - with the fault gone, the next call on the device works (after an
//   unplugged USB device, on the device plugged in again);
// - once the device is closed, nothing of it is left: the library's tracked
//   blocks back where they were, no device file open.
// ZEB_FAULT_MATRIX_REPORT=FILE writes the matrix as markdown
// (scripts/fault-matrix).
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <thread>

#include "libzeb/core/library.h"
#include "matrix/matrix_bounds.h"
#include "matrix/matrix_ops.h"
#include "matrix/matrix_report.h"
#include "matrix/matrix_table.h"
#include "platform/platform.h"
#include "sim/sim.h"
#include "support/library_session.h"

namespace {

using namespace matrix;

// Far beyond any cell's bound: a call still running then has no way out.
constexpr auto hopeless = std::chrono::seconds(240);

class FaultMatrix : public LibrarySession, public ::testing::WithParamInterface<Cell> {
protected:
    void SetUp() override
    {
        LibrarySession::SetUp();
        platform_ = zeb_os_platform;
        if (family().path == Path::parallel)
            zeb_os_platform = family().platform;
        reference(family());  // read once, from a simulation of its own
    }
    void TearDown() override
    {
        LibrarySession::TearDown();
        zeb_os_platform = platform_;
    }

    const Family& family() const { return *GetParam().family; }
    const Fault& fault() const { return *GetParam().fault; }
    const Op& op() const { return *GetParam().op; }

    void put_faults(const std::string& json)
    {
        if (json.empty())
            return;
        std::string error;
        ASSERT_TRUE(sim::add_faults(family().sim_name(), json, &error)) << error;
    }

    // The operation on a thread of its own, so that one that never returns
    // fails the program instead of hanging it.
    int run_watched(Context& ctx, double* real_ms)
    {
        std::mutex mutex;
        std::condition_variable finished;
        bool done = false;
        int error = 0;
        const auto start = std::chrono::steady_clock::now();
        std::thread worker([&] {
            const int result = run(ctx, op());
            std::lock_guard<std::mutex> lock(mutex);
            error = result;
            done = true;
            finished.notify_one();
        });
        {
            std::unique_lock<std::mutex> lock(mutex);
            if (!finished.wait_for(lock, hopeless, [&] { return done; })) {
                std::fprintf(stderr, "%s: the operation did not return within %lld s\n",
                             GetParam().name().c_str(), (long long)hopeless.count());
                std::fflush(stderr);
                std::_Exit(1);
            }
        }
        worker.join();
        *real_ms =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                .count();
        return error;
    }

private:
    int32_t platform_ = 0;
};

TEST_P(FaultMatrix, Cell)
{
    const Family& f = family();
    simulate(f.description());
    note_allocations();
    Context ctx(f);
    if (op().id != OpId::open) {
        ASSERT_EQ(open_device(ctx), 0) << "the healthy device does not open";
        prepare(ctx, fault(), op());
        if (HasFatalFailure())
            return;
    }
    put_faults(fault_json(f, fault(), op(), first_timeout_ms(f, op())));
    log.clear();

    Result result;
    result.error = run_watched(ctx, &result.ms);
    const std::vector<std::string> logged = log.messages();
    const Exchanges made = count_exchanges(f, log.messages("INFO"));
    result.bound = bound_ms(f, op(), made);
    const bool unplugged_usb = fault().id == FaultId::unplugged && f.path == Path::usb;

    // Within its bound, and no loop without a way out.
    EXPECT_LE(result.ms, result.bound + margin_ms(result.bound))
        << made.total() << " exchanges; returned " << result.error;
    EXPECT_LE(made.total(), most_exchanges) << "exchanges in one operation";
    // A move that never ends is given up within the driver's own limit.
    if (fault().id == FaultId::never_finishes && op().id == OpId::move) {
        EXPECT_EQ(result.error, ZEB_ERR_IO);
        EXPECT_TRUE(log.has("WARN", "A device timeout has occurred."));
        const double wait = motion_wait_bound_ms(f);
        EXPECT_LE(result.ms, wait + margin_ms(wait)) << motion_limit_s(f) << " s limit";
    }

    // Healthy again: a reply that comes late reaches the line first, an
    // exposure that would not end ends at last.
    if (fault().id == FaultId::never_finishes && f.camera())
        sim::advance_time(endless_exposure_seconds(f));
    sim::clear_faults(f.sim_name());
    if (fault().id == FaultId::too_late && f.path != Path::usb) {
        const double late_ms = late_reply_ms(f, op());
        if (result.ms < late_ms + 50)
            std::this_thread::sleep_for(
                std::chrono::milliseconds(int64_t(late_ms + 50 - result.ms)));
        if (f.path == Path::serial)
            sim::settle_serial_line(f.sim_name(), 1000);
    }

    // Never success with wrong data.
    if (result.error == 0 && !unplugged_usb) {
        const std::string problem = check(ctx, op());
        EXPECT_EQ(problem, "") << "the operation reported success";
    }

    // The next call on a healthy device works.
    if (unplugged_usb) {
        // Gone: the handle fails and closes cleanly; plugged in again, the
        // device opens anew.
        if (ctx.h >= 0) {
            EXPECT_EQ(ZEBClose(ctx.h), 0);
            ctx.h = -1;
        }
        simulate(f.description());
    }
    if (op().id == OpId::open || ctx.h < 0) {
        if (ctx.h >= 0) {
            EXPECT_EQ(ZEBClose(ctx.h), 0);
            ctx.h = -1;
        }
        Context next(f);
        if (op().id == OpId::open) {
            EXPECT_EQ(run(next, op()), 0) << "the next open";
            EXPECT_EQ(check(next, op()), "") << "the next open";
        } else {
            next.again = true;
            ASSERT_EQ(open_device(next), 0) << "the device plugged in again";
            prepare(next, *GetParam().fault, op());
            EXPECT_EQ(run(next, op()), 0) << "the next call";
            EXPECT_EQ(check(next, op()), "") << "the next call";
        }
        if (next.h >= 0) {
            EXPECT_EQ(ZEBClose(next.h), 0);
        }
    } else {
        static const Fault healthy = faults().front();
        Context next(f);
        next.h = ctx.h;
        next.again = true;
        prepare(next, healthy, op());
        EXPECT_EQ(run(next, op()), 0) << "the next call";
        EXPECT_EQ(check(next, op()), "") << "the next call";
        EXPECT_EQ(ZEBClose(ctx.h), 0);
    }

    // Nothing left of the device.
    expect_nothing_left();
    result.good = !HasFailure();
    if (!result.good) {
        std::printf("What the library logged while the operation ran:\n");
        for (const std::string& line : logged)
            std::printf("  %s\n", line.c_str());
    }
    record(GetParam(), result);
}

INSTANTIATE_TEST_SUITE_P(Matrix, FaultMatrix, ::testing::ValuesIn(cells()),
                         [](const ::testing::TestParamInfo<Cell>& info) {
                             return info.param.name();
                         });

}  // namespace

// The cells, then the report when asked for (also after a run of none,
// which reports the cells other runs recorded).
int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    const int status = RUN_ALL_TESTS();
    const char* path = std::getenv("ZEB_FAULT_MATRIX_REPORT");
    if (path && *path) {
        std::ofstream out(path);
        out << report_markdown();
    }
    return status;
}
