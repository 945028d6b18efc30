// Where the walk's areas come from. Each kind of source is a reader of its
// own; the walk asks next_area() for one area record after another and sees
// nothing else of the file behind them. Today the one source is AREAS.BBS.
#pragma once

#include "druvo/area_list.h"
#include "druvo/area_record.h"
#include "report/status.h"

namespace druvo {

enum class source_kind { area_list };

struct area_source {
    source_kind kind = source_kind::area_list;
    area_list_reader list; // AREAS.BBS
};

// The next area of the source, the end of its areas, or a failure whose line
// the source has printed.
area_read next_area(area_source& source, report::run_context& run, area_record& out);

} // namespace druvo
