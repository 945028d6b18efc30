// Examines one Squish base (its .sql, .sqi and .sqd files) for messages new
// to the user and addressed to the user.
#pragma once

#include <string_view>

#include "report/report.h"

namespace squish {

// shown: the base as its "Scanning" line shows it.
report::outcome scan_squish(report::scan_context& ctx, std::string_view area_path, std::string_view area_tag,
                            std::string_view shown);

} // namespace squish
