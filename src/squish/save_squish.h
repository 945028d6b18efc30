// Appends the summary to the Squish base of the net area, trimming it to its
// message limit, or writes a new base. The append is all or nothing: the new
// frame is written first, past every frame; the base header then commits
// it; the links and the index follow, each synced before the next, so that
// a crash or a power loss leaves the base whole or repairable. A failure
// puts back every byte it had changed. Work that an earlier run left
// unfinished after its commit is finished before the next append.
//
// Prints its own error line and returns outcome::fatal on a fatal error.
#pragma once

#include <string_view>

#include "report/report.h"

namespace squish {

report::outcome save_squish(report::run_context& run, report::summary_report& report, std::string_view net_area,
                            const report::summary_header& header);

} // namespace squish
