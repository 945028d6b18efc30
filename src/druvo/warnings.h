// The warnings of a run, on standard error, each when the run meets its
// cause: a drive that an area line or the net area names but that has no
// mapping (once a letter), a net area whose directory cannot be entered, an
// FTSC area that cannot be entered, an area whose scan printed an error
// line, and a walk that met no area line or found no area. Standard output
// keeps its bytes.
#pragma once

#include <array>
#include <string_view>

#include "platform/dos_path.h"

namespace druvo {

struct run_warnings {
    platform::drive_map drives;
    std::array<bool, 26> drive_told{};
    bool area_met = false;       // an area line, or a record of another source
    bool area_looked_up = false;
    bool area_found = false;
};

run_warnings start_warnings(); // reads the drive mappings

// A path that starts with a drive letter and a colon whose drive has no
// mapping: the first time for that letter, its warning.
void check_drive(run_warnings& w, std::string_view path);

// The net area named on the command line, whose directory cannot be
// entered for the reason err.
void warn_unusable_net_area(std::string_view net_area, int err);

// An FTSC area whose directory cannot be entered for another reason than
// that there is none.
void warn_cannot_enter(std::string_view path, int err);

// An area whose scan printed one of its error lines, as its "Scanning" line
// shows it.
void warn_scan_failed(std::string_view shown);

// One area met by the walk; one looked up for its scanner, found or not.
void note_area_met(run_warnings& w);
void note_area(run_warnings& w, bool found);

// At the end of the walk: an area list that named no area, or areas looked
// up of which none was there; of a fidoconfig (which tells itself when it
// names no area), only the second.
void check_areas_found(const run_warnings& w, bool from_config);

} // namespace druvo
