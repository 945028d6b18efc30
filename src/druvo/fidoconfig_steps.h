// The steps that the fidoconfig reader's files share: the directives and
// the lines read in fidoconfig.cpp, the area lines in fidoconfig_areas.cpp.
#pragma once

#include <cstdint>
#include <string_view>

#include "druvo/area_record.h"
#include "druvo/fidoconfig.h"
#include "report/report.h"

namespace druvo::fc {

// What one line of the config gave: nothing for the walk, an area, or the
// end of the read (its line printed).
enum class step { next, area, fatal };

// The FC3 line for the line being read.
step error_here(fidoconfig_reader& r, report::run_context& run);

// Counts bytes that the reader keeps for later lines; false when they would
// pass what the bytes read so far allow.
bool keep(fidoconfig_reader& r, std::uint64_t bytes);

// text with its variables replaced and its commands in backquotes left out
// (their warning given); false when it would grow past what is allowed. out
// views text itself or r.expanded.
bool expand(fidoconfig_reader& r, std::string_view text, std::string_view& out);

// A line that is no directive, in a branch that is read: an area, a line
// that sets defaults, groups or the ImportLog, or one passed over.
step take_config_line(fidoconfig_reader& r, report::run_context& run, std::string_view text, area_record& out);

} // namespace druvo::fc
