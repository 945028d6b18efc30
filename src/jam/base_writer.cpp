// Logged changes and their undoing.
#include "jam/base_writer.h"

#include "platform/dir.h"

namespace jam {

namespace {

// The value of a jam_file is both its place in files, paths and sizes and the number an undo step
// keeps in file, so header 0, text 1, index 2 must also be the order in which paths is filled.
std::size_t slot(jam_file f)
{
    return static_cast<std::size_t>(f);
}

// Reopens by path only when the handle is closed, since an undo can come after close_one() has
// closed the file.
bool ensure_open(base_writer& w, jam_file f)
{
    platform::file_handle& h = file_of(w, f);
    if (!h)
        h = platform::open_native(w.paths[slot(f)], platform::access::read_write);
    return static_cast<bool>(h);
}

bool write_at(platform::file_handle& h, std::uint64_t offset, std::span<const std::uint8_t> bytes)
{
    return platform::seek_to(h, offset) && platform::write_exact(h, bytes);
}

bool undo_one(base_writer& w, const msgbase::undo_step& s)
{
    const auto f = static_cast<jam_file>(s.file);
    // A created file has no old bytes to put back; its handle is closed before its name is
    // removed.
    if (s.kind == msgbase::undo_kind::created) {
        platform::close_file(file_of(w, f));
        return platform::remove_file(w.disk, w.paths[s.file]);
    }
    if (!ensure_open(w, f))
        return false;
    platform::file_handle& h = file_of(w, f);
    // The sync completes this step on disk before roll_back() goes on to an older one.
    return msgbase::put_back(h, s) && platform::sync_file(h);
}

} // namespace

platform::file_handle& file_of(base_writer& w, jam_file f)
{
    return w.files[slot(f)];
}

// Call this once the file is open and before append_bytes() or cut_file(): both work from the size
// kept here and don't ask the file again.
bool take_size(base_writer& w, jam_file f)
{
    return platform::size_of(file_of(w, f), w.sizes[slot(f)]);
}

error_line append_bytes(base_writer& w, jam_file f, std::span<const std::uint8_t> bytes, error_line failed)
{
    // The kept size is the write position: at 1000, an append of 76 bytes logs 1000 and leaves the
    // size at 1076. A failed write leaves it at 1000.
    const std::uint64_t at = w.sizes[slot(f)];
    w.undo.push_back({msgbase::undo_kind::appended, slot(f), at, {}}); // a partial write is cut back too
    if (!write_at(file_of(w, f), at, bytes))
        return failed;
    w.sizes[slot(f)] = at + bytes.size();
    return {};
}

error_line overwrite_bytes(base_writer& w, jam_file f, std::uint64_t offset, std::span<const std::uint8_t> bytes,
                           error_line read_failed, error_line write_failed)
{
    // The old bytes are read into a buffer as long as the new ones. If that read fails, nothing
    // has been logged or changed yet.
    msgbase::undo_step s{msgbase::undo_kind::overwritten, slot(f), offset, std::vector<std::uint8_t>(bytes.size())};
    if (!platform::read_exact_at(file_of(w, f), offset, s.old))
        return read_failed;
    w.undo.push_back(std::move(s));
    return write_at(file_of(w, f), offset, bytes) ? error_line{} : write_failed;
}

error_line cut_file(base_writer& w, jam_file f, std::uint64_t length, error_line read_failed,
                    error_line write_failed)
{
    const std::uint64_t size = w.sizes[slot(f)];
    // A length at or past the end changes nothing and logs nothing, which also keeps the
    // subtraction below from wrapping.
    if (length >= size)
        return {};
    // The step holds the whole tail in memory: a cut from 1100 to 1076 keeps 24 bytes.
    msgbase::undo_step s{msgbase::undo_kind::cut, slot(f), length,
                         std::vector<std::uint8_t>(static_cast<std::size_t>(size - length))};
    if (!platform::read_exact_at(file_of(w, f), length, s.old))
        return read_failed;
    w.undo.push_back(std::move(s));
    if (!platform::truncate_file(file_of(w, f), length))
        return write_failed;
    w.sizes[slot(f)] = length;
    return {};
}

// Note the file before appending to it: steps are undone newest first, so a later note would
// remove the file before its appends are cut back.
void note_created(base_writer& w, jam_file f)
{
    w.undo.push_back({msgbase::undo_kind::created, slot(f), 0, {}});
}

error_line sync_one(base_writer& w, jam_file f, error_line failed)
{
    return platform::sync_file(file_of(w, f)) ? error_line{} : failed;
}

error_line close_one(base_writer& w, jam_file f, error_line failed)
{
    return platform::close_file(file_of(w, f)) ? error_line{} : failed;
}

void roll_back(base_writer& w)
{
    for (auto it = w.undo.rbegin(); it != w.undo.rend(); ++it)
        if (!undo_one(w, *it))
            break;
    // The log is emptied even when a step failed, so a second call has nothing to undo. The kept
    // sizes aren't restored.
    w.undo.clear();
    // The header file goes last: closing it gives up the lock.
    for (jam_file f : {jam_file::index, jam_file::text, jam_file::header})
        if (file_of(w, f))
            platform::close_file(file_of(w, f));
}

} // namespace jam
