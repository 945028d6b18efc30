// Finding each area for its scanner.
#include "druvo/dispatch.h"

#include <cerrno>
#include <string>

#include "druvo/warnings.h"
#include "ftsc/scan_ftsc.h"
#include "jam/scan_jam.h"
#include "platform/ascii_case.h"
#include "platform/dir.h"
#include "squish/scan_squish.h"

namespace druvo {

namespace {

// A base is there when the first of its files is an ordinary file; one
// whose lookup fails is told.
bool base_present(platform::disk& disk, const area_record& area)
{
    const std::string first = area.path + std::string(msgbase::facts(area.format).extensions[0]);
    const platform::file_lookup l = platform::find_file(disk, first);
    if (l.status == platform::found::error)
        report::warn_unreadable(l.path, l.err);
    return l.status == platform::found::yes;
}

// How the "Scanning" line of a base shows its path.
std::string shown_base(const area_record& area)
{
    return area.shown_as_written ? area.path : platform::upper_cased(area.path);
}

// The warning after a scan that printed one of its error lines.
report::outcome told(report::outcome o, std::string_view shown)
{
    if (o != report::outcome::ok)
        warn_scan_failed(shown);
    return o;
}

// An FTSC area: its directory entered, then scanned there. A directory
// that cannot be entered, though it is there, is told.
report::outcome scan_ftsc_area(const area_record& area, report::scan_context& ctx, bool& found)
{
    const platform::dir_entry entered = platform::enter_dir(ctx.run.disk, area.path);
    if (entered.err != 0) {
        if (entered.err != ENOENT && entered.err != ENOTDIR)
            warn_cannot_enter(entered.path, entered.err);
        return report::outcome::ok;
    }
    found = true;
    return told(ftsc::scan_ftsc(ctx, area.tag), ctx.run.disk.cwd);
}

} // namespace

report::outcome dispatch_area(const area_record& area, report::scan_context& ctx, bool& moved, bool& found)
{
    platform::disk& disk = ctx.run.disk;
    found = false;
    switch (area.format) {
    case msgbase::format::ftsc:
        moved = true;
        return scan_ftsc_area(area, ctx, found);
    case msgbase::format::squish: {
        if (!(found = base_present(disk, area)))
            return report::outcome::ok;
        const std::string shown = shown_base(area);
        return told(squish::scan_squish(ctx, area.path, area.tag, shown), shown);
    }
    case msgbase::format::jam: {
        if (!(found = base_present(disk, area)))
            return report::outcome::ok;
        const std::string shown = shown_base(area);
        return told(jam::scan_jam(ctx, area.path, area.tag, shown), shown);
    }
    }
    return report::outcome::ok;
}

} // namespace druvo
