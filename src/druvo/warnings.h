// The warnings of a run, on standard error: a drive that an area line or the
// net area names but that has no mapping (once a letter), and a walk that
// looked for areas and found none. Standard output keeps its bytes.
#pragma once

#include <array>
#include <string_view>

#include "platform/dos_path.h"

namespace druvo {

struct run_warnings {
    platform::drive_map drives;
    std::array<bool, 26> drive_told{};
    bool area_looked_up = false;
    bool area_found = false;
};

run_warnings start_warnings(); // reads the drive mappings

// A path that starts with a drive letter and a colon whose drive has no
// mapping: the first time for that letter, its warning.
void check_drive(run_warnings& w, std::string_view path);

// One area looked up for its scanner, found or not.
void note_area(run_warnings& w, bool found);

// At the end of the walk: areas were looked up, and none was there.
void check_areas_found(const run_warnings& w);

} // namespace druvo
