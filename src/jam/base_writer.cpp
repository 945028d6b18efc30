// Logged changes and their undoing.
#include "jam/base_writer.h"

#include <cerrno>

#include "msgbase/lines.h"
#include "platform/clock.h"
#include "platform/dir.h"

namespace jam {

namespace {

constexpr int lock_wait_ms = 5000;
constexpr int lock_retry_ms = 100;

std::size_t slot(jam_file f)
{
    return static_cast<std::size_t>(f);
}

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

bool undo_one(base_writer& w, const undo_step& s)
{
    if (s.kind == undo_kind::created) {
        platform::close_file(file_of(w, s.file));
        return platform::remove_file(w.disk, w.paths[slot(s.file)]);
    }
    if (!ensure_open(w, s.file))
        return false;
    platform::file_handle& h = file_of(w, s.file);
    bool ok = s.kind == undo_kind::appended ? platform::truncate_file(h, s.offset) : write_at(h, s.offset, s.old);
    return ok && platform::sync_file(h);
}

} // namespace

platform::file_handle& file_of(base_writer& w, jam_file f)
{
    return w.files[slot(f)];
}

bool take_size(base_writer& w, jam_file f)
{
    return platform::size_of(file_of(w, f), w.sizes[slot(f)]);
}

error_line append_bytes(base_writer& w, jam_file f, std::span<const std::uint8_t> bytes, error_line failed)
{
    const std::uint64_t at = w.sizes[slot(f)];
    w.undo.push_back({undo_kind::appended, f, at, {}}); // a partial write is cut back too
    if (!write_at(file_of(w, f), at, bytes))
        return failed;
    w.sizes[slot(f)] = at + bytes.size();
    return {};
}

error_line overwrite_bytes(base_writer& w, jam_file f, std::uint64_t offset, std::span<const std::uint8_t> bytes,
                           error_line read_failed, error_line write_failed)
{
    undo_step s{undo_kind::overwritten, f, offset, std::vector<std::uint8_t>(bytes.size())};
    if (!platform::read_exact_at(file_of(w, f), offset, s.old))
        return read_failed;
    w.undo.push_back(std::move(s));
    return write_at(file_of(w, f), offset, bytes) ? error_line{} : write_failed;
}

error_line cut_file(base_writer& w, jam_file f, std::uint64_t length, error_line read_failed,
                    error_line write_failed)
{
    const std::uint64_t size = w.sizes[slot(f)];
    if (length >= size)
        return {};
    undo_step s{undo_kind::cut, f, length, std::vector<std::uint8_t>(static_cast<std::size_t>(size - length))};
    if (!platform::read_exact_at(file_of(w, f), length, s.old))
        return read_failed;
    w.undo.push_back(std::move(s));
    if (!platform::truncate_file(file_of(w, f), length))
        return write_failed;
    w.sizes[slot(f)] = length;
    return {};
}

void note_created(base_writer& w, jam_file f)
{
    w.undo.push_back({undo_kind::created, f, 0, {}});
}

error_line sync_one(base_writer& w, jam_file f, error_line failed)
{
    return platform::sync_file(file_of(w, f)) ? error_line{} : failed;
}

error_line close_one(base_writer& w, jam_file f, error_line failed)
{
    return platform::close_file(file_of(w, f)) ? error_line{} : failed;
}

error_line lock_header(platform::file_handle& f)
{
    const std::int64_t give_up = platform::monotonic_ms() + lock_wait_ms;
    for (;;) {
        if (platform::lock_first_byte(f))
            return {};
        if (errno == ENOLCK || errno == EOPNOTSUPP)
            return {};
        if ((errno != EAGAIN && errno != EACCES) || platform::monotonic_ms() >= give_up)
            return msgbase::lines::dw31_locked;
        platform::pause_ms(lock_retry_ms);
    }
}

void roll_back(base_writer& w)
{
    for (auto it = w.undo.rbegin(); it != w.undo.rend(); ++it)
        if (!undo_one(w, *it))
            break;
    w.undo.clear();
    // The header file goes last: closing it gives up the lock.
    for (jam_file f : {jam_file::index, jam_file::text, jam_file::header})
        if (file_of(w, f))
            platform::close_file(file_of(w, f));
}

} // namespace jam
