// The texts of the warnings, and when each is given.
#include "druvo/warnings.h"

#include <cstring>
#include <string>

#include "druvo/lines.h"
#include "platform/ascii_case.h"
#include "platform/console.h"

namespace druvo {

// The drive map is read once, here, so check_drive judges each path by the mappings at this
// moment. The three area flags start false, are raised during the walk and are read by
// check_areas_found after it.
run_warnings start_warnings()
{
    run_warnings w;
    w.drives = platform::read_drive_map();
    return w;
}

void check_drive(run_warnings& w, std::string_view path)
{
    // The length test comes first so that path[1] is never read from a shorter path.
    if (path.size() < 2 || path[1] != ':')
        return;
    const char letter = platform::upper_ascii(path[0]);
    if (letter < 'A' || letter > 'Z')
        return;
    // The range check above keeps the index within 0 to 25: 'C' or 'c' gives 2.
    const auto drive = static_cast<std::size_t>(letter - 'A');
    if (!w.drives.dirs[drive].empty() || w.drive_told[drive])
        return;
    w.drive_told[drive] = true;
    std::string text(lines::no_mapping_before);
    text += letter;
    text += lines::no_mapping_middle;
    text += letter;
    text += lines::no_mapping_after;
    platform::print_warning(text);
}

void warn_unusable_net_area(std::string_view net_area, int err)
{
    platform::print_warning(std::string(lines::net_area_before).append(net_area).append(lines::net_area_after).append(
        std::strerror(err)));
}

void warn_cannot_enter(std::string_view path, int err)
{
    platform::print_warning(std::string(lines::cannot_enter).append(path).append(": ").append(std::strerror(err)));
}

void warn_scan_failed(std::string_view shown)
{
    platform::print_warning(std::string(lines::scan_failed_before).append(shown).append(lines::scan_failed_after));
}

void note_area_met(run_warnings& w)
{
    w.area_met = true;
}

void note_area(run_warnings& w, bool found)
{
    w.area_looked_up = true;
    // One success is kept for good: found, then not found, stays true.
    w.area_found = w.area_found || found;
}

void check_areas_found(const run_warnings& w, bool from_config)
{
    // A fidoconfig that looked up no area falls through both branches and prints nothing here.
    if (!w.area_met && !from_config)
        platform::print_warning(lines::no_area_named);
    else if (w.area_looked_up && !w.area_found)
        platform::print_warning(from_config ? lines::no_config_area_found : lines::no_area_found);
}

} // namespace druvo
