// The data file and the index of a Squish base, open for one append: the
// base's files and the log that undoes the append (msgbase::file_set), and
// what Squish keeps beside them: the base's last name and directory, for the
// hidden names that the append stages its copies under, the console for the
// line of a repair, and the short data file that a new base replaces.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "msgbase/file_set.h"
#include "platform/console.h"
#include "platform/dir.h"
#include "platform/file.h"
#include "report/status.h"
#include "squish/file_names.h"
#include "squish/records.h"

namespace squish {

using msgbase::unknown_size;
using report::error_line;

struct base_writer {
    msgbase::file_set files;    // by base_file: the data file and the index
    platform::console& console; // the run's, for the line of a repair
    std::string stem{}; // the base's last name as the net area writes it ("NET")
    std::string dir{};  // the directory of both files
    platform::file_handle replaced{}; // a short data file that a new base replaces, kept locked
};

inline msgbase::set_file& data(base_writer& w)
{
    return msgbase::file_of(w.files, base_file::data);
}
inline msgbase::set_file& index(base_writer& w)
{
    return msgbase::file_of(w.files, base_file::index);
}
inline const msgbase::set_file& data(const base_writer& w)
{
    return w.files.files[static_cast<std::size_t>(base_file::data)];
}

bool read_frame_header(msgbase::set_file& f, std::uint64_t offset, squish_frame_header& out);

// An exact write, the replaced bytes remembered first; a read or seek that
// fails on the way is seek_failed.
error_line write_at(base_writer& w, base_file f, std::uint64_t offset, std::span<const std::uint8_t> bytes,
                    error_line seek_failed, error_line write_failed);
error_line write_u32_at(base_writer& w, base_file f, std::uint64_t offset, std::uint32_t value,
                        error_line seek_failed, error_line write_failed);

error_line sync(base_writer& w, base_file f, error_line failed);

// The index after an append or a repair: cut to cut_to bytes (nothing is
// cut when it is no longer), the entry written at entry_at when there is
// one, synced, and when the append made it, its name synced too.
error_line rewrite_index(base_writer& w, std::uint64_t cut_to, const squish_index_entry* entry,
                         std::uint64_t entry_at, error_line failed, error_line name_failed);

// Opens the index, or makes it (as written, in any case the directory has
// it); its size taken. false when it cannot be had.
bool open_or_create_index(base_writer& w);

// The hidden name beside a file of the base: its directory, a dot, the
// base's last name, the file's extension and the suffix.
std::string staged_path(const base_writer& w, base_file f, std::string_view suffix);
// A hidden copy beside the base for this append; null when it cannot be made.
msgbase::staged_file* stage_copy(base_writer& w, base_file f, std::string_view suffix);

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

} // namespace squish
