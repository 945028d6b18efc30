// Stores the summary in the FTSC net area, the current directory, as its next
// numbered message. Prints its own error line and returns outcome::fatal on a fatal error.
#pragma once

#include <string_view>

#include "report/report.h"

namespace ftsc {

report::outcome save_ftsc(report::run_context& run, report::summary_report& report, std::string_view net_area,
                          const report::summary_header& header);

} // namespace ftsc
