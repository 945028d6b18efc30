// Logged changes and their undoing.
#include "msgbase/file_set.h"

#include <utility>

namespace msgbase {

namespace {

// A cut keeps the cut bytes for its undo up to this many.
constexpr std::uint64_t max_remembered_cut = 1 << 20;

// Lets an undo work on a file that close_one has already closed; an open handle is used as it is.
bool ensure_open(set_file& f)
{
    if (!f.handle)
        f.handle = platform::open_native(f.path, platform::access::read_write);
    return static_cast<bool>(f.handle);
}

bool seek_and_write(set_file& f, std::uint64_t offset, std::span<const std::uint8_t> bytes)
{
    return platform::seek_to(f.handle, offset) && platform::write_exact(f.handle, bytes);
}

// A false result makes roll_back stop, leaving the older steps undone by nobody.
bool undo_one(file_set& s, const undo_step& u)
{
    set_file& f = s.files[u.file];
    if (u.kind == undo_kind::created) {
        // The file goes as a whole, so its contents need no restoring and the result of the close
        // does not matter.
        platform::close_file(f.handle);
        return platform::remove_file(s.disk, f.path);
    }
    // Counts as success, so that roll_back still goes on to the older steps.
    if (u.kind == undo_kind::cut_too_long)
        return true; // it cannot come back: the file stays cut
    if (!ensure_open(f))
        return false;
    // Synced here, before roll_back turns to the next older step, so the undoing reaches the disk
    // in order.
    return put_back(f.handle, u) && platform::sync_file(f.handle);
}

} // namespace

bool take_size(set_file& f)
{
    return platform::size_of(f.handle, f.size);
}

bool read_at(set_file& f, std::uint64_t offset, std::span<std::uint8_t> out)
{
    return platform::read_exact_at(f.handle, offset, out);
}

error_line write_at(file_set& s, std::size_t f, std::uint64_t offset, std::span<const std::uint8_t> bytes,
                    const write_failures& failed)
{
    set_file& file = s.files[f];
    const std::uint64_t end = offset + bytes.size();
    // With size 100, offset 90 and 20 bytes, end is 110: the step keeps the 10 old bytes and the
    // size 100 to cut back to. When the size is unknown, the step carries unknown_size and no cut
    // follows.
    const bool may_grow = file.size != unknown_size && end > file.size;
    undo_step step{undo_kind::overwritten, f, offset, std::vector<std::uint8_t>(bytes.size()),
                   may_grow ? file.size : unknown_size};
    platform::transfer t = platform::read_bytes_at(file.handle, offset, step.old);
    // A short read at the end of the file is no error; the undo must write back only the bytes
    // that were really there.
    step.old.resize(t.count);
    if (t.err != 0)
        return failed.read;
    // A failure up to this point returns without logging a step, since the file has not changed
    // yet.
    if (!platform::seek_to(file.handle, offset))
        return failed.seek;
    s.undo.push_back(std::move(step)); // a partial write is put back too
    if (!platform::write_exact(file.handle, bytes))
        return failed.write;
    // The size moves only after the whole write succeeded, and a write inside the file leaves it
    // alone.
    if (may_grow)
        file.size = end;
    return {};
}

// The size must have been taken beforehand: the write goes to file.size without asking the file
// where it ends.
error_line append(file_set& s, std::size_t f, std::span<const std::uint8_t> bytes, error_line failed)
{
    set_file& file = s.files[f];
    const std::uint64_t at = file.size;
    s.undo.push_back({undo_kind::appended, f, at, {}}); // a partial write is cut back too
    if (!seek_and_write(file, at, bytes))
        return failed;
    file.size = at + bytes.size();
    return {};
}

error_line cut(file_set& s, std::size_t f, std::uint64_t length, error_line read_failed, error_line write_failed)
{
    set_file& file = s.files[f];
    if (file.size == unknown_size && !take_size(file))
        return read_failed;
    // A length at or past the end changes nothing and logs nothing, so a cut can never lengthen
    // the file.
    if (length >= file.size)
        return {};
    // A cut of exactly 1048576 bytes is still remembered; one byte more makes it cut_too_long,
    // which has no way back.
    undo_step step{file.size - length <= max_remembered_cut ? undo_kind::cut : undo_kind::cut_too_long, f, length, {}};
    if (step.kind == undo_kind::cut) {
        step.old.resize(static_cast<std::size_t>(file.size - length));
        if (!read_at(file, length, step.old))
            return read_failed;
    }
    // Logged after the old bytes are safely read but before the truncation, so a failed truncation
    // is undone as well.
    s.undo.push_back(std::move(step));
    if (!platform::truncate_file(file.handle, length))
        return write_failed;
    file.size = length;
    return {};
}

// Belongs before the first logged change to the file: undoing runs newest first, and an earlier
// removal would leave the older steps no file to reopen.
void note_created(file_set& s, std::size_t f)
{
    s.files[f].created = true;
    s.undo.push_back({undo_kind::created, f, 0, {}});
}

error_line sync_one(file_set& s, std::size_t f, error_line failed)
{
    return platform::sync_file(s.files[f].handle) ? error_line{} : failed;
}

error_line settle(file_set& s, std::size_t f, error_line sync_failed, error_line name_failed)
{
    if (error_line e = sync_one(s, f, sync_failed); !e.empty())
        return e;
    // The contents are synced before the name. Once keep_changes has cleared created, later calls
    // skip the directory.
    if (s.files[f].created && !platform::sync_parent_dir(s.files[f].path))
        return name_failed;
    return {};
}

error_line close_one(file_set& s, std::size_t f, error_line failed)
{
    return platform::close_file(s.files[f].handle) ? error_line{} : failed;
}

staged_file* add_staged(file_set& s, std::string path, bool take_over)
{
    staged_file& f = s.staged.emplace_back();
    f.path = std::move(path);
    bool made = false;
    if (take_over ? open_staged(s.disk, f, made) : make_staged(s.disk, f))
        return &f;
    // Drops the entry added above, so that close_staged does not later try to remove a file this
    // store never got hold of.
    s.staged.pop_back();
    return nullptr;
}

void keep_changes(file_set& s)
{
    s.undo.clear();
    // What stands now is what a later failure comes back to.
    for (set_file& f : s.files) {
        // From here on the file counts as an existing one, and no later undo removes it.
        f.created = false;
        // A closed file, or one whose size cannot be read, becomes unknown_size rather than
        // keeping a stale number.
        if (!f.handle || !take_size(f))
            f.size = unknown_size;
    }
}

bool close_staged(file_set& s)
{
    // A failed close is remembered but does not end the loop, so the remaining files are still
    // closed and removed.
    bool ok = true;
    for (staged_file& f : s.staged) {
        if (f.file && !platform::close_file(f.file))
            ok = false;
        // A copy that a failure kept from its place is of no use.
        if (!f.placed)
            platform::remove_file(s.disk, f.path);
    }
    s.staged.clear();
    return ok;
}

void roll_back(file_set& s)
{
    for (auto it = s.undo.rbegin(); it != s.undo.rend(); ++it)
        if (!undo_one(s, *it))
            break;
    // Steps left after a failed undo are dropped too, so a second call would not try them again.
    s.undo.clear();
    close_staged(s);
    // The first file goes last: closing it gives up the lock.
    for (auto it = s.files.rbegin(); it != s.files.rend(); ++it)
        if (it->handle)
            platform::close_file(it->handle);
}

} // namespace msgbase
