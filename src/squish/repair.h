// Finishes what an interrupted append of this writer left behind. The base
// header is the commit: once it is on disk it says what the base holds, and
// the links and the index are made to agree with it. Each rule matches one
// state that an append killed, or cut off by a power loss, can leave (the
// append writes the frame, then the header, then the links, then the index,
// with an fsync after each), and reads only what it relies on:
//
//   no index file, msg_count at most 1   the index is made (empty)
//   more than msg_count whole entries,   the index is cut to msg_count
//   or a partial entry                   entries (or to the whole ones)
//   msg_count - 1 whole entries, the     the last entry is made from
//   last of them the frame before        last_frame (UID next_uid - 1, the
//   last_frame                           hash of its to_name); the frame
//                                        before it gets next_frame =
//                                        last_frame when it lacks it
//   msg_count entries, the last one      the last entry was torn: made
//   last_frame with its low bytes lost   again as above
//   to a torn sector, the one before it
//   the frame before last_frame
//   msg_count entries, the last the      a trim whose index was never
//   frame before last_frame, a trim      replaced: the index without the
//   due, the dropped frame unlinked as   dropped entry, and the entry made
//   the trim left it                     as above, is written under a
//                                        hidden name and renamed into
//                                        place; the links that the trim
//                                        sets are set
//
// A link is never trusted to be whole: each one the rule relies on is
// written again unless it holds the value wanted. Any other state is left as
// it was found; an index more than one entry short, or one entry short in
// another way, is refused, since the append's own entry would land past its
// end.
#pragma once

#include <vector>

#include "squish/base_check.h"
#include "squish/base_writer.h"
#include "squish/index_pass.h"
#include "squish/records.h"

namespace squish {

struct link_write {
    std::uint32_t frame;
    std::size_t field; // next_frame_at or prev_frame_at
    std::uint32_t value;
};

struct repair_plan {
    bool needed = false;
    std::uint64_t cut_to = no_position; // the index's length in bytes after a cut
    repaired_index view;                    // the index as repaired
    bool entry_in_place = false;        // view.last written at entry msg_count - 1
    bool copy = false;                  // the view written whole and renamed into place
    std::vector<link_write> links;
};

// Works out the repair from the header h, the frame last that last_frame
// names (read and checked), and the index (open, its size known). Nothing
// is written; an empty line with plan.needed false: nothing to repair.
error_line plan_repair(base_writer& w, const squish_base_header& h, const frame_at& last, repair_plan& plan);

// The repair's writes: the links, synced; then the index, synced (the
// copy, already written and synced, renamed into place). placed tells that
// the copy stands in place although the directory sync after it failed.
error_line apply_repair(base_writer& w, repair_plan& plan, msgbase::staged_file* copy, bool& placed);

} // namespace squish
