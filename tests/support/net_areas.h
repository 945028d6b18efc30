// The boards of the writer tests: one Squish echo area with a message for
// John Smith, and the net area in each state that the writers meet (FTSC,
// Squish and JAM), with the checks that the fault and crash tests share.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "board.h"
#include "jam_board.h"
#include "e2e.h"
#include "expected.h"
#include "squish_check.h"

namespace support {

// The text of the summary that a run on these boards stores: the section of
// ECHO1 with its message 4. In the header, so that it is made before any
// test's own constants that are made from it.
inline const std::string summary_text =
    whole_summary(section_header("ECHO1\n") + report_line(4, "From 4", "Subject 4"));

// AREAS.BBS naming the echo area C:\MSG\ECHO1 alone: five messages, the
// fourth to John Smith and new (lastread 3).
void make_echo_area(const e2e::board_dir& b);
// The same area with one more message for John Smith: the next summary is
// another than the last, so that it is stored and not taken for the last.
void add_echo_mail(const e2e::board_dir& b);


enum class net_format { ftsc, squish, jam };

// A net area before the run: what it is (for the tests' messages), how
// the switch names it, the files it holds (relative to the board), and how
// to make it.
struct net_state {
    const char* name;
    std::string net_switch;
    std::vector<std::string> files;
    std::function<void(const e2e::board_dir&)> make_net;
    std::uint32_t max_msgs = 0; // of the Squish net base
    net_format format = net_format::squish;
};

// The echo area of make_echo_area and the net area in its state.
void make_board(const e2e::board_dir& b, const net_state& net);

// The directory of the net area, relative to the board: msg/net for the
// FTSC area, msg (the base's files and hidden names beside them) else.
std::string net_dir(const net_state& net);

// The FTSC net area C:\MSG\NET holding 1.msg and 2.msg.
net_state ftsc_net();
// The Squish net base C:\MSG\NET: none yet; its header alone (and an index
// of junk); a data file shorter than a header (and an index of junk);
// three messages; five at max_msgs 5; one at max_msgs 1; 5,500 at max_msgs
// 5,500, an index that the writer reads and writes in two pieces.
net_state squish_new_base();
net_state squish_header_only();
net_state squish_short_data_file();
net_state squish_append();
net_state squish_trim();
net_state squish_trim_at_one();
net_state squish_trim_of_many_pieces();

// The JAM net base C:\MSG\NET: none yet; none, over a text and an index
// file left of that name and a stopped run's hidden files; five messages
// (one deleted by its entry, one by its header, active_msgs stale, and a
// lastread file); the same with the hidden files that a creation stopped
// after its rename of the header file leaves.
net_state jam_new_base();
net_state jam_new_over_leftovers();
net_state jam_append();
net_state jam_append_stale_hidden();

// The Squish base's two files, and the JAM base's four.
extern const std::vector<std::string> net_files;
extern const std::vector<std::string> jam_net_files;

// The old JAM base of jam_append().
board::jam_base jam_old_messages();

// Files by name, or nullopt for a file that is not there.
using file_state = std::map<std::string, std::optional<std::string>>;
file_state snapshot(const e2e::board_dir& b, const std::vector<std::string>& files);

// An old message: its UID and everything of its frame but the links.
using message_key = std::pair<std::uint32_t, std::string>;
std::vector<message_key> messages_of(const squish_view& v);

// What a reader of the base finds wrong, as it stands after a failure:
// the header names a frame not wholly in the data file, or an old message
// is not found whole through the index (the first excepted when a trim may
// have dropped it). Empty when all is well, or when there is no data file.
std::vector<std::string> unreadable_squish(const std::string& sqd, const std::string& sqi,
                                           const std::vector<message_key>& old, bool may_drop_first);

} // namespace support
