// Each kind of source to its reader.
#include "druvo/area_source.h"

#include "druvo/lines.h"
#include "platform/console.h"

namespace druvo {

area_read open_area_source(area_source& source, report::run_context& run, area_voice)
{
    switch (source.kind) {
    case source_kind::area_list:
        if (!open_area_list(source.list, run.disk)) {
            platform::print_line(run.console, lines::ar1_area_list_read);
            return area_read::fatal;
        }
        return skip_first_line(source.list, run.console);
    }
    return area_read::fatal;
}

area_read next_area(area_source& source, report::run_context& run, area_record& out)
{
    switch (source.kind) {
    case source_kind::area_list: return next_listed_area(source.list, run.console, out);
    }
    return area_read::fatal;
}

void close_area_source(area_source& source)
{
    switch (source.kind) {
    case source_kind::area_list: platform::close_file(source.list.list.file); break;
    }
}

} // namespace druvo
