// The data file and the index of a Squish base, open for one append. Every
// write into a file of the base goes through here and first remembers the
// bytes it replaces, so that a failed append can put the base back as it
// was. Files that the append makes under hidden names (a dot name beside
// the base, which no lookup of a base file and no listing takes) are removed
// again unless they were renamed into place.
#pragma once

#include <cstdint>
#include <list>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "msgbase/undo.h"
#include "platform/console.h"
#include "platform/dir.h"
#include "platform/file.h"
#include "report/report.h"
#include "squish/records.h"

namespace squish {

using report::error_line;

enum class which_file { data, index };


constexpr std::uint64_t unknown_size = UINT64_MAX;

// A file under a hidden name in the base's directory.
struct hidden_file {
    std::string path;
    platform::file_handle file;
    bool placed = false; // renamed into place: no longer ours to remove
};

struct base_writer {
    platform::disk& disk;       // the run's: every name made or removed goes through it
    platform::console& console; // the run's, for the line of a repair
    platform::file_handle data{};
    platform::file_handle index{};
    std::string data_path{};
    std::string index_path{};
    std::string stem{}; // the base's last name as the net area writes it ("NET")
    std::string dir{};  // the directory of both files
    bool index_created = false;
    // The sizes as found; a file whose size was never taken is never cut.
    std::uint64_t data_size = unknown_size;
    std::uint64_t index_size = unknown_size;
    std::vector<msgbase::undo_step> undo{}; // overwritten, cut and cut_too_long steps; file: a which_file
    std::list<hidden_file> hidden{};  // a list: a pointer to one stays good
    platform::file_handle replaced{}; // a short data file that a new base replaces, kept locked
};

platform::file_handle& handle(base_writer& w, which_file f);

// An exact positioned read.
bool read_at(platform::file_handle& f, std::uint64_t offset, std::span<std::uint8_t> out);
bool read_frame_header(platform::file_handle& f, std::uint64_t offset, squish_frame_header& out);

// A seek and an exact write, the replaced bytes remembered first.
error_line write_at(base_writer& w, which_file f, std::uint64_t offset, std::span<const std::uint8_t> bytes,
                    error_line seek_failed, error_line write_failed);

error_line write_u32_at(base_writer& w, which_file f, std::uint64_t offset, std::uint32_t value,
                        error_line seek_failed, error_line write_failed);

// Cuts a file to length, the cut bytes remembered when there are few.
error_line truncate_to(base_writer& w, which_file f, std::uint64_t length, error_line failed);

error_line sync(base_writer& w, which_file f, error_line failed);

// The path of a hidden name beside the base: "." + stem + suffix.
std::string hidden_path(const base_writer& w, std::string_view suffix);

// Makes a hidden file for this append, after removing a crashed run's
// leftover of that name; it is removed again unless placed.
hidden_file* make_hidden(base_writer& w, std::string_view suffix);

// Renames a hidden file over target and syncs the directory. A failed
// rename changes nothing; after a failed directory sync the file stands in
// place, and failed_after tells so.
error_line place_hidden(base_writer& w, hidden_file& h, const std::string& target, error_line failed,
                        bool& failed_after);

// Removes what a crashed run may have left under the hidden names of the
// index, and with data, the hidden data file of a new base that no run holds.
void remove_leftovers(base_writer& w, bool data);

// Closes both files (the data file last: its close releases the lock);
// false names the failed step in failed.
bool finish(base_writer& w, error_line& failed);

// Puts back every remembered write, newest first, and stops at the first
// write that fails, so that no header is left naming bytes that are gone.
// Then removes the files that this append created.
void roll_back(base_writer& w);

// Keeps what was written so far: a later roll_back() comes back to the
// files as they stand now.
void keep_writes(base_writer& w);

} // namespace squish
