// Stores the summary in the JAM base of the net area, making the base when
// it has no header file (with an empty lastread file when it has none; an
// existing base's lastread file is never touched). The append is all or nothing: the text, the header
// with its subfields, the index entry (the commit: readers find messages
// through the index) and the header block, each synced before the next; a
// failure puts back every byte it changed. What an earlier run's append
// left unfinished is cut first: a partial index entry, and its own header
// that no entry names.
//
// Prints its own error line and returns outcome::fatal on a fatal error.
#pragma once

#include <string_view>

#include "report/report.h"

namespace jam {

report::outcome save_jam(report::run_context& run, report::summary_report& report, std::string_view net_area,
                         const report::summary_header& header);

} // namespace jam
