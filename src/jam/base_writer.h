// The three files of a JAM base open for one append, with the log that
// undoes it. Every change goes through here and is logged before it is
// made: an append (undone by a cut back to where it began), a cut or an
// overwrite (undone by writing the old bytes back), a file made empty
// beside a bare header block (undone by removing it). roll_back() undoes
// them newest first, syncing each file as it goes, so that the index entry
// goes before the header it names and a crash in the middle of an undo
// leaves one of the states of a crash in the middle of the append.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "msgbase/undo.h"
#include "platform/dir.h"
#include "platform/file.h"
#include "report/report.h"

namespace jam {

using report::error_line;

enum class jam_file { header, text, index }; // .jhr, .jdt, .jdx


struct base_writer {
    platform::disk& disk; // the run's: every name made or removed goes through it
    std::array<platform::file_handle, 3> files{};
    std::array<std::string, 3> paths{}; // POSIX paths, for reopening and removing
    std::array<std::uint64_t, 3> sizes{}; // each file as the writer has left it
    std::vector<msgbase::undo_step> undo{}; // appended, overwritten, cut and created steps; file: a jam_file
};

platform::file_handle& file_of(base_writer& w, jam_file f);

// Takes the size of an open file.
bool take_size(base_writer& w, jam_file f);

// Writes bytes at the end of the file.
error_line append_bytes(base_writer& w, jam_file f, std::span<const std::uint8_t> bytes, error_line failed);

// Writes bytes over bytes of the file (within its size), read first.
error_line overwrite_bytes(base_writer& w, jam_file f, std::uint64_t offset, std::span<const std::uint8_t> bytes,
                           error_line read_failed, error_line write_failed);

// Cuts the file to length, the cut bytes (few) read first.
error_line cut_file(base_writer& w, jam_file f, std::uint64_t length, error_line read_failed,
                    error_line write_failed);

// Logs a file made by this append, to be removed by an undo.
void note_created(base_writer& w, jam_file f);

error_line sync_one(base_writer& w, jam_file f, error_line failed);

// Closes one file; an undo reopens it by its path.
error_line close_one(base_writer& w, jam_file f, error_line failed);

// Undoes every logged change, newest first, and stops at the first step that
// fails, so that no index entry is left naming bytes that are gone. Then
// closes every file.
void roll_back(base_writer& w);

} // namespace jam
