#include "tools/zeb/interrupt.h"

#include <csignal>

namespace cli {
namespace {

volatile std::sig_atomic_t caught = 0;
volatile std::sig_atomic_t always = 0;   // catch_interrupts()
volatile std::sig_atomic_t waiting = 0;  // catch_interrupts_while(true)

extern "C" void on_interrupt(int signal)
{
    if (always || waiting) {
        caught = 1;
        return;
    }
    // Nothing waits for it: the process ends as it would without us.
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

void install()
{
    std::signal(SIGINT, on_interrupt);
    std::signal(SIGTERM, on_interrupt);
}

}  // namespace

void catch_interrupts()
{
    always = 1;
    install();
}

void catch_interrupts_while(bool now_waiting)
{
    waiting = now_waiting ? 1 : 0;
    if (now_waiting)
        install();
}

bool interrupted() { return caught != 0; }

}  // namespace cli
