/*
 * Keeps each cell's result in one map that all tests share, guarded by one mutex, and turns that
 * map into the markdown report. record stores a result under the cell's name. When
 * ZEB_FAULT_MATRIX_RESULTS names a file, record also appends the result there as one line.
 * report_markdown first reads that file back, so cells recorded by other runs appear beside this
 * run's own. The report walks the same families, operations and faults as the table, so its rows
 * and columns follow the order of those lists.
 */
#include "matrix/matrix_report.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>

#include "matrix/matrix_bounds.h"

namespace matrix {

namespace {

std::mutex g_mutex;
// The map is a function-local static, so it exists before the first record, whatever order static
// set-up runs in; every access holds g_mutex.
std::map<std::string, Result>& results()
{
    static std::map<std::string, Result> map;
    return map;
}

std::string seconds(double ms)
{
    char text[32];
    // Under ten seconds the text has two decimals, otherwise one: 1234 ms gives "1.23", and 12345
    // ms gives "12.3".
    std::snprintf(text, sizeof text, ms < 10000 ? "%.2f" : "%.1f", ms / 1000);
    return text;
}

std::string cell_text(const Result& r)
{
    std::string text = r.error == 0 ? "ok" : std::to_string(r.error);
    text += ", " + seconds(r.ms) + " s";
    // A bound of 0, as on parallel-port cells, is left out of the text.
    if (r.bound > 0)
        text += " (bound " + seconds(r.bound) + " s)";
    if (!r.good)
        text += " **FAILED**";
    return text;
}

}  // namespace

void record(const Cell& cell, const Result& result)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    // A cell recorded twice in this process keeps its last result.
    results()[cell.name()] = result;
    const char* path = std::getenv("ZEB_FAULT_MATRIX_RESULTS");
    if (!path || !*path)
        return;
    // One write a line, appended: runs side by side keep their lines whole.
    char line[256];
    const int n = std::snprintf(line, sizeof line, "%s %d %.3f %.3f %d\n", cell.name().c_str(),
                                result.error, result.ms, result.bound, result.good ? 1 : 0);
    // If the file cannot be opened, the line is dropped without a report, while the in-memory
    // result stays.
    if (FILE* f = std::fopen(path, "a")) {
        std::fwrite(line, 1, size_t(n), f);
        std::fclose(f);
    }
}

namespace {

// The cells other runs recorded.
void read_recorded()
{
    const char* path = std::getenv("ZEB_FAULT_MATRIX_RESULTS");
    if (!path || !*path)
        return;
    std::ifstream in(path);
    std::string name;
    Result r;
    int good = 0;
    // Cell names are ids joined by underscores and contain no spaces, so the whitespace-split
    // fields read back; reading stops at the first line that does not parse.
    while (in >> name >> r.error >> r.ms >> r.bound >> good) {
        r.good = good != 0;
        // emplace leaves an existing entry alone, so this run's own result wins over a file line
        // with the same name, and among repeated lines the first one is kept.
        results().emplace(name, r);
    }
}

}  // namespace

std::string report_markdown()
{
    std::lock_guard<std::mutex> lock(g_mutex);
    read_recorded();
    std::ostringstream md;
    md << "Each cell: what the operation returned (ok, or the error number), the real "
          "seconds it took, and its bound: the bounds of the exchanges it made (below; the "
          "parallel-port link waits on no clock, so its cells have none). A cell holds when "
          "its time is within the bound and the margin. \"—\" marks a fault that cannot "
          "reach the operation on that line, with the reason in the first row it appears "
          "in.\n\n";
    md << bounds_markdown() << "\n";
    int cells = 0, failed = 0;
    for (const Family& family : families()) {
        md << "**" << family.title << "**\n\n| fault |";
        std::vector<const Op*> ops;
        for (const Op& op : operations())
            if (serves(family, op)) {
                ops.push_back(&op);
                md << " " << op.title << " |";
            }
        md << "\n|---|";
        for (size_t i = 0; i < ops.size(); ++i)
            md << "---|";
        md << "\n";
        // This map is rebuilt for each family's table, so each reason is spelt out at its first
        // cell in that table, and later cells show only the dash.
        std::map<std::string, bool> reason_told;
        for (const Fault& fault : faults()) {
            md << "| " << fault.title << " |";
            for (const Op* op : ops) {
                const std::string why = why_not(family, fault, *op);
                if (!why.empty()) {
                    md << " —" << (reason_told[why] ? "" : " (" + why + ")") << " |";
                    reason_told[why] = true;
                    continue;
                }
                const auto it = results().find(Cell{&family, &fault, op}.name());
                // Cells that no run recorded show "not run" and are left out of the totals.
                if (it == results().end()) {
                    md << " not run |";
                    continue;
                }
                ++cells;
                failed += !it->second.good;
                md << " " << cell_text(it->second) << " |";
            }
            md << "\n";
        }
        md << "\n";
    }
    md << cells << " cells ran, " << failed << " failed.\n";
    return md.str();
}

}  // namespace matrix
