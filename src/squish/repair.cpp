// The repair of an unfinished append.
#include "squish/repair.h"

#include <algorithm>
#include <new>
#include <vector>

#include "report/report.h"
#include "squish/base_check.h"
#include "squish/hash.h"

namespace squish {

namespace {

constexpr error_line data_read_failed = "Error #DL9: fatal - Could not read message file";
constexpr error_line index_read_failed = "Error #DL17: fatal - Could not read index file";
constexpr error_line link_seek_failed = "Error #DL9: fatal - Could not read message file";
constexpr error_line link_write_failed = "Error #DW10: fatal - Could not write message file";
constexpr error_line entry_write_failed = "Error #DW28: fatal - Could not write index file";
constexpr std::uint64_t max_repaired_messages = 1 << 18;

struct chain_frame {
    std::uint32_t at = 0;
    squish_frame_header header;
};

// The chain that the committed header describes: from first_frame to the
// frame before last_frame (as last_frame's own header names it), then
// last_frame. At most msg_count + 1 frames are followed.
repair_outcome walk_chain(base_writer& w, const squish_base_header& h, std::vector<chain_frame>& chain,
                          error_line& failed)
{
    if (h.msg_count == 0)
        return h.first_frame == 0 && h.last_frame == 0 ? repair_outcome::repaired : repair_outcome::damaged;
    chain_frame last{h.last_frame, {}};
    if (h.last_frame == 0 || !read_frame_header(w.data, h.last_frame, last.header)) {
        failed = data_read_failed;
        return h.last_frame == 0 ? repair_outcome::damaged : repair_outcome::failed;
    }
    if (!frame_is_sound(h, w.data_size, last.at, last.header))
        return repair_outcome::damaged;
    const std::uint32_t before_last = last.header.prev_frame;
    if (before_last == 0) {
        if (h.first_frame != h.last_frame)
            return repair_outcome::damaged;
    } else {
        std::uint32_t at = h.first_frame;
        for (;;) {
            if (chain.size() >= h.msg_count || at == 0 || at == h.last_frame)
                return repair_outcome::damaged;
            chain_frame c{at, {}};
            if (!read_frame_header(w.data, at, c.header)) {
                failed = data_read_failed;
                return repair_outcome::failed;
            }
            if (!frame_is_sound(h, w.data_size, at, c.header))
                return repair_outcome::damaged;
            chain.push_back(c);
            if (at == before_last)
                break;
            at = c.header.next_frame;
        }
    }
    chain.push_back(last);
    // A trim that spared skip_msg messages and had not yet unlinked the
    // dropped one: it is the one after the first skip_msg.
    const std::uint32_t k = h.skip_msg;
    bool trim_due = h.max_msgs != 0 && static_cast<std::int32_t>(h.max_msgs) <= static_cast<std::int32_t>(h.msg_count);
    if (chain.size() == std::uint64_t{h.msg_count} + 1 && trim_due && k >= 1 && k + 1 < chain.size())
        chain.erase(chain.begin() + k);
    return chain.size() == h.msg_count ? repair_outcome::repaired : repair_outcome::damaged;
}

// The entries of the index as it stands, as far as an unfinished append
// can have put the chain's: msg_count + 1 of them at most.
bool read_index(base_writer& w, const squish_base_header& h, std::vector<squish_index_entry>& entries)
{
    std::uint64_t n = std::min<std::uint64_t>(w.index_size / index_entry_size, std::uint64_t{h.msg_count} + 1);
    std::vector<std::uint8_t> piece(std::min<std::uint64_t>(n, 5300) * index_entry_size);
    entries.reserve(static_cast<std::size_t>(n));
    for (std::uint64_t at = 0; at < n;) {
        std::uint64_t count = std::min<std::uint64_t>(n - at, 5300);
        std::span<std::uint8_t> bytes = std::span(piece).first(static_cast<std::size_t>(count * index_entry_size));
        if (!read_at(w.index, at * index_entry_size, bytes))
            return false;
        for (std::uint64_t i = 0; i < count; i++)
            entries.push_back(decode_squish_index_entry(bytes.subspan(static_cast<std::size_t>(i * index_entry_size)).first<index_entry_size>()));
        at += count;
    }
    return true;
}

} // namespace

repair_outcome repair_unfinished(base_writer& w, const squish_base_header& h, error_line& failed)
{
    // What an unfinished append leaves: an index at most one entry short,
    // or one that holds more than msg_count entries. A base of more
    // messages than the repair would hold in memory is left alone.
    const std::uint64_t entries = w.index_size / index_entry_size;
    if (h.msg_count > entries + 1 || h.msg_count > max_repaired_messages)
        return repair_outcome::damaged;

    std::vector<chain_frame> chain;
    std::vector<squish_index_entry> current;
    try {
        repair_outcome walked = walk_chain(w, h, chain, failed);
        if (walked != repair_outcome::repaired)
            return walked;
        if (!read_index(w, h, current)) {
            failed = index_read_failed;
            return repair_outcome::failed;
        }
    } catch (const std::bad_alloc&) {
        return repair_outcome::damaged;
    }
    std::vector<squish_index_entry> by_offset = current;
    std::stable_sort(by_offset.begin(), by_offset.end(),
                     [](const auto& a, const auto& b) { return a.frame_offset < b.frame_offset; });

    std::vector<squish_index_entry> wanted;
    for (const chain_frame& c : chain) {
        auto hit = std::lower_bound(by_offset.begin(), by_offset.end(), c.at,
                                    [](const auto& e, std::uint32_t at) { return e.frame_offset < at; });
        if (hit != by_offset.end() && hit->frame_offset == c.at) {
            wanted.push_back(*hit);
            continue;
        }
        if (c.at != h.last_frame)
            return repair_outcome::damaged; // no UID to give it
        // The new message of the unfinished append: its UID was next_uid
        // before the header went up by one.
        msg_header_bytes m;
        if (!read_at(w.data, std::uint64_t{c.at} + h.frame_header_size, m)) {
            failed = data_read_failed;
            return repair_outcome::failed;
        }
        squish_msg_header mh = decode_squish_msg_header(m);
        wanted.push_back({c.at, h.next_uid - 1u, squish_hash(report::field_text(mh.to_name))});
    }

    // The base as repaired must be sound, or nothing is written: its frames
    // are (the walk saw to that), and so must its UIDs be.
    std::uint32_t last_uid = 0;
    for (const squish_index_entry& e : wanted) {
        if (e.msg_uid <= last_uid || e.msg_uid >= h.next_uid)
            return repair_outcome::damaged;
        last_uid = e.msg_uid;
    }

    // The links, then the index; nothing was written before this point.
    for (std::size_t i = 0; i < chain.size(); i++) {
        std::uint32_t prev = i == 0 ? 0 : chain[i - 1].at;
        std::uint32_t next = i + 1 == chain.size() ? 0 : chain[i + 1].at;
        const squish_frame_header& f = chain[i].header;
        error_line e;
        if (f.prev_frame != prev &&
            !(e = write_u32_at(w, which_file::data, std::uint64_t{chain[i].at} + prev_frame_at, prev, link_seek_failed,
                               link_write_failed)).empty()) {
            failed = e;
            return repair_outcome::failed;
        }
        if (f.next_frame != next &&
            !(e = write_u32_at(w, which_file::data, std::uint64_t{chain[i].at} + next_frame_at, next, link_seek_failed,
                               link_write_failed)).empty()) {
            failed = e;
            return repair_outcome::failed;
        }
    }
    for (std::size_t i = 0; i < wanted.size(); i++) {
        const squish_index_entry& e = wanted[i];
        if (i < current.size() && current[i].frame_offset == e.frame_offset && current[i].msg_uid == e.msg_uid &&
            current[i].name_hash == e.name_hash)
            continue;
        error_line err = write_at(w, which_file::index, i * index_entry_size, encode_squish_index_entry(e),
                                  entry_write_failed, entry_write_failed);
        if (!err.empty()) {
            failed = err;
            return repair_outcome::failed;
        }
    }
    // Entries past the chain's are no messages of the base.
    if (error_line err = truncate_to(w, which_file::index, wanted.size() * index_entry_size, entry_write_failed);
        !err.empty()) {
        failed = err;
        return repair_outcome::failed;
    }
    if (!platform::sync_file(w.data)) {
        failed = link_write_failed;
        return repair_outcome::failed;
    }
    if (!platform::sync_file(w.index)) {
        failed = entry_write_failed;
        return repair_outcome::failed;
    }
    // The repair stands on its own: a failure of the append that follows
    // does not take it back.
    keep_writes(w);
    return repair_outcome::repaired;
}

} // namespace squish
