// The index in pieces, the header window and the subfield walk.
#include "jam/base_reader.h"

#include <algorithm>

namespace jam {

// Reads the index in pieces and message headers through one reused window, then picks names,
// single values and the charset out of the subfield bytes. Callers draw pieces with
// next_index_piece while it returns ok and decode their entries with piece_entry. init_window
// comes before fetch_header, which refills the window when it does not hold the wanted bytes. The
// subfields fetch_header hands out are a view into that window, so they must be used or copied
// before the next fetch. The subfield walks take those bytes with the full subfield_len and end
// quietly at the first subfield that does not fit.
piece_read next_index_piece(index_reader& r, index_piece& piece)
{
    const std::uint64_t entries = r.size / index_entry_size;
    if (r.next >= entries)
        return piece_read::end;
    if (r.bytes.size() != index_piece_entries * index_entry_size)
        r.bytes.resize(index_piece_entries * index_entry_size);
    // With 10000 entries left the first call takes 8192 and the second 1808.
    const std::uint64_t want = std::min<std::uint64_t>(index_piece_entries, entries - r.next);
    std::span<std::uint8_t> into = std::span(r.bytes).first(static_cast<std::size_t>(want * index_entry_size));
    platform::transfer t = platform::read_bytes_at(*r.file, r.next * index_entry_size, into);
    r.err = t.err;
    // Neither next nor piece has changed yet, so another call tries the same entries again.
    if (t.err != 0)
        return piece_read::failed;
    // A file cut since it was opened ends where it ends now.
    piece.first = r.next;
    piece.count = t.count / index_entry_size;
    // A short read moves next to the end, so the following call returns end instead of reading at
    // the cut again.
    r.next = t.count == into.size() ? r.next + want : entries;
    return piece.count == 0 ? piece_read::end : piece_read::ok;
}

// i counts from the start of the latest piece and must be below its count; the entry's number in
// the index is piece.first + i. The next piece overwrites these bytes.
jam_index_entry piece_entry(const index_reader& r, std::size_t i)
{
    return decode_jam_index_entry(std::span(r.bytes).subspan(i * index_entry_size).first<index_entry_size>());
}

void init_window(header_window& w, platform::file_handle& file, std::uint64_t file_size, bool may_grow)
{
    w.file = &file;
    w.file_size = file_size;
    w.may_grow = may_grow;
    w.size_retaken = false;
    msgbase::make_window(w.bytes, header_window_size);
}

std::uint64_t plan_window_end(std::span<const wanted_header> wanted, std::size_t look, std::uint64_t file_size)
{
    const std::uint64_t start = wanted.front().offset;
    const std::uint64_t limit = start + header_window_size;
    std::uint64_t end = start + msg_header_size + look;
    for (const wanted_header& h : wanted.subspan(1)) {
        // The first header that starts before the window or does not fit in it ends the plan, even
        // if later ones would fit. For offsets 1024, 1500 and 70000 the limit is 66560, so the
        // window covers the first two and ends look bytes after the fixed part of the second.
        if (h.offset < start || h.offset + msg_header_size > limit)
            break;
        end = std::max<std::uint64_t>(end, std::uint64_t{h.offset} + msg_header_size + look);
    }
    return std::min({end, limit, file_size});
}

namespace {

// A new window from at to end; false when the read failed.
bool refill(header_window& w, std::uint64_t at, std::uint64_t end)
{
    // Emptied before the read, so that old bytes are not taken for those at the new offset.
    w.bytes.start = at;
    w.bytes.held = 0;
    if (end <= at)
        return true;
    platform::transfer t = msgbase::fill_window(w.bytes, *w.file, at, static_cast<std::size_t>(end - at));
    w.reads++;
    w.err = t.err;
    return t.err == 0;
}

// Whether the file reaches to end, taking its size once more if it may have
// grown since.
bool reaches(header_window& w, std::uint64_t end)
{
    if (end <= w.file_size)
        return true;
    if (!w.may_grow || w.size_retaken)
        return false;
    // Set before the size is asked for, so a failed attempt also uses up the one retake of this
    // window.
    w.size_retaken = true;
    std::uint64_t now = 0;
    if (platform::size_of(*w.file, now))
        w.file_size = std::max(w.file_size, now);
    return end <= w.file_size;
}

} // namespace

header_status fetch_header(header_window& w, std::span<const wanted_header> wanted, std::size_t look,
                           header_view& out)
{
    const std::uint64_t at = wanted.front().offset;
    look = std::min(look, subfield_look);
    if (!reaches(w, at + msg_header_size))
        return header_status::past_end;
    if (!msgbase::holds(w.bytes, at, msg_header_size)) {
        if (!refill(w, at, plan_window_end(wanted, look, w.file_size)))
            return header_status::failed;
        // Fewer bytes than the size taken promised: the read, not the base,
        // failed (a writer that holds the lock must not count the header out).
        if (!msgbase::holds(w.bytes, at, msg_header_size))
            return header_status::failed;
    }
    std::span<const std::uint8_t> held = msgbase::bytes_from(w.bytes, at);
    out.header = decode_jam_msg_header(held.first<msg_header_size>());
    // Checked before subfield_len is used: a length from unsigned bytes could report past_end and
    // use up the size retake.
    if (out.header.signature != signature)
        return header_status::unsigned_header;
    // The full length must lie inside the file, even where it exceeds look and just its first
    // bytes are handed out.
    if (!reaches(w, at + msg_header_size + out.header.subfield_len))
        return header_status::past_end;
    const std::size_t want = std::min<std::size_t>(out.header.subfield_len, look);
    // A window planned from an earlier header can end inside this one's subfields. The new window
    // starts at this header again, so that the fixed part and the subfields lie in one piece.
    if (!msgbase::holds(w.bytes, at + msg_header_size, want)) {
        if (!refill(w, at, std::min(at + msg_header_size + want, w.file_size)))
            return header_status::failed;
        if (!msgbase::holds(w.bytes, at + msg_header_size, want))
            return header_status::failed;
        // The refill replaced the window's contents, so the span is taken anew; out.header is
        // already decoded and stays valid.
        held = msgbase::bytes_from(w.bytes, at);
    }
    out.subfields = held.subspan(msg_header_size, want);
    return header_status::ok;
}

namespace {

// The value of a subfield up to its first NUL, at most width bytes, into a
// NUL-terminated field of width + 1 bytes.
template <std::size_t N>
void take_field(std::array<std::uint8_t, N>& field, std::span<const std::uint8_t> data)
{
    // Leaving out one byte of the field means the fill below always writes at least one NUL.
    data = data.first(std::min(data.size(), N - 1));
    auto nul = std::find(data.begin(), data.end(), std::uint8_t{0});
    std::fill(std::copy(data.begin(), nul, field.begin()), field.end(), std::uint8_t{0});
}

} // namespace

message_names walk_subfields(std::span<const std::uint8_t> subfields, std::uint32_t subfield_len)
{
    message_names names;
    bool have_sender = false, have_receiver = false, have_subject = false;
    std::uint64_t pos = 0;
    while (pos + subfield_header_size <= subfields.size()) {
        const jam_subfield_header s =
            decode_jam_subfield_header(subfields.subspan(static_cast<std::size_t>(pos)).first<subfield_header_size>());
        const std::uint64_t data = pos + subfield_header_size;
        // The sums are 64-bit, so even a dat_len of 0xFFFFFFFF cannot wrap round and pass this
        // test.
        if (data + s.dat_len > subfield_len)
            break;
        bool* have = s.lo_id == subfield_sender     ? &have_sender
                     : s.lo_id == subfield_receiver ? &have_receiver
                     : s.lo_id == subfield_subject  ? &have_subject
                                                    : nullptr;
        if (have != nullptr && !*have) {
            const std::size_t width = s.lo_id == subfield_subject ? names.subject.size() - 1 : names.sender.size() - 1;
            const std::uint64_t take = std::min<std::uint64_t>(s.dat_len, width);
            // Just the bytes that are kept have to be present: a subject of 5000 bytes needs its
            // first 71, and the step past it then ends the loop.
            if (data + take > subfields.size())
                break; // past the bytes that are looked at
            std::span<const std::uint8_t> value =
                subfields.subspan(static_cast<std::size_t>(data), static_cast<std::size_t>(take));
            if (s.lo_id == subfield_sender)
                take_field(names.sender, value);
            else if (s.lo_id == subfield_receiver)
                take_field(names.receiver, value);
            else
                take_field(names.subject, value);
            *have = true;
        }
        // Steps by the full dat_len, not by the shortened take, to land on the next subfield
        // header.
        pos = data + s.dat_len;
    }
    return names;
}

std::string_view subfield_value(std::span<const std::uint8_t> subfields, std::uint32_t subfield_len,
                                std::uint16_t lo_id)
{
    std::uint64_t pos = 0;
    while (pos + subfield_header_size <= subfields.size()) {
        const jam_subfield_header s =
            decode_jam_subfield_header(subfields.subspan(static_cast<std::size_t>(pos)).first<subfield_header_size>());
        const std::uint64_t data = pos + subfield_header_size;
        // Unlike walk_subfields, this needs the whole value in the bytes at hand, since the
        // returned view covers all of it and is not cut at a NUL.
        if (data + s.dat_len > subfield_len || data + s.dat_len > subfields.size())
            break;
        if (s.lo_id == lo_id)
            return {reinterpret_cast<const char*>(subfields.data() + data), static_cast<std::size_t>(s.dat_len)};
        pos = data + s.dat_len;
    }
    return {};
}

std::optional<platform::charset> charset_of_subfields(std::span<const std::uint8_t> subfields,
                                                      std::uint32_t subfield_len)
{
    platform::charset_kludges kludges;
    std::uint64_t pos = 0;
    // A CHRS kludge ends the search, while after any other the walk goes on, as a CHRS may still
    // follow.
    while (pos + subfield_header_size <= subfields.size() && kludges.seen != platform::kludge_seen::chrs) {
        const jam_subfield_header s =
            decode_jam_subfield_header(subfields.subspan(static_cast<std::size_t>(pos)).first<subfield_header_size>());
        const std::uint64_t data = pos + subfield_header_size;
        if (data + s.dat_len > subfield_len || data + s.dat_len > subfields.size())
            break;
        if (s.lo_id == subfield_ftskludge) {
            const auto* text = reinterpret_cast<const char*>(subfields.data() + data);
            platform::note_kludge(kludges, std::string_view(text, static_cast<std::size_t>(s.dat_len)));
        }
        pos = data + s.dat_len;
    }
    return platform::declared_charset(kludges);
}

} // namespace jam
