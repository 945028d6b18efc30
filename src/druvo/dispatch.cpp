// Finding each area for its scanner.
#include "druvo/dispatch.h"

#include "ftsc/scan_ftsc.h"
#include "jam/scan_jam.h"
#include "platform/dir.h"
#include "squish/scan_squish.h"

namespace druvo {

// An area missing from disk gives ok with found false, so the walk goes on to the next line. moved
// is set here but never cleared, so the caller must pass it in as false.
report::outcome dispatch_area(const area_line& area, report::scan_context& ctx, bool& moved, bool& found)
{
    platform::disk& disk = ctx.run.disk;
    found = false;
    if (area.jam) {
        if (platform::find_file(disk, area.path + ".jhr").status != platform::found::yes)
            return report::outcome::ok;
        found = true;
        return jam::scan_jam(ctx, area.path, area.tag);
    }
    if (!area.squish) {
        // Set before the attempt, so visit_area goes back to the start directory even when the
        // change fails.
        moved = true;
        if (!platform::change_dir(disk, area.path))
            return report::outcome::ok;
        found = true;
        return ftsc::scan_ftsc(ctx, area.tag);
    }
    if (platform::find_file(disk, area.squish_data_name).status != platform::found::yes)
        return report::outcome::ok;
    found = true;
    return squish::scan_squish(ctx, area.path, area.tag);
}

} // namespace druvo
