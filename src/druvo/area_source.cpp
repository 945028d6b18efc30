// Each kind of source to its reader.
#include "druvo/area_source.h"

#include "druvo/lines.h"
#include "platform/console.h"

namespace druvo {

namespace {

// Silent leaves the switch for the last return, so a value outside the enum is silent too.
fidoconfig_voice config_voice(area_voice v)
{
    switch (v) {
    case area_voice::warnings_and_errors: return fidoconfig_voice::warnings_and_errors;
    case area_voice::errors: return fidoconfig_voice::errors;
    case area_voice::silent: break;
    }
    return fidoconfig_voice::silent;
}

area_read open_listed_areas(area_source& source, report::run_context& run, area_voice voice)
{
    // Set before the first read, because skip_first_line() and each later next_listed_area() look
    // at it to decide whether a failure prints its line.
    source.list.quiet = voice == area_voice::silent;
    if (!open_area_list(source.list, run.disk)) {
        if (voice != area_voice::silent)
            platform::print_line(run.console, lines::ar1_area_list_read);
        return area_read::fatal;
    }
    // The first line is consumed here, so next_area() starts at the second. A list that ends
    // already still opens as area, and next_area() then reports the end.
    return skip_first_line(source.list, run.console);
}

} // namespace

area_read open_area_source(area_source& source, report::run_context& run, area_voice voice)
{
    switch (source.kind) {
    case source_kind::area_list: return open_listed_areas(source, run, voice);
    case source_kind::fidoconfig: return open_fidoconfig(source.config, run, source.config_path, config_voice(voice));
    }
    // Reached only by a kind outside the enum; it fails without a printed line.
    return area_read::fatal;
}

area_read next_area(area_source& source, report::run_context& run, area_record& out)
{
    switch (source.kind) {
    case source_kind::area_list: return next_listed_area(source.list, run.console, out);
    case source_kind::fidoconfig: return next_fidoconfig_area(source.config, run, out);
    }
    return area_read::fatal;
}

void close_area_source(area_source& source)
{
    switch (source.kind) {
    case source_kind::area_list: platform::close_file(source.list.list.file); break;
    // A fresh reader replaces the old one, so no state of this reading reaches the next.
    case source_kind::fidoconfig: source.config = fidoconfig_reader{}; break;
    }
}

} // namespace druvo
