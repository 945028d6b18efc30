// Hidden names beside a base's files, and the files staged under them.
#include "msgbase/staged_file.h"

namespace msgbase {

// The name stays in the same directory, as a later rename into place needs: "a/net.jhr" with
// suffix ".new" gives "a/.net.jhr.new", and a path without a slash just gains the leading dot.
std::string hidden_beside(std::string_view path, std::string_view suffix)
{
    const std::size_t slash = path.rfind('/');
    const std::size_t at = slash == std::string_view::npos ? 0 : slash + 1;
    std::string out(path.substr(0, at));
    out += '.';
    out += path.substr(at);
    out += suffix;
    return out;
}

bool make_staged(platform::disk& disk, staged_file& out)
{
    // An exclusive create fails on a name that exists, so a leftover goes first; having none is
    // normal and the result is ignored.
    platform::remove_file(disk, out.path);
    out.file = platform::create_native(disk, out.path, platform::create_mode::exclusive).file;
    return static_cast<bool>(out.file);
}

bool open_staged(platform::disk& disk, staged_file& out, bool& made)
{
    platform::created_file c = platform::create_native(disk, out.path, platform::create_mode::keep_existing);
    // Tells the caller whether it starts with an empty file or with one that was already there.
    made = c.is_new;
    out.file = std::move(c.file);
    return static_cast<bool>(out.file);
}

bool place_staged(platform::disk& disk, staged_file& f, const std::string& target)
{
    if (!platform::rename_file(disk, f.path, target))
        return false;
    // Set only after the rename succeeded; close_staged removes the hidden name of any file
    // without it.
    f.placed = true;
    return true;
}

report::error_line place_and_sync(platform::disk& disk, staged_file& f, const std::string& target,
                                  report::error_line failed, bool& failed_after)
{
    failed_after = false;
    if (!place_staged(disk, f, target))
        return failed;
    if (!platform::sync_parent_dir(target)) {
        // Here the new file already stands under target, though its name may not be on disk; with
        // false, the rename itself failed.
        failed_after = true;
        return failed;
    }
    return {};
}

bool remove_leftovers(platform::disk& disk, std::initializer_list<std::string> paths)
{
    bool removed = false;
    // The removal stands left of the ||, so each path is tried even after an earlier one was
    // removed.
    for (const std::string& p : paths)
        removed = platform::remove_file(disk, p) || removed;
    return removed;
}

void remove_if_unlocked(platform::disk& disk, const std::string& path)
{
    platform::file_handle f = platform::open_native(path, platform::access::read_write);
    // The name is removed while the lock is still held; closing afterwards gives the lock up. A
    // file that cannot be opened or locked stays.
    if (f && platform::lock_first_byte(f))
        platform::remove_file(disk, path);
    if (f)
        platform::close_file(f);
}

} // namespace msgbase
