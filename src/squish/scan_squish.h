// Examines one Squish base (its .sql, .sqi and .sqd files) for messages new
// to the user and addressed to the user.
#pragma once

#include <string_view>

#include "report/report.h"

namespace squish {

report::scan_result scan_squish(report::summary_report& report, std::string_view area_path,
                                std::string_view area_tag, const report::user_name& user,
                                bool summary_enabled);

} // namespace squish
