// How a DOS path (drive letter, colon, backslashes) becomes a POSIX starting
// directory and the names to look up below it. Pure: the drive table and the
// current directory are passed in, so every rule is tested without a disk.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// The directory of each drive A to Z; empty where DRUVO_DRIVE_X is not set.
// canonical holds the same directories with their links, "." and ".."
// resolved, as the current directory is; the current drive is found among
// these. A directory that does not exist (or cannot be resolved) stands
// there as written: it holds no current directory, and its drive still maps
// to it, where lookups then find nothing. An empty entry of canonical (a
// table made without it) counts as the one of dirs.
struct drive_map {
    std::array<std::string, 26> dirs;
    std::array<std::string, 26> canonical;
};

// Reads DRUVO_DRIVE_A to DRUVO_DRIVE_Z and resolves each directory named.
drive_map read_drive_map();

struct mapped_path {
    std::string root;               // an absolute POSIX directory, or "/"
    std::vector<std::string> names; // looked up one by one below root
};

// A drive letter and colon map through the drive's directory (or "/"); a
// leading backslash roots the path at the current drive; a leading forward
// slash is a native POSIX path; anything else is relative to cwd.
mapped_path map_dos_path(std::string_view path, const drive_map& drives, std::string_view cwd);

// The directory of the current drive, as mapped: the drive whose canonical
// directory is the longest that holds cwd (the first of A to Z among equals),
// or "/" when none does. cwd is canonical, as getcwd reports it.
std::string current_drive_dir(const drive_map& drives, std::string_view cwd);

} // namespace platform
