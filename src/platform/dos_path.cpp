// DOS paths onto POSIX directories: drives, rooted and relative paths.
#include "platform/dos_path.h"

#include "platform/ascii_case.h"
#include "platform/sys.h"

namespace platform {

// Turns a DOS path into a starting directory and the names to look up below it. read_drive_map
// builds the drive table from the environment and is the step that consults the system.
// map_dos_path picks the root by the path's first characters, asking current_drive_dir when a
// backslash leads, and split_names cuts up the rest. No name is checked for existence here.
static bool is_separator(char c)
{
    return c == '\\' || c == '/';
}

// holds() expects the character right after the directory to be the slash, so a trailing one must
// go; "/" itself stays whole.
static std::string normalized_dir(std::string dir)
{
    while (dir.size() > 1 && dir.back() == '/')
        dir.pop_back();
    return dir;
}

drive_map read_drive_map()
{
    drive_map drives;
    std::string name = "DRUVO_DRIVE_X";
    for (int i = 0; i < 26; i++) {
        name.back() = static_cast<char>('A' + i);
        const char* value = sys::environment(name.c_str());
        if (value == nullptr || *value == '\0')
            continue;
        const auto d = static_cast<std::size_t>(i);
        drives.dirs[d] = normalized_dir(value);
        if (!sys::canonical_path(drives.dirs[d].c_str(), drives.canonical[d]))
            drives.canonical[d] = drives.dirs[d];
    }
    return drives;
}

static bool holds(std::string_view dir, std::string_view path)
{
    // The general test below would look at the "h" of "/home" for a slash and fail, so the root
    // has its own case.
    if (dir == "/")
        return !path.empty() && path.front() == '/';
    // The second condition keeps whole names apart: "/msg" holds "/msg/a" but not "/msg2". A path
    // shorter than dir already fails the comparison, so the index stays in range.
    return path.substr(0, dir.size()) == dir &&
           (path.size() == dir.size() || path[dir.size()] == '/');
}

std::string current_drive_dir(const drive_map& drives, std::string_view cwd)
{
    // The table's size stands for "no drive found yet".
    std::size_t best = drives.dirs.size();
    std::size_t best_length = 0;
    for (std::size_t d = 0; d < drives.dirs.size(); d++) {
        if (drives.dirs[d].empty())
            continue;
        const std::string& real = drives.canonical[d].empty() ? drives.dirs[d] : drives.canonical[d];
        // With C at /bbs and D at /bbs/msg, the cwd /bbs/msg/x picks D, as length 8 beats 4.
        if (holds(real, cwd) && (best == drives.dirs.size() || real.size() > best_length)) {
            best = d;
            best_length = real.size();
        }
    }
    return best != drives.dirs.size() ? drives.dirs[best] : std::string("/");
}

static void split_names(std::string_view rest, std::vector<std::string>& names)
{
    std::size_t i = 0;
    while (i < rest.size()) {
        while (i < rest.size() && is_separator(rest[i]))
            i++;
        std::size_t start = i;
        while (i < rest.size() && !is_separator(rest[i]))
            i++;
        if (i > start)
            names.emplace_back(rest.substr(start, i - start));
    }
}

mapped_path map_dos_path(std::string_view path, const drive_map& drives, std::string_view cwd)
{
    mapped_path out;
    char first = path.empty() ? '\0' : path[0];
    bool letter = (first >= 'A' && first <= 'Z') || (first >= 'a' && first <= 'z');
    if (letter && path.size() >= 2 && path[1] == ':') {
        // C:\MSG and C:MSG both start at the drive's directory.
        const std::string& dir = drives.dirs[static_cast<std::size_t>(upper_ascii(first) - 'A')];
        out.root = dir.empty() ? std::string("/") : dir;
        path.remove_prefix(2);
    } else if (first == '\\') {
        out.root = current_drive_dir(drives, cwd);
    } else if (first == '/') {
        out.root.assign(1, '/');
    } else {
        out.root = cwd.empty() ? std::string(".") : std::string(cwd);
    }
    // Leading separators may still be in path, since split_names skips them; a bare "C:" gives no
    // names, just the root.
    split_names(path, out.names);
    return out;
}

} // namespace platform
