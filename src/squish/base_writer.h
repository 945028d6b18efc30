// The data file and the index of a Squish base, open for one append. Every
// write goes through here and first remembers the bytes it replaces, so
// that a failed append can put the base back as it was.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file.h"
#include "squish/records.h"

namespace squish {

// An error line of the writer; empty when the step worked.
using error_line = std::string_view;

enum class which_file { data, index };

struct undo_step {
    which_file file = which_file::data;
    std::uint64_t offset = 0;
    std::string old;           // the bytes that were there (cut at the old end)
    bool shift = false;        // an index shift down by one entry over entry
    std::uint64_t written = 0; // from (at offset, saved in old): bytes written so far
    bool truncation = false;   // a cut at offset; old holds the cut bytes
    bool remembered = true;    // false: the cut was too long to keep
};

constexpr std::uint64_t unknown_size = UINT64_MAX;

struct base_writer {
    platform::file_handle data;
    platform::file_handle index;
    std::string data_path;
    std::string index_path;
    bool data_created = false;
    bool index_created = false;
    // The sizes as found; a file whose size was never taken is never cut.
    std::uint64_t data_size = unknown_size;
    std::uint64_t index_size = unknown_size;
    std::vector<undo_step> undo;
};

platform::file_handle& handle(base_writer& w, which_file f);

// A seek and an exact read.
bool read_at(platform::file_handle& f, std::uint64_t offset, std::span<std::uint8_t> out);
bool read_frame_header(platform::file_handle& f, std::uint64_t offset, squish_frame_header& out);

// A seek and an exact write, the replaced bytes remembered first.
error_line write_at(base_writer& w, which_file f, std::uint64_t offset, std::span<const std::uint8_t> bytes,
                    error_line seek_failed, error_line write_failed);

error_line write_u32_at(base_writer& w, which_file f, std::uint64_t offset, std::uint32_t value,
                        error_line seek_failed, error_line write_failed);

// Cuts a file to length, the cut bytes remembered when there are few.
error_line truncate_to(base_writer& w, which_file f, std::uint64_t length, error_line failed);

// Moves index entries from+1 .. count-1 one place down, over entry from.
// The block of 64,800 bytes moves up to 5,300 entries a piece.
error_line shift_index_down(base_writer& w, std::uint64_t from, std::uint64_t count);

// Syncs and closes both files; false names the failed step in failed.
bool finish(base_writer& w, error_line& failed);

// Puts back every remembered write, newest first, and stops at the first
// write that fails, so that no header is left naming bytes that are gone.
// Then removes the files that this append created.
void roll_back(base_writer& w);

// Keeps what was written so far: a later roll_back() comes back to the
// files as they stand now.
void keep_writes(base_writer& w);

} // namespace squish
