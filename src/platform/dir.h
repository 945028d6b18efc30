// Names on disk: DOS paths resolved name by name without regard to case
// (the exact name first), lookups among ordinary files, creation, wildcard
// listings in the order the directory gives, and the current directory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <list>
#include <string>
#include <string_view>
#include <unordered_map>

#include "platform/dos_path.h"
#include "platform/file.h"

namespace platform {

// The names of one directory, by their folded form: the first entry of each.
struct folded_names {
    std::unordered_map<std::string, std::string> first_by_folded;
    std::list<std::string>::iterator lru_place;
    std::size_t bytes = 0;
};

// What a run has learned of the disk: the drive map (read from the
// environment when a path first needs it), the current directory, and the
// listings of the directories whose names had to be compared folded, kept
// for the run so that a board of thousands of areas in one parent directory
// lists it once. Every call that looks up, makes or removes a name takes
// it; one that changes a directory forgets that directory's listing. A
// test's new board is a new disk.
struct disk {
    bool drives_read = false;
    drive_map drives;
    std::string cwd;
    std::unordered_map<std::string, folded_names> dirs;
    std::list<std::string> lru; // the most recently used first
    std::size_t cached_bytes = 0;
    // The directory of the last path resolved below it, as written and as
    // found: the files of one area are looked up one after another, and
    // their directory is found once.
    std::string last_dir_written;
    std::string last_dir_found;
};

enum class found { yes, no, error };

struct resolved_path {
    found status = found::no;
    std::string path;         // the POSIX path; with only the last name missing,
                              // that name as written in the directory found;
                              // after a failed lookup, the path as far as it
                              // was found and the rest as written
    bool last_missing = false;
    int err = 0;              // ENOENT or ENOTDIR for found::no
};

// The empty path names nothing.
resolved_path resolve_dos_path(disk& d, std::string_view dos_path);

// A name below a POSIX directory, one '/' between them.
std::string join_path(const std::string& dir, std::string_view name);
// The directory that holds a POSIX path: "." for a name without one, "/"
// for a name at the root.
std::string parent_of(const std::string& path);

// Whether a path's last name is hidden: it begins with a dot.
bool is_hidden_path(std::string_view path);
// One name in a POSIX directory already resolved, as resolve_dos_path()
// takes each name of a path: as written, or in the case the directory has
// it.
resolved_path resolve_in_dir(disk& d, const std::string& posix_dir, std::string_view name);

// An ordinary file: a regular file or a link to one, not hidden (no leading
// dot). found::error when the system failed for another reason than "no
// such file" (ENOENT or ENOTDIR, a dangling link among them), a loop of
// links included.
struct file_lookup {
    found status = found::no;
    std::string path; // also after a lookup that failed, as far as it was found
    std::uint64_t size = 0;
    int err = 0;
};
file_lookup find_file(disk& d, std::string_view dos_path);

// Creates the file named by a DOS path, or with keep_existing opens the
// file that already has that name in any case. A new file gets the name as
// written. Never creates through a dangling link, never opens a directory,
// and never makes or opens a hidden name (EINVAL).
enum class create_mode { exclusive, keep_existing };
struct created_file {
    file_handle file;
    std::string path;
    bool is_new = false;
};
created_file create_file(disk& d, std::string_view dos_path, create_mode mode);
// The same for a POSIX path taken as it stands, a hidden name included: the
// one way every writer makes a file by its path (exclusive: only when no
// entry has that name).
created_file create_native(disk& d, const std::string& posix_path, create_mode mode);

bool remove_file(disk& d, const std::string& posix_path);
// A second name for a file (fails when to exists), and a rename over to.
bool link_file(disk& d, const std::string& from, const std::string& to);
bool rename_file(disk& d, const std::string& from, const std::string& to);
// The entries of the directory that holds posix_path, on disk.
bool sync_parent_dir(const std::string& posix_path);

// A listing of one directory, in the order the system lists it.
struct dir_listing {
    void* dir = nullptr;
    int err = 0;
    dir_listing() = default;
    dir_listing(const dir_listing&) = delete;
    dir_listing& operator=(const dir_listing&) = delete;
    ~dir_listing();
};

// What the listing says an entry is, without a further look: a link, or an
// entry of a file system that does not say, is link_or_unknown.
enum class entry_kind { regular, directory, link_or_unknown, other };

struct listed_entry {
    std::string name;
    entry_kind kind = entry_kind::other;
};

// Opens a listing of the current directory.
bool open_listing(dir_listing& l);

// The next entry whose name matches a pattern of '*' and '?' without regard
// to case, passing over hidden names and what the listing calls a directory.
// 1 with an entry, 0 at the end, -1 when the listing failed.
int next_matching(dir_listing& l, std::string_view pattern, listed_entry& e);

// The next entry of any kind but "." and "..": 1 with it, 0 at the end, -1
// when the listing failed.
int next_entry(dir_listing& l, listed_entry& e);

// What next_matching takes: a name that matches the pattern, neither hidden
// nor what the listing calls a directory.
bool entry_matches(const listed_entry& e, std::string_view pattern);

// Whether a listed entry is an ordinary file (asks the system only when the
// listing did not say).
bool is_ordinary(dir_listing& l, const listed_entry& e);

// Opens a listed entry of the current directory for reading. One that the
// listing called a regular file is opened without a further look (a read
// of anything else fails, and the open never blocks); any other is checked
// as open_native() checks.
file_handle open_listed(const listed_entry& e);

bool wildcard_match(std::string_view pattern, std::string_view name);

// Forgets the listings and the drive map (read again when next needed), when
// another program may have changed the directories meanwhile.
void forget_listings(disk& d);

// The current directory, as the system reports it (d.cwd): fetched at start
// and after every change.
bool init_current_dir(disk& d);
bool change_dir(disk& d, std::string_view dos_path);
// The same, telling why a directory could not be entered: err is 0 when it
// was, else ENOENT or ENOTDIR when there is none, or the system's reason;
// path is the POSIX path as far as it was found.
struct dir_entry {
    std::string path;
    int err = 0;
};
dir_entry enter_dir(disk& d, std::string_view dos_path);
bool change_dir_native(disk& d, const std::string& posix_path);
// Back to a directory that d.cwd held before.
bool return_to_dir(disk& d, const std::string& posix_path);

} // namespace platform
