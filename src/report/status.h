// What every step of a run hands back, and what the run hands down: the
// outcome of a scanner or a writer, the error line of a step, and the run's
// own console and view of the disk.
#pragma once

#include <string_view>

#include "platform/console.h"
#include "platform/dir.h"

namespace report {

// What a scanner or a writer tells the driver: it went through; the area
// was given up, its line printed, and the walk goes on; or the run ends
// (its line printed). A scanner's matches are counted in its scan_context.
enum class outcome { ok, area_abandoned, fatal };

// A step's error line, named in the table of the module that owns it; empty
// when the step worked.
using error_line = std::string_view;

// What the run owns and hands down to every scanner and writer: standard
// output, and what it has learned of the disk.
struct run_context {
    platform::console& console;
    platform::disk& disk;
};

} // namespace report
