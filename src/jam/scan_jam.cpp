// The JAM area scanner: lastread, header block, index, messages. The index
// is read once in pieces; the headers of the new messages of a piece come
// through the header window, in index order, and an old or deleted entry
// costs a comparison.
#include "jam/scan_jam.h"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "jam/base_reader.h"
#include "jam/crc.h"
#include "jam/file_names.h"
#include "jam/lines.h"
#include "jam/records.h"
#include "msgbase/format.h"
#include "platform/ascii_case.h"
#include "platform/console.h"
#include "platform/dir.h"
#include "platform/file.h"
#include "platform/text_field.h"
#include "report/lines.h"

namespace jam {

namespace {

// The last_read_msg of the first whole record with the user's CRC; 0 when
// there is none, when the file cannot be opened, and after a failed read.
std::uint32_t read_lastread(report::run_context& run, const std::string& path, std::uint32_t user_crc)
{
    std::string posix_path;
    platform::file_handle f = platform::open_file(run.disk, path, platform::access::read, posix_path);
    if (!f) {
        report::warn_unreadable(posix_path, f.err);
        platform::print_line(run.console, report::lines::no_lastread);
        return 0;
    }
    std::vector<std::uint8_t> piece(lastread_piece_records * lastread_size);
    for (;;) {
        platform::transfer t = platform::read_bytes(f, piece);
        if (t.err != 0)
            report::warn_unreadable(posix_path, t.err);
        if (const std::optional<std::uint32_t> last = user_last_read(std::span(piece).first(t.count), user_crc))
            return *last;
        if (t.err != 0 || t.count < piece.size())
            return 0;
    }
}

struct header_file {
    platform::file_handle file;
    std::string path; // for the warning of a read that fails
    jam_header_block block;
    std::uint64_t size = 0;
};

report::error_line open_header_file(platform::disk& disk, const std::string& path, header_file& h)
{
    h.file = platform::open_file(disk, path, platform::access::read, h.path);
    if (!h.file) {
        report::warn_unreadable(h.path, h.file.err);
        return lines::jl1_header_open;
    }
    header_block_bytes b;
    platform::transfer t = platform::read_bytes_at(h.file, 0, b);
    if (t.err != 0)
        report::warn_unreadable(h.path, t.err);
    if (t.err != 0 || t.count != b.size() || !platform::size_of(h.file, h.size))
        return lines::jl2_header_read;
    h.block = decode_jam_header_block(b);
    if (h.block.signature != signature)
        return lines::jl2_header_read;
    return {};
}

report::error_line open_index(platform::disk& disk, const std::string& path, platform::file_handle& file,
                              index_reader& index, std::string& index_path)
{
    platform::file_lookup found = platform::find_file(disk, path);
    if (found.status == platform::found::error)
        report::warn_unreadable(found.path, found.err);
    if (found.status == platform::found::yes)
        file = platform::open_native(found.path, platform::access::read);
    if (found.status == platform::found::yes && !file)
        report::warn_unreadable(found.path, file.err);
    if (found.status != platform::found::yes || !file)
        return lines::jl3_index_open;
    index.file = &file;
    index.size = found.size;
    index_path = found.path;
    return {};
}

// What one scan call carries from message to message.
struct scan_state {
    report::scan_context& ctx;
    std::string_view area_tag;
    std::uint32_t base_msg_num;
    std::uint32_t last_read;
    bool section_open = false;
};

// The number of the message at an index position, which JAM keeps in 32
// bits (it wraps as the base's own numbers do).
report::msg_number number_of(const scan_state& s, std::uint64_t position)
{
    return static_cast<std::uint32_t>(s.base_msg_num + position);
}

// The entries of a piece whose headers the scan reads: numbered above
// lastread and not deleted.
void collect_new(const index_reader& index, const index_piece& piece, const scan_state& s,
                 std::vector<wanted_header>& out)
{
    out.clear();
    for (std::size_t i = 0; i < piece.count; i++) {
        jam_index_entry e = piece_entry(index, i);
        if (e.hdr_offset != deleted_offset && number_of(s, piece.first + i) > s.last_read)
            out.push_back({piece.first + i, e.hdr_offset});
    }
}

// The recipient rule on the receiver: by its bytes, and else, when a name
// is compared as text, in the charset of the kludges among the subfields
// already read. declared gets the charset whenever it was read, once a
// message.
bool test_recipient(scan_state& s, const header_view& v, message_names& names,
                 std::optional<platform::charset>& declared)
{
    if (report::is_for_user(names.receiver, s.ctx.user)) {
        if (platform::decodes_fields(s.ctx.run.console))
            declared = charset_of_subfields(v.subfields, v.header.subfield_len);
        return true;
    }
    if (!report::wants_charset(s.ctx.user))
        return false;
    declared = charset_of_subfields(v.subfields, v.header.subfield_len);
    return report::is_for_user_as_text(s.ctx, platform::field_text(names.receiver), declared);
}

// One new message: the recipient rule on its receiver, and its lines when
// it is for the user.
void examine(scan_state& s, std::uint64_t position, const header_view& v)
{
    if ((v.header.attribute & attribute_deleted) != 0)
        return;
    message_names names = walk_subfields(v.subfields, v.header.subfield_len);
    const std::string_view sender = platform::field_text(names.sender);
    const std::string_view subject = platform::field_text(names.subject);
    if (report::is_own_summary(sender, subject))
        return;
    std::optional<platform::charset> declared;
    if (!test_recipient(s, v, names, declared))
        return;
    report::report_match(s.ctx, s.area_tag, s.section_open, number_of(s, position), sender, subject, declared);
}

// The files of a scan, for the warnings of reads that fail.
struct scanned_files {
    const std::string& index;
    const std::string& header;
};

report::error_line scan_messages(scan_state& s, index_reader& index, header_window& window, const scanned_files& f)
{
    // Room for a whole piece at once, so that no new message costs an
    // allocation.
    std::vector<wanted_header> wanted;
    wanted.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(index_piece_entries, index.size / index_entry_size)));
    for (;;) {
        index_piece piece;
        switch (next_index_piece(index, piece)) {
        case piece_read::end: return {};
        case piece_read::failed: report::warn_unreadable(f.index, index.err); return lines::jl4_index_read;
        case piece_read::ok: break;
        }
        collect_new(index, piece, s, wanted);
        for (std::size_t i = 0; i < wanted.size(); i++) {
            header_view v;
            const header_status st = fetch_header(window, std::span(wanted).subspan(i), subfield_look, v);
            if (st == header_status::failed && window.err != 0)
                report::warn_unreadable(f.header, window.err);
            if (st != header_status::ok)
                return lines::js5_message_header;
            examine(s, wanted[i].position, v);
        }
    }
}

} // namespace

report::outcome scan_jam(report::scan_context& ctx, std::string_view area_path, std::string_view area_tag,
                         std::string_view shown)
{
    report::run_context& run = ctx.run;
    report::print_scanning(run.console, msgbase::facts(msgbase::format::jam).scanning_label, shown);
    const std::string base(area_path);
    const std::uint32_t last_read = read_lastread(run, file_path(base, base_file::lastread), jam_crc(ctx.user.full));

    header_file headers;
    if (report::error_line e = open_header_file(run.disk, file_path(base, base_file::header), headers); !e.empty()) {
        platform::print_line(run.console, e);
        return report::outcome::area_abandoned;
    }
    platform::file_handle index_file;
    index_reader index;
    std::string index_path;
    if (report::error_line e = open_index(run.disk, file_path(base, base_file::index), index_file, index, index_path);
        !e.empty()) {
        platform::print_line(run.console, e);
        return report::outcome::area_abandoned;
    }
    header_window window;
    init_window(window, headers.file, headers.size, true);
    scan_state s{ctx, area_tag, headers.block.base_msg_num, last_read};
    if (report::error_line e = scan_messages(s, index, window, {index_path, headers.path}); !e.empty()) {
        platform::print_line(run.console, e);
        return report::outcome::area_abandoned;
    }
    return report::outcome::ok;
}

} // namespace jam
