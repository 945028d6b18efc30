// The Squish area scanner. It works from the index: every entry above the
// lastread UID costs one seek and one read of the frame and message headers;
// every other entry costs a comparison.
#include "squish/scan_squish.h"

#include <algorithm>
#include <new>
#include <vector>

#include "platform/console.h"
#include "platform/dir.h"
#include "platform/dos_path.h"
#include "platform/file.h"
#include "platform/le.h"
#include "squish/records.h"

namespace squish {

namespace {

// An index up to this size is read whole in one read; a larger one (a
// damaged or hostile file) is read through once to see that it reads whole,
// then again piece by piece as the scan goes.
constexpr std::uint64_t whole_index_limit = 1 << 20;
constexpr std::size_t index_piece = 1 << 20;
constexpr std::uint32_t max_header_len = 32768;
constexpr std::uint32_t max_frame_buffer = 65535;

enum class index_read { ok, failed, no_memory };

// The index, whole or in pieces; entries are asked for in rising order.
struct index_view {
    platform::file_handle file; // open while read in pieces
    std::vector<std::uint8_t> bytes;
    std::uint64_t size = 0;
    std::uint64_t first = 0;    // entry number of bytes[0]
    std::uint64_t count = 0;    // whole entries held in bytes

    index_read load()
    {
        try {
            bytes.resize(size <= whole_index_limit ? size + 100 : index_piece);
        } catch (const std::bad_alloc&) {
            return index_read::no_memory;
        }
        if (size == 0)
            return index_read::failed;
        if (size <= whole_index_limit) {
            platform::transfer t = platform::read_bytes(file, std::span(bytes).first(size));
            platform::close_file(file);
            count = size / index_entry_size;
            return t.err == 0 && t.count == size ? index_read::ok : index_read::failed;
        }
        for (std::uint64_t left = size; left > 0;) {
            std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(left, bytes.size()));
            if (!platform::read_exact(file, std::span(bytes).first(n)))
                return index_read::failed;
            left -= n;
        }
        count = 0;
        return index_read::ok;
    }

    // The entry at position p, or false when the index cannot be read there.
    bool entry(std::uint64_t p, squish_index_entry& e)
    {
        if (p < first || p >= first + count) {
            std::uint64_t want = std::min<std::uint64_t>(index_piece / index_entry_size,
                                                         size / index_entry_size - p);
            std::span<std::uint8_t> piece = std::span(bytes).first(static_cast<std::size_t>(want * index_entry_size));
            if (!file || !platform::seek_to(file, p * index_entry_size) || !platform::read_exact(file, piece))
                return false;
            first = p;
            count = want;
        }
        std::size_t at = static_cast<std::size_t>((p - first) * index_entry_size);
        e = decode_squish_index_entry(std::span(bytes).subspan(at).first<index_entry_size>());
        return true;
    }
};

// The fields of a base header of header_len bytes (132 at least).
squish_base_header decode_stored_header(const std::vector<std::uint8_t>& stored)
{
    base_header_bytes b{};
    std::copy_n(stored.begin(), std::min(stored.size(), b.size()), b.begin());
    return decode_squish_base_header(b);
}

template <typename T>
bool allocate(std::vector<T>& v, std::size_t n)
{
    try {
        v.resize(n);
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

} // namespace

report::scan_result scan_squish(report::summary_report& report, std::string_view area_path,
                                std::string_view area_tag, const report::user_name& user,
                                bool summary_enabled)
{
    using report::scan_result;
    std::string shown(area_path);
    for (char& c : shown)
        c = platform::upper_ascii(c);
    platform::print("\nScanning SQUISH: ");
    platform::print(shown);
    platform::print("\n");
    const std::string base(area_path);

    std::uint32_t last_read_uid = 0;
    platform::file_handle lastread = platform::open_file(base + ".sql", platform::access::read);
    if (!lastread) {
        platform::print_line("Could not open LASTREAD read file");
    } else {
        std::array<std::uint8_t, lastread_size> b;
        bool whole = platform::read_exact(lastread, b);
        platform::close_file(lastread);
        if (!whole) {
            platform::print_line("Error #SD1: reading .SQL file");
            return scan_result::none;
        }
        last_read_uid = decode_squish_lastread(b).last_read_uid;
    }

    index_view index;
    platform::file_lookup found = platform::find_file(base + ".sqi");
    if (found.status == platform::found::yes)
        index.file = platform::open_native(found.path, platform::access::read);
    if (found.status != platform::found::yes || !index.file) {
        platform::print_line("Error #SL4: could not open index file");
        return scan_result::none;
    }
    index.size = found.size;
    switch (index.load()) {
    case index_read::ok: break;
    case index_read::no_memory:
        platform::print_line("Error #SMM2: fatal - memory allocation error");
        return scan_result::fatal;
    case index_read::failed:
        platform::print_line("Error #SL3: during index file read");
        return scan_result::none;
    }
    const std::uint64_t entry_count = index.size / index_entry_size;

    platform::file_handle data = platform::open_file(base + ".sqd", platform::access::read);
    if (!data) {
        platform::print_line("Error #SL5: could not open message file");
        return scan_result::none;
    }
    std::array<std::uint8_t, 2> len_bytes;
    if (!platform::read_exact(data, len_bytes)) {
        platform::print_line("Error #SL6: reading message file");
        return scan_result::none;
    }
    const std::uint32_t header_len = platform::get_u16(len_bytes, 0);
    std::vector<std::uint8_t> stored;
    if (!allocate(stored, header_len + 1)) {
        platform::print_line("Error #SM7: fatal - Memory Allocation Error");
        return scan_result::fatal;
    }
    if (!platform::seek_to(data, 0)) {
        platform::print_line("Error #SL7: Could not read message file");
        return scan_result::none;
    }
    stored.resize(header_len);
    bool header_ok = header_len >= min_header_len && header_len <= max_header_len &&
                     platform::read_exact(data, stored);
    const squish_base_header h = header_ok ? decode_stored_header(stored) : squish_base_header{};
    const std::uint32_t frame_buffer_size = h.frame_header_size + msg_header_size + 10;
    if (!header_ok || frame_buffer_size > max_frame_buffer) {
        platform::print_line("Error #SL8: reading message file");
        return scan_result::none;
    }

    if (last_read_uid == 0)
        last_read_uid = h.high_water;
    if (!(h.next_uid - 1u > last_read_uid))
        return scan_result::none;

    std::vector<std::uint8_t> frame;
    if (!allocate(frame, frame_buffer_size)) {
        platform::print_line("Error #SM9: fatal - Memory Allocation Error");
        return scan_result::fatal;
    }
    std::span<std::uint8_t> headers = std::span(frame).first(h.frame_header_size + msg_header_size);

    bool matched = false;
    bool section_open = false;
    const auto msg_count = static_cast<std::int32_t>(h.msg_count);
    const std::uint64_t positions = msg_count <= 0 ? 0 : std::min<std::uint64_t>(static_cast<std::uint64_t>(msg_count), entry_count);
    for (std::uint64_t p = 0; p < positions; p++) {
        squish_index_entry e;
        if (!index.entry(p, e)) {
            platform::print_line("Error #SL3: during index file read");
            return scan_result::none;
        }
        if (e.msg_uid <= last_read_uid || e.frame_offset < header_len)
            continue;
        if (!platform::seek_to(data, e.frame_offset)) {
            platform::print_line("Error #SS10: Could not Seek in message file");
            return scan_result::none;
        }
        if (!platform::read_exact(data, headers)) {
            platform::print_line("Error #SS11: reading file during scan");
            return scan_result::none;
        }
        std::span<std::uint8_t> msg = headers.subspan(h.frame_header_size);
        std::span<std::uint8_t> to_name = msg.subspan(to_name_at, 36);
        if (report::is_own_summary(report::field_text(msg.subspan(from_name_at, 36)),
                                   report::field_text(msg.subspan(subject_at, 72))))
            continue;
        if (!report::is_for_user(to_name, user))
            continue;
        report::report_match(static_cast<std::int16_t>(p + 1), report::field_text(msg.subspan(from_name_at, 36)),
                             report::field_text(msg.subspan(subject_at, 72)), area_tag, summary_enabled,
                             section_open, report);
        matched = true;
    }
    return matched ? scan_result::matched : scan_result::none;
}

} // namespace squish
