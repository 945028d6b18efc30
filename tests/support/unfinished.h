// The states that an append cut short leaves, built from the files of a base
// before and after one whole append: the base header (the commit) and the
// new frame as after it, each link that the append set as before it, as
// after it, or torn between the two, and the index in any of the forms that
// a crash leaves.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "board.h"
#include "net_areas.h"

namespace support {

struct append_states {
    board::squish_files before;
    std::string sqd_after;
    std::string sqi_after;
};

enum class links_as { before, after, torn }; // torn: the first byte new, the other three old

enum class index_as {
    before,    // as before the append (a trim's index never replaced)
    after,     // whole
    one_short, // the last entry of after missing
    partial,   // the last entry of after cut after 7 bytes
    torn,      // the last entry of after with its first 8 bytes zero
    extra,     // after and one more entry
};

// The data file with after's header and frame, and its links set so.
std::string unfinished_data(const append_states& s, links_as links);
std::string unfinished_index(const append_states& s, index_as index);

// The fixed clock of runs whose summaries are compared byte for byte.
constexpr const char* fixed_clock = "DRUVO_FAULT_NOW=1766400000";

// The net base C:\MSG\NET of 42 old messages laid out so that the writes
// of an append cross 512-byte sectors: the old last frame's next_frame and
// the new index entry (at byte 504); with trim, a limit of 42 and the
// second frame's prev_frame across a sector instead.
net_state squish_across_sectors(bool trim);

// The net base C:\MSG\NET of n old messages (with that limit, skip_msg
// spared) after one whole run on the echo area of net_areas.h, with the
// links and the index as a crash left them.
net_state squish_unfinished(const char* name, int n, std::uint32_t max_msgs, std::uint32_t skip_msg, links_as links,
                            index_as index);

// The JAM net base C:\MSG\NET of five old messages laid out so that the
// new text and the new header of an append each cross a 512-byte sector,
// 60 bytes before its end.
net_state jam_across_sectors();

// The JAM net base of jam_append() after one whole run on the echo area of
// net_areas.h, as a run stopped part way left it: the new text written;
// header_bytes of the new header (all of it: std::string::npos); entry_bytes
// of the new index entry (8: committed, the header block still the old).
net_state jam_unfinished(const char* name, std::size_t header_bytes, std::size_t entry_bytes);

} // namespace support
