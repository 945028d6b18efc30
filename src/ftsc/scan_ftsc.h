// Looks through the FTSC area in the current directory for new messages to
// the user: new means numbered above the area's lastread number.
#pragma once

#include <string_view>

#include "report/report.h"

namespace ftsc {

report::outcome scan_ftsc(report::scan_context& ctx, std::string_view area_tag);

} // namespace ftsc
