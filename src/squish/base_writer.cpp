// Remembered writes and their undoing.
#include "squish/base_writer.h"

#include <algorithm>
#include <new>

#include "platform/dir.h"
#include "platform/le.h"

namespace squish {

namespace {

constexpr std::size_t shift_block = 64800;
constexpr std::uint64_t shift_piece_entries = 5300;
// A truncation keeps the cut bytes for its undo up to this many.
constexpr std::uint64_t max_remembered_cut = 1 << 20;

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

// Reads what a write at offset would replace, within the file as it is now.
bool remember(base_writer& w, which_file f, std::uint64_t offset, std::size_t n, undo_step& step)
{
    platform::file_handle& h = handle(w, f);
    std::uint64_t now = 0;
    if (!platform::size_of(h, now))
        return false;
    step.file = f;
    step.offset = offset;
    if (offset >= now)
        return true;
    std::size_t have = static_cast<std::size_t>(std::min<std::uint64_t>(n, now - offset));
    step.old.resize(have);
    return read_at(h, offset, std::span(reinterpret_cast<std::uint8_t*>(step.old.data()), have));
}

// The shift wrote its bytes from offset on, each one the byte 12 above it,
// and stopped after written bytes: those are the byte 12 below them again
// (moved back up, the highest first), and the first entry is the one saved.
bool undo_shift(base_writer& w, const undo_step& s, std::vector<std::uint8_t>& block)
{
    std::uint64_t end = s.written > index_entry_size ? s.offset + s.written - index_entry_size : s.offset;
    while (end > s.offset) {
        std::uint64_t n = std::min<std::uint64_t>(block.size(), end - s.offset);
        std::span<std::uint8_t> piece = std::span(block).first(static_cast<std::size_t>(n));
        if (!read_at(w.index, end - n, piece) || !platform::seek_to(w.index, end - n + index_entry_size) ||
            !platform::write_exact(w.index, piece))
            return false;
        end -= n;
    }
    std::size_t first = static_cast<std::size_t>(std::min<std::uint64_t>(s.written, index_entry_size));
    return platform::seek_to(w.index, s.offset) &&
           platform::write_exact(w.index, std::span(reinterpret_cast<const std::uint8_t*>(s.old.data()), first));
}

} // namespace

platform::file_handle& handle(base_writer& w, which_file f)
{
    return f == which_file::data ? w.data : w.index;
}

bool read_at(platform::file_handle& f, std::uint64_t offset, std::span<std::uint8_t> out)
{
    return platform::seek_to(f, offset) && platform::read_exact(f, out);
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
    undo_step step;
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
    undo_step step;
    step.file = f;
    step.offset = length;
    step.truncation = true;
    step.remembered = now - length <= max_remembered_cut;
    if (step.remembered) {
        step.old.resize(static_cast<std::size_t>(now - length));
        if (!read_at(h, length, std::span(reinterpret_cast<std::uint8_t*>(step.old.data()), step.old.size())))
            return failed;
    }
    w.undo.push_back(std::move(step));
    return platform::truncate_file(h, length) ? error_line{} : failed;
}

error_line shift_index_down(base_writer& w, std::uint64_t from, std::uint64_t count)
{
    std::vector<std::uint8_t> block;
    try {
        block.resize(shift_block);
    } catch (const std::bad_alloc&) {
        return "Error #DM14: fatal - Memory Allocation Error";
    }
    undo_step step;
    step.file = which_file::index;
    step.shift = true;
    step.offset = from * index_entry_size;
    step.old.resize(index_entry_size);
    if (!read_at(w.index, step.offset, std::span(reinterpret_cast<std::uint8_t*>(step.old.data()), index_entry_size)))
        return "Error #DL15: fatal - Could not read index file";
    w.undo.push_back(std::move(step));
    undo_step& done = w.undo.back();
    for (std::uint64_t start = from + 1; start < count;) {
        std::uint64_t n = std::min(shift_piece_entries, count - start);
        std::span<std::uint8_t> piece = std::span(block).first(static_cast<std::size_t>(n * index_entry_size));
        if (!read_at(w.index, start * index_entry_size, piece))
            return "Error #DL15: fatal - Could not read index file";
        if (!platform::seek_to(w.index, (start - 1) * index_entry_size))
            return "Error #DW16: fatal - Could not write index file";
        platform::transfer t = platform::write_bytes(w.index, piece);
        done.written += t.count;
        if (t.err != 0)
            return "Error #DW16: fatal - Could not write index file";
        start += n;
    }
    return {};
}

bool finish(base_writer& w, error_line& failed)
{
    if (!platform::sync_file(w.index) || !platform::close_file(w.index)) {
        failed = "Error #DW28: fatal - Could not write index file";
        return false;
    }
    if (!platform::sync_file(w.data)) {
        failed = "Error #DW12: fatal - Could not write message file";
        return false;
    }
    // Everything is on disk now; the close only releases the lock.
    keep_writes(w);
    if (!platform::close_file(w.data)) {
        failed = "Error #DW12: fatal - Could not write message file";
        return false;
    }
    return true;
}

void roll_back(base_writer& w)
{
    std::vector<std::uint8_t> block;
    bool intact = true;
    bool lost_tail[2] = {false, false};
    if (!w.undo.empty()) {
        try {
            block.resize(shift_block);
        } catch (const std::bad_alloc&) {
            intact = false;
        }
    }
    for (auto it = w.undo.rbegin(); intact && it != w.undo.rend(); ++it) {
        if (!ensure_open(w, it->file)) {
            intact = false;
            break;
        }
        platform::file_handle& h = handle(w, it->file);
        if (it->shift) {
            intact = undo_shift(w, *it, block);
        } else if (it->truncation && !it->remembered) {
            // A cut too long to keep cannot come back; the file stays as cut.
            lost_tail[static_cast<int>(it->file)] = true;
        } else if (!it->old.empty()) {
            intact = platform::seek_to(h, it->offset) &&
                     platform::write_exact(h, std::span(reinterpret_cast<const std::uint8_t*>(it->old.data()), it->old.size()));
        }
    }
    if (intact) {
        for (which_file f : {which_file::index, which_file::data}) {
            bool created = f == which_file::data ? w.data_created : w.index_created;
            if (!created && !lost_tail[static_cast<int>(f)] && size_as_found(w, f) != unknown_size &&
                ensure_open(w, f))
                platform::truncate_file(handle(w, f), size_as_found(w, f));
        }
    }
    w.undo.clear();
    for (which_file f : {which_file::index, which_file::data}) {
        platform::file_handle& h = handle(w, f);
        if (h) {
            platform::sync_file(h);
            platform::close_file(h);
        }
    }
    // A file that this append made holds nothing of anyone else's.
    if (w.index_created)
        platform::remove_file(w.index_path);
    if (w.data_created)
        platform::remove_file(w.data_path);
}

void keep_writes(base_writer& w)
{
    w.undo.clear();
    w.data_created = false;
    w.index_created = false;
    // What stands now is what a later failure comes back to.
    for (which_file f : {which_file::data, which_file::index}) {
        std::uint64_t& size = size_as_found(w, f);
        if (!handle(w, f) || !platform::size_of(handle(w, f), size))
            size = unknown_size;
    }
}

} // namespace squish
