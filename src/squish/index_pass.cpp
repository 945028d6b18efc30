// The one read of an index and the copies made on the way.
#include "squish/index_pass.h"

#include <algorithm>
#include <vector>

#include "platform/memory.h"
#include "squish/lines.h"

namespace squish {

namespace {

struct copy_buffer {
    std::vector<std::uint8_t> bytes;
};

// Hands the entry at view position pos to the watch and the copies.
void take(index_pass& p, std::uint64_t pos, std::span<const std::uint8_t, index_entry_size> e, copy_buffer* out)
{
    if (pos == p.watch)
        p.watched = decode_squish_index_entry(e);
    for (int c = 0; c < 2; c++)
        if (p.copies[c].to != nullptr && pos != p.copies[c].skip)
            out[c].bytes.insert(out[c].bytes.end(), e.begin(), e.end());
}

bool flush(index_pass& p, copy_buffer* out)
{
    for (int c = 0; c < 2; c++) {
        if (p.copies[c].to != nullptr && !out[c].bytes.empty() && !platform::write_exact(*p.copies[c].to, out[c].bytes))
            return false;
        out[c].bytes.clear();
    }
    return true;
}

} // namespace

namespace {

// The entries of one piece read at entry number at: each UID seen, and each
// entry but the dropped one handed on at its view position pos.
void take_piece(index_pass& p, std::span<const std::uint8_t> piece, std::uint64_t at, std::uint64_t& pos,
                copy_buffer* out)
{
    const std::uint64_t n = piece.size() / index_entry_size;
    for (std::uint64_t i = 0; i < n; i++) {
        auto e = piece.subspan(static_cast<std::size_t>(i * index_entry_size)).first<index_entry_size>();
        p.max_uid = std::max(p.max_uid, decode_squish_index_entry(e).msg_uid);
        if (at + i != p.view.dropped)
            take(p, pos++, e, out);
    }
}

// After the entries read: the one the view makes, then each copy's tail.
void take_made_entries(index_pass& p, std::uint64_t& pos, copy_buffer* out)
{
    if (p.view.made_last) {
        index_entry_bytes e = encode_squish_index_entry(p.view.last);
        take(p, pos++, e, out);
    }
    for (int c = 0; c < 2; c++)
        if (p.copies[c].to != nullptr && p.copies[c].add_tail) {
            index_entry_bytes e = encode_squish_index_entry(p.copies[c].tail);
            out[c].bytes.insert(out[c].bytes.end(), e.begin(), e.end());
        }
}

bool sync_copies(index_pass& p)
{
    for (int c = 0; c < 2; c++)
        if (p.copies[c].to != nullptr && !platform::sync_file(*p.copies[c].to))
            return false;
    return true;
}

} // namespace

error_line run_index_pass(base_writer& w, index_pass& p, error_line read_failed, error_line write_failed)
{
    std::vector<std::uint8_t> block;
    copy_buffer out[2];
    if (!platform::allocated([&] {
            block.resize(index_piece_bytes);
            for (int c = 0; c < 2; c++)
                if (p.copies[c].to != nullptr)
                    out[c].bytes.reserve(index_piece_bytes + index_entry_size);
        }))
        return lines::dm14_memory;
    std::uint64_t pos = 0;
    for (std::uint64_t at = 0; at < p.view.read;) {
        std::uint64_t n = std::min<std::uint64_t>(index_piece_entries, p.view.read - at);
        std::span<std::uint8_t> piece = std::span(block).first(static_cast<std::size_t>(n * index_entry_size));
        if (!msgbase::read_at(index(w), at * index_entry_size, piece))
            return read_failed;
        take_piece(p, piece, at, pos, out);
        if (!flush(p, out))
            return write_failed;
        at += n;
    }
    take_made_entries(p, pos, out);
    if (!flush(p, out) || !sync_copies(p))
        return write_failed;
    return {};
}

} // namespace squish
