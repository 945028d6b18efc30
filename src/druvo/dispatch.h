// Each area to the scanner of its format, found on disk first.
#pragma once

#include "druvo/area_record.h"
#include "report/report.h"

namespace druvo {

// Finds the area and runs its scanner; the area's directory may be the
// current directory afterwards (moved tells whether a change was tried, found
// whether the area was there).
report::outcome dispatch_area(const area_record& area, report::scan_context& ctx, bool& moved, bool& found);

} // namespace druvo
