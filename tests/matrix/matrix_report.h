// The matrix as markdown: what each cell's operation returned, how long it
// took against its bound, and the bounds themselves.  The program writes it
// when ZEB_FAULT_MATRIX_REPORT names a file (scripts/fault-matrix puts it in
// docs/reliability.md).  Runs of parts of the matrix (a family each, side
// by side) add their cells to the file ZEB_FAULT_MATRIX_RESULTS names, a line
// a cell, and the report takes the cells found there too.
#pragma once

#include <string>

#include "matrix/matrix_table.h"

namespace matrix {

struct Result {
    int error = 0;      // what the operation returned
    double ms = 0;      // real milliseconds it took
    double bound = 0;   // its bound, milliseconds
    bool good = false;  // every check of the cell held
};

void record(const Cell& cell, const Result& result);
std::string report_markdown();

}  // namespace matrix
