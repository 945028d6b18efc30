// Where the walk's areas come from: the lines of AREAS.BBS, or the area
// lines of a Husky fidoconfig (/c). Each kind of source is a reader of its
// own; the walk asks next_area() for one area record after another and sees
// nothing else of the file behind them.
#pragma once

#include <string>

#include "druvo/area_list.h"
#include "druvo/area_record.h"
#include "druvo/fidoconfig.h"
#include "report/status.h"

namespace druvo {

enum class source_kind { area_list, fidoconfig };

// What a reading of a source prints besides its areas: the run reads its
// source more than once (a first reading of a fidoconfig, a pass that binds
// the toss log's entries, the walk), and a source's warnings are told in one
// of them; a read-ahead says nothing at all.
enum class area_voice { warnings_and_errors, errors, silent };

struct area_source {
    source_kind kind = source_kind::area_list;
    std::string config_path; // the fidoconfig as the command line names it
    area_list_reader list;   // AREAS.BBS
    fidoconfig_reader config;
};

// Opens the source anew, of the kind it names, ready for its first area:
// area, or fatal when it cannot be read (its line printed).
area_read open_area_source(area_source& source, report::run_context& run, area_voice voice);

// The next area of the source, the end of its areas, or a failure whose line
// the source has printed.
area_read next_area(area_source& source, report::run_context& run, area_record& out);

void close_area_source(area_source& source);

} // namespace druvo
