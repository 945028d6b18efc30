// Appends the summary to the Squish base of the net area, or writes a new
// base. Prints its own error line and returns false on a fatal error.
#pragma once

#include <ctime>
#include <string_view>

#include "report/report.h"

namespace squish {

bool save_squish(report::summary_report& report, std::string_view net_area,
                 const report::user_name& user, std::string_view date_string,
                 const std::tm& start_time);

} // namespace squish
