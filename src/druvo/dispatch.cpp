// Finding each area for its scanner.
#include "druvo/dispatch.h"

#include <string>

#include "ftsc/scan_ftsc.h"
#include "jam/scan_jam.h"
#include "platform/ascii_case.h"
#include "platform/dir.h"
#include "squish/scan_squish.h"

namespace druvo {

namespace {

// A base is there when the first of its files is an ordinary file.
bool base_present(platform::disk& disk, const area_record& area)
{
    const std::string first = area.path + std::string(msgbase::facts(area.format).extensions[0]);
    return platform::find_file(disk, first).status == platform::found::yes;
}

// How the "Scanning" line of a base shows its path.
std::string shown_base(const area_record& area)
{
    return area.shown_as_written ? area.path : platform::upper_cased(area.path);
}

} // namespace

report::outcome dispatch_area(const area_record& area, report::scan_context& ctx, bool& moved, bool& found)
{
    platform::disk& disk = ctx.run.disk;
    found = false;
    switch (area.format) {
    case msgbase::format::ftsc:
        moved = true;
        if (!platform::change_dir(disk, area.path))
            return report::outcome::ok;
        found = true;
        return ftsc::scan_ftsc(ctx, area.tag);
    case msgbase::format::squish:
        if (!(found = base_present(disk, area)))
            return report::outcome::ok;
        return squish::scan_squish(ctx, area.path, area.tag, shown_base(area));
    case msgbase::format::jam:
        if (!(found = base_present(disk, area)))
            return report::outcome::ok;
        return jam::scan_jam(ctx, area.path, area.tag, shown_base(area));
    }
    return report::outcome::ok;
}

} // namespace druvo
