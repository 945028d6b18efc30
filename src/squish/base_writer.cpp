// Remembered writes and their undoing; hidden files and their placing.
#include "squish/base_writer.h"

#include <algorithm>
#include <utility>

#include "platform/dir.h"
#include "platform/le.h"
#include "squish/lines.h"

namespace squish {

namespace {

// A truncation keeps the cut bytes for its undo up to this many.
constexpr std::uint64_t max_remembered_cut = 1 << 20;

// What a crashed run may leave beside a base: the index copies of a trim
// and of a repair (save_squish.cpp, repair.cpp).
constexpr std::string_view leftover_index_names[] = {".sqi.new", ".sqi.fixed"};

std::uint64_t& size_as_found(base_writer& w, which_file f)
{
    return f == which_file::data ? w.data_size : w.index_size;
}

bool ensure_open(base_writer& w, which_file f)
{
    platform::file_handle& h = handle(w, f);
    if (!h)
        h = platform::open_native(f == which_file::data ? w.data_path : w.index_path, platform::access::read_write);
    return static_cast<bool>(h);
}

// Reads what a write at offset would replace: as much of it as the file
// holds now.
bool remember(base_writer& w, which_file f, std::uint64_t offset, std::size_t n, msgbase::undo_step& step)
{
    step.kind = msgbase::undo_kind::overwritten;
    step.file = static_cast<std::size_t>(f);
    step.offset = offset;
    step.old.resize(n);
    platform::transfer t = platform::read_bytes_at(handle(w, f), offset, step.old);
    step.old.resize(t.count);
    return t.err == 0;
}

} // namespace

platform::file_handle& handle(base_writer& w, which_file f)
{
    return f == which_file::data ? w.data : w.index;
}

bool read_at(platform::file_handle& f, std::uint64_t offset, std::span<std::uint8_t> out)
{
    return platform::read_exact_at(f, offset, out);
}

bool read_frame_header(platform::file_handle& f, std::uint64_t offset, squish_frame_header& out)
{
    frame_header_bytes b;
    if (!read_at(f, offset, b))
        return false;
    out = decode_squish_frame_header(b);
    return true;
}

error_line write_at(base_writer& w, which_file f, std::uint64_t offset, std::span<const std::uint8_t> bytes,
                    error_line seek_failed, error_line write_failed)
{
    msgbase::undo_step step;
    if (!remember(w, f, offset, bytes.size(), step))
        return seek_failed;
    platform::file_handle& h = handle(w, f);
    if (!platform::seek_to(h, offset))
        return seek_failed;
    w.undo.push_back(std::move(step)); // a partial write is put back too
    if (!platform::write_exact(h, bytes))
        return write_failed;
    return {};
}

error_line write_u32_at(base_writer& w, which_file f, std::uint64_t offset, std::uint32_t value,
                        error_line seek_failed, error_line write_failed)
{
    std::array<std::uint8_t, 4> b;
    platform::put_u32(b, 0, value);
    return write_at(w, f, offset, b, seek_failed, write_failed);
}

error_line truncate_to(base_writer& w, which_file f, std::uint64_t length, error_line failed)
{
    platform::file_handle& h = handle(w, f);
    std::uint64_t now = 0;
    if (!platform::size_of(h, now))
        return failed;
    if (now <= length)
        return {};
    msgbase::undo_step step;
    step.kind = now - length <= max_remembered_cut ? msgbase::undo_kind::cut : msgbase::undo_kind::cut_too_long;
    step.file = static_cast<std::size_t>(f);
    step.offset = length;
    if (step.kind == msgbase::undo_kind::cut) {
        step.old.resize(static_cast<std::size_t>(now - length));
        if (!read_at(h, length, step.old))
            return failed;
    }
    w.undo.push_back(std::move(step));
    return platform::truncate_file(h, length) ? error_line{} : failed;
}

error_line sync(base_writer& w, which_file f, error_line failed)
{
    return platform::sync_file(handle(w, f)) ? error_line{} : failed;
}

std::string hidden_path(const base_writer& w, std::string_view suffix)
{
    std::string p = w.dir;
    if (p.empty() || p.back() != '/')
        p += '/';
    p += '.';
    p += w.stem;
    p += suffix;
    return p;
}

hidden_file* make_hidden(base_writer& w, std::string_view suffix)
{
    hidden_file h;
    h.path = hidden_path(w, suffix);
    // A leftover of a crashed run under the same name goes first.
    platform::remove_file(w.disk, h.path);
    h.file = platform::create_native(w.disk, h.path, platform::create_mode::exclusive).file;
    if (!h.file)
        return nullptr;
    w.hidden.push_back(std::move(h));
    return &w.hidden.back();
}

error_line place_hidden(base_writer& w, hidden_file& h, const std::string& target, error_line failed,
                        bool& failed_after)
{
    failed_after = false;
    if (!platform::rename_file(w.disk, h.path, target))
        return failed;
    h.placed = true;
    if (!platform::sync_parent_dir(target)) {
        failed_after = true;
        return failed;
    }
    return {};
}

void remove_leftovers(base_writer& w, bool data)
{
    for (std::string_view name : leftover_index_names)
        platform::remove_file(w.disk, hidden_path(w, name));
    if (!data)
        return;
    // The hidden data file of a new base: a run that is still writing it
    // holds its lock.
    const std::string new_data = hidden_path(w, ".sqd.new");
    platform::file_handle f = platform::open_native(new_data, platform::access::read_write);
    if (f && platform::lock_first_byte(f))
        platform::remove_file(w.disk, new_data);
    if (f)
        platform::close_file(f);
}

bool finish(base_writer& w, error_line& failed)
{
    // Everything is on disk now; the closes only release the files.
    keep_writes(w);
    bool ok = true;
    if (w.index && !platform::close_file(w.index)) {
        failed = lines::dw28_index_write;
        ok = false;
    }
    for (hidden_file& h : w.hidden) {
        if (h.file && !platform::close_file(h.file) && ok) {
            failed = lines::dw28_index_write;
            ok = false;
        }
        // A copy that a failure kept from its place is of no use.
        if (!h.placed)
            platform::remove_file(w.disk, h.path);
    }
    w.hidden.clear();
    if (w.replaced)
        platform::close_file(w.replaced);
    if (!platform::close_file(w.data) && ok) {
        failed = lines::dw12_frame_write;
        ok = false;
    }
    return ok;
}

namespace {

// Puts back every remembered write, newest first, and stops at the first
// that fails; then, when all went back, cuts each file to its size as found
// (a file whose cut could not be kept stays as cut). false: a write could
// not be put back.
bool put_back_writes(base_writer& w)
{
    bool lost_tail[2] = {false, false};
    for (auto it = w.undo.rbegin(); it != w.undo.rend(); ++it) {
        const auto f = static_cast<which_file>(it->file);
        if (!ensure_open(w, f))
            return false;
        if (it->kind == msgbase::undo_kind::cut_too_long)
            lost_tail[it->file] = true; // a cut too long to keep cannot come back; the file stays as cut
        else if (!msgbase::put_back(handle(w, f), *it))
            return false;
    }
    for (which_file f : {which_file::index, which_file::data}) {
        bool created = f == which_file::index && w.index_created;
        if (!created && !lost_tail[static_cast<int>(f)] && size_as_found(w, f) != unknown_size && ensure_open(w, f))
            platform::truncate_file(handle(w, f), size_as_found(w, f));
    }
    return true;
}

// The hidden files removed (but those placed), and every file synced and
// closed; the index removed when this append made it.
void close_after_roll_back(base_writer& w)
{
    for (hidden_file& h : w.hidden) {
        if (!h.placed)
            platform::remove_file(w.disk, h.path);
        if (h.file)
            platform::close_file(h.file);
    }
    w.hidden.clear();
    if (w.replaced)
        platform::close_file(w.replaced);
    for (which_file f : {which_file::index, which_file::data}) {
        platform::file_handle& h = handle(w, f);
        if (h) {
            platform::sync_file(h);
            platform::close_file(h);
        }
    }
    // A file that this append made holds nothing of anyone else's.
    if (w.index_created)
        platform::remove_file(w.disk, w.index_path);
}

} // namespace

void roll_back(base_writer& w)
{
    put_back_writes(w);
    w.undo.clear();
    close_after_roll_back(w);
}

void keep_writes(base_writer& w)
{
    w.undo.clear();
    w.index_created = false;
    // What stands now is what a later failure comes back to.
    for (which_file f : {which_file::data, which_file::index}) {
        std::uint64_t& size = size_as_found(w, f);
        if (!handle(w, f) || !platform::size_of(handle(w, f), size))
            size = unknown_size;
    }
}

} // namespace squish
