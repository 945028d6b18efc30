// Each kind of source to its reader.
#include "druvo/area_source.h"

namespace druvo {

area_read next_area(area_source& source, report::run_context& run, area_record& out)
{
    switch (source.kind) {
    case source_kind::area_list: return next_listed_area(source.list, run.console, out);
    }
    return area_read::fatal;
}

} // namespace druvo
