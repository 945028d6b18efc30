// The texts of the warnings, and when each is given.
#include "druvo/warnings.h"

#include <string>

#include "druvo/lines.h"
#include "platform/ascii_case.h"
#include "platform/console.h"

namespace druvo {

run_warnings start_warnings()
{
    run_warnings w;
    w.drives = platform::read_drive_map();
    return w;
}

void check_drive(run_warnings& w, std::string_view path)
{
    if (path.size() < 2 || path[1] != ':')
        return;
    const char letter = platform::upper_ascii(path[0]);
    if (letter < 'A' || letter > 'Z')
        return;
    // The range test above keeps this index inside the 26 entries: "c:\net" is folded to 'C' and
    // gives 2.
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

void note_area(run_warnings& w, bool found)
{
    w.area_looked_up = true;
    // Once true, the flag stays true, so one found area outweighs all the lookups that fail before
    // or after it.
    w.area_found = w.area_found || found;
}

void check_areas_found(const run_warnings& w)
{
    // A run that looked up no area stays silent; the warning needs at least one lookup and no
    // success.
    if (w.area_looked_up && !w.area_found)
        platform::print_warning(lines::no_area_found);
}

} // namespace druvo
