// A file that a writer stages under a hidden name beside its place (a dot
// before its last name, which no lookup of a base file and no listing takes):
// written and synced there, then renamed into place, so that a reader finds
// the old file or the whole new one, whenever the run or the machine stops.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

#include "platform/dir.h"
#include "platform/file.h"
#include "report/status.h"

namespace msgbase {

// The hidden name beside path: its directory, a dot, its last name and the
// suffix ("/x/NET.sqi" and ".new" give "/x/.NET.sqi.new").
std::string hidden_beside(std::string_view path, std::string_view suffix);

struct staged_file {
    std::string path; // the hidden name
    platform::file_handle file;
    bool placed = false; // renamed into place: no longer the writer's to remove
};

// Makes the hidden file, after removing a stopped run's leftover of that
// name; false when it cannot be made.
bool make_staged(platform::disk& disk, staged_file& out);
// Takes over the hidden file of a stopped run, or makes it.
bool open_staged(platform::disk& disk, staged_file& out, bool& made);

// Renames the staged file over target; a failed rename changes nothing.
bool place_staged(platform::disk& disk, staged_file& f, const std::string& target);
// The same, then the directory synced. After a failed directory sync the
// file stands in place, and failed_after tells so.
report::error_line place_and_sync(platform::disk& disk, staged_file& f, const std::string& target,
                                  report::error_line failed, bool& failed_after);

// Removes what stopped runs left under these names; whether any was there.
bool remove_leftovers(platform::disk& disk, std::initializer_list<std::string> paths);
// Removes a leftover whose run is gone: one whose lock can be had.
void remove_if_unlocked(platform::disk& disk, const std::string& path);

} // namespace msgbase
