// Finishes an append that an earlier run left unfinished after its base
// header was written: the header is the commit, so what it says is made true
// from the frame chain (the links behind the new last frame, the dropped
// frame's neighbours, the index). Everything is worked out from what is on
// disk before the first byte is written; a base that does not fit that
// picture is damaged and left alone.
#pragma once

#include "squish/base_writer.h"
#include "squish/records.h"

namespace squish {

enum class repair_outcome { repaired, damaged, failed };

// Called when check_base() found the index unfinished. The data file is
// open and locked, h is its header (layout checked), and the index is open.
// On failed, failed_line names the step.
repair_outcome repair_unfinished(base_writer& w, const squish_base_header& h, error_line& failed_line);

} // namespace squish
