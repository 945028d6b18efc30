// Examines one JAM base (its .jlr, .jhr and .jdx files) for messages new to
// the user and addressed to the user.
#pragma once

#include <string_view>

#include "report/report.h"

namespace jam {

report::scan_result scan_jam(report::summary_report& report, std::string_view area_path,
                             std::string_view area_tag, const report::user_name& user,
                             bool summary_enabled);

} // namespace jam
