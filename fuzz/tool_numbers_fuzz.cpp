// The tools' parsers of what a user types: real and whole numbers, lists of
// whole numbers, domains (a name or a number), the option reader's whole
// numbers and areas.  Beyond what the sanitizers see, each must keep its
// promise: a real number that is accepted is finite, a whole number reads
// back from its own decimal text, a list holds exactly the numbers asked
// for, a domain fits 16 bits, an option's whole number is the one the text
// holds, an area has its corners in order.
#include <cmath>
#include <string>

#include "fuzz/support/conversation.h"
#include "tools/zeb/cli.h"
#include "tools/zeb/numbers.h"
#include "tools/zeb/option_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    // The first byte says how many numbers a list must hold (1 to 4).
    const size_t count = data[0] % 4 + 1;
    const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);

    double real = 0;
    if (cli::parse_real(text, &real) && !std::isfinite(real))
        fuzz::fail("parse_real accepted \"%s\" as %g", text.c_str(), real);

    long long whole = 0;
    if (cli::parse_whole(text, &whole)) {
        long long again = 0;
        if (!cli::parse_whole(std::to_string(whole), &again) || again != whole)
            fuzz::fail("parse_whole read \"%s\" as %lld, which does not read back", text.c_str(),
                       whole);
    }

    long long list[4] = {};
    if (cli::parse_whole_list(text, count, list)) {
        std::string joined;
        for (size_t i = 0; i < count; ++i)
            joined += (i ? "," : "") + std::to_string(list[i]);
        long long again[4] = {};
        if (!cli::parse_whole_list(joined, count, again) || !std::equal(list, list + count, again))
            fuzz::fail("parse_whole_list read \"%s\" as \"%s\", which does not read back",
                       text.c_str(), joined.c_str());
    }

    zeb_domain domain = 0;
    if (cli::parse_domain(text, &domain) && domain > 0xFFFF)
        fuzz::fail("parse_domain read \"%s\" as 0x%x", text.c_str(), unsigned(domain));

    int32_t steps = 0;
    if (cli::whole_value(&steps, INT32_MIN, INT32_MAX, "steps")(text).empty() &&
        (!cli::parse_whole(text, &whole) || whole != steps))
        fuzz::fail("whole_value read \"%s\" as %d", text.c_str(), int(steps));

    int32_t area[4] = {};
    if (cli::area_value(area)(text).empty() &&
        !(area[0] >= 0 && area[0] < area[2] && area[1] >= 0 && area[1] < area[3]))
        fuzz::fail("area_value read \"%s\" as %d,%d,%d,%d", text.c_str(), int(area[0]),
                   int(area[1]), int(area[2]), int(area[3]));
    return 0;
}
