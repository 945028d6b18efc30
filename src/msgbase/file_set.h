// The files of a base that one store changes, and the log that undoes the
// changes. Every change goes through here and is logged before it is made:
// bytes written over or past old ones (undone by writing the old bytes back
// and cutting off what the write added), bytes appended (undone by a cut), a
// cut (undone by writing the cut bytes back, when they were few enough to
// keep), a file made by this store (undone by removing it). roll_back()
// undoes them newest first, syncing each file as it goes, and stops at the
// first undo that fails, so that nothing is left naming bytes that are gone.
// Files that the store stages under hidden names beside the base are kept
// here too: each is removed again unless it was renamed into place.
//
// Each format numbers its files (squish::base_file, jam::base_file); the set
// holds them by that number. The first is the base's main file, whose close
// gives up the lock: files are closed from the last to the first.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <list>
#include <span>
#include <string>
#include <vector>

#include "msgbase/staged_file.h"
#include "msgbase/undo.h"
#include "platform/dir.h"
#include "platform/file.h"
#include "report/status.h"

namespace msgbase {

using report::error_line;

constexpr std::size_t max_base_files = 4;
constexpr std::uint64_t unknown_size = UINT64_MAX;

struct set_file {
    std::string path; // POSIX path, for reopening and removing
    platform::file_handle handle;
    // The size as the store has left it; unknown_size: never taken, and then
    // never cut back to.
    std::uint64_t size = unknown_size;
    bool created = false; // made by this store (until its changes are kept)
};

struct file_set {
    platform::disk& disk; // the run's: every name made or removed goes through it
    std::array<set_file, max_base_files> files{};
    std::vector<undo_step> undo{};
    std::list<staged_file> staged{}; // a list: a pointer to one stays good
};

template <typename File>
set_file& file_of(file_set& s, File f)
{
    return s.files[static_cast<std::size_t>(f)];
}

// Takes the size of an open file.
bool take_size(set_file& f);

// An exact positioned read.
bool read_at(set_file& f, std::uint64_t offset, std::span<std::uint8_t> out);

// Writes bytes at offset, within the file or past its end, the bytes they
// replace read first (as many as the file holds there). Each step that can
// fail has its line.
struct write_failures {
    error_line read, seek, write;
};
error_line write_at(file_set& s, std::size_t f, std::uint64_t offset, std::span<const std::uint8_t> bytes,
                    const write_failures& failed);
// Writes bytes at the end of the file as the store knows it.
error_line append(file_set& s, std::size_t f, std::span<const std::uint8_t> bytes, error_line failed);
// Cuts the file to length, the cut bytes read first when they are few.
error_line cut(file_set& s, std::size_t f, std::uint64_t length, error_line read_failed, error_line write_failed);
// Logs a file made by this store, to be removed by an undo.
void note_created(file_set& s, std::size_t f);

error_line sync_one(file_set& s, std::size_t f, error_line failed);
// Syncs a file and, when this store made it, its directory, so that its
// name is on disk too.
error_line settle(file_set& s, std::size_t f, error_line sync_failed, error_line name_failed);
// Closes one file; an undo reopens it by its path.
error_line close_one(file_set& s, std::size_t f, error_line failed);

// A file staged beside the base for this store: made anew (a stopped run's
// leftover of the name removed first), or with take_over the stopped run's
// file opened; null when it cannot be had.
staged_file* add_staged(file_set& s, std::string path, bool take_over);

// Keeps what was written so far: a later roll_back() comes back to the files
// as they stand now.
void keep_changes(file_set& s);

// Closes the staged files and removes those that were not placed; false
// when a close failed.
bool close_staged(file_set& s);

// Undoes every logged change, newest first, then removes the staged files
// that were not placed and closes every file, the first last.
void roll_back(file_set& s);

} // namespace msgbase
