// The JAM summary writer: the lookup of the base, then either a new base or
// the checks, the repair of unfinished work, the recount and the append.
#include "jam/save_jam.h"

#include <cerrno>
#include <string>

#include "jam/base_reader.h"
#include "jam/file_names.h"
#include "jam/lines.h"
#include "jam/new_base.h"
#include "jam/records.h"
#include "jam/summary.h"
#include "msgbase/file_set.h"
#include "msgbase/lines.h"
#include "msgbase/lock.h"
#include "platform/console.h"
#include "platform/dir.h"
#include "platform/file.h"
#include "platform/text_field.h"
#include "report/lines.h"

namespace jam {

namespace {

using msgbase::error_line;
using msgbase::file_set;
using msgbase::set_file;

set_file& file_of(file_set& w, base_file f)
{
    return msgbase::file_of(w, f);
}

// The header file: found (an ordinary file), or missing with the name it is
// to get.
error_line look_up_header(platform::disk& disk, std::string_view net_area, std::string& path, bool& exists)
{
    platform::file_lookup l = platform::find_file(disk, file_path(net_area, base_file::header));
    if (l.status == platform::found::error || (l.status == platform::found::no && l.err == ELOOP))
        return lines::jw4_lookup;
    exists = l.status == platform::found::yes;
    if (exists) {
        path = std::move(l.path);
        return {};
    }
    platform::resolved_path r = platform::resolve_dos_path(disk, file_path(net_area, base_file::header));
    if (r.status != platform::found::yes && !r.last_missing)
        return lines::jw1_create; // no such directory
    path = std::move(r.path);
    return platform::is_hidden_path(path) ? lines::jw1_create : error_line{};
}

// The names of a new base's files; a leftover text, index or lastread file
// keeps its name, in whatever case it has.
error_line find_new_names(platform::disk& disk, std::string_view net_area, const std::string& header_path, base_names& names)
{
    names.paths[0] = header_path;
    for (std::size_t f = 1; f < names.paths.size(); f++) {
        platform::resolved_path r = platform::resolve_dos_path(disk, file_path(net_area, static_cast<base_file>(f)));
        if (r.status != platform::found::yes && !r.last_missing)
            return lines::jw1_create;
        names.paths[f] = std::move(r.path);
        names.exist[f] = r.status == platform::found::yes;
    }
    return {};
}

// The header file opened and locked, then its header block checked.
error_line open_header(file_set& w, const std::string& path, jam_header_block& block)
{
    set_file& h = file_of(w, base_file::header);
    h.path = path;
    h.handle = platform::open_native(path, platform::access::read_write);
    if (!h.handle)
        return lines::jw2_open;
    if (error_line e = msgbase::lock_base_file(h.handle); !e.empty())
        return e;
    if (!msgbase::take_size(h))
        return lines::jw2_open;
    if (h.size < header_block_size)
        return msgbase::lines::dw30_damaged;
    header_block_bytes b;
    if (!msgbase::read_at(h, 0, b))
        return lines::jw2_open;
    block = decode_jam_header_block(b);
    return block.signature == signature ? error_line{} : msgbase::lines::dw30_damaged;
}

// The text and index files; beside a bare header block a missing one is
// made empty, beside messages it is damage.
error_line open_companions(file_set& w, std::string_view net_area)
{
    for (base_file f : {base_file::text, base_file::index}) {
        set_file& file = file_of(w, f);
        platform::resolved_path r = platform::resolve_dos_path(w.disk, file_path(net_area, f));
        file.path = r.path;
        if (r.status == platform::found::yes) {
            file.handle = platform::open_native(r.path, platform::access::read_write);
            if (!file.handle || !msgbase::take_size(file))
                return lines::jw2_open;
            continue;
        }
        if (!r.last_missing)
            return lines::jw2_open;
        if (file_of(w, base_file::header).size > header_block_size)
            return msgbase::lines::dw30_damaged;
        platform::created_file made = platform::create_native(w.disk, r.path, platform::create_mode::exclusive);
        if (!made.file)
            return lines::jw1_create;
        file.handle = std::move(made.file);
        msgbase::note_created(w, slot(f));
        file.size = 0;
    }
    return {};
}

// What the index and the headers it names say: the messages a reader lists
// and where the last named header ends.
struct base_survey {
    std::uint64_t entries = 0;
    std::uint32_t listed = 0;
    std::uint64_t headers_end = header_block_size;
    bool named_signed = true; // every named header carries its signature
    std::optional<std::uint32_t> last_listed; // the offset of the last header a reader lists
};

void collect_named(const index_reader& index, const index_piece& piece, std::vector<wanted_header>& out)
{
    out.clear();
    for (std::size_t i = 0; i < piece.count; i++) {
        jam_index_entry e = piece_entry(index, i);
        if (e.hdr_offset != deleted_offset)
            out.push_back({piece.first + i, e.hdr_offset});
    }
}

// The named headers of one piece of the index, counted into the survey.
error_line survey_headers(header_window& window, const std::vector<wanted_header>& named, base_survey& s)
{
    for (std::size_t i = 0; i < named.size(); i++) {
        header_view v;
        header_status st = fetch_header(window, std::span(named).subspan(i), 0, v);
        if (st == header_status::failed)
            return lines::jw2_open;
        // The new header goes at the end of the file: an entry that names
        // bytes there would come to name it too.
        if (st == header_status::past_end)
            return msgbase::lines::dw30_damaged;
        if (st == header_status::unsigned_header) {
            s.named_signed = false;
            continue;
        }
        s.headers_end = std::max<std::uint64_t>(s.headers_end, std::uint64_t{named[i].offset} + msg_header_size +
                                                                    v.header.subfield_len);
        if ((v.header.attribute & attribute_deleted) == 0) {
            s.listed++;
            s.last_listed = named[i].offset;
        }
    }
    return {};
}

error_line survey_base(file_set& w, base_survey& s)
{
    set_file& idx = file_of(w, base_file::index);
    set_file& hdr = file_of(w, base_file::header);
    index_reader index{&idx.handle, idx.size, 0, {}};
    header_window window;
    init_window(window, hdr.handle, hdr.size, false);
    std::vector<wanted_header> named;
    s.entries = idx.size / index_entry_size;
    for (std::uint64_t read = 0;;) {
        index_piece piece;
        piece_read r = next_index_piece(index, piece);
        // Under the lock the index cannot have been cut: an end short of
        // its size is a read that failed, and every entry must be counted.
        if (r == piece_read::end)
            return read == s.entries ? error_line{} : lines::jw2_open;
        if (r == piece_read::failed)
            return lines::jw2_open;
        read += piece.count;
        collect_named(index, piece, named);
        if (error_line e = survey_headers(window, named, s); !e.empty())
            return e;
    }
}

// Whether the bytes past every named header are what this writer's own
// append leaves when it is stopped before its index entry: a piece of a
// header, or a whole summary header with nothing after it.
error_line own_tail(file_set& w, const base_survey& s, bool& ours)
{
    ours = false;
    set_file& hdr = file_of(w, base_file::header);
    const std::uint64_t size = hdr.size;
    if (!s.named_signed || size <= s.headers_end)
        return {};
    const std::uint64_t tail = size - s.headers_end;
    if (tail < msg_header_size) {
        ours = true;
        return {};
    }
    if (tail > msg_header_size + subfield_look)
        return {};
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(tail));
    if (!msgbase::read_at(hdr, s.headers_end, bytes))
        return lines::jw2_open;
    jam_msg_header h = decode_jam_msg_header(std::span(bytes).first<msg_header_size>());
    if (h.signature != signature || s.headers_end + msg_header_size + h.subfield_len < size)
        return {};
    message_names names = walk_subfields(std::span(bytes).subspan(msg_header_size), h.subfield_len);
    ours = report::is_own_summary(platform::field_text(names.sender), platform::field_text(names.subject));
    return {};
}

// A partial index entry, and this writer's own unfinished header, cut.
error_line repair_unfinished(file_set& w, platform::console& console, std::string_view net_area, base_survey& s,
                             bool& repaired)
{
    repaired = false;
    const std::uint64_t index_size = file_of(w, base_file::index).size;
    if (index_size % index_entry_size != 0) {
        if (error_line e = msgbase::cut(w, slot(base_file::index), index_size - index_size % index_entry_size,
                                        lines::jw2_open, lines::jw3_write);
            !e.empty())
            return e;
        repaired = true;
    }
    if (error_line e = survey_base(w, s); !e.empty())
        return e;
    bool ours = false;
    if (error_line e = own_tail(w, s, ours); !e.empty())
        return e;
    if (ours) {
        if (error_line e = msgbase::cut(w, slot(base_file::header), s.headers_end, lines::jw2_open, lines::jw3_write);
            !e.empty())
            return e;
        repaired = true;
    }
    if (repaired) {
        platform::print(console, report::lines::repaired_prefix);
        platform::print(console, net_area);
        platform::print(console, "\n");
    }
    return {};
}

std::span<const std::uint8_t> bytes_of(const std::string& s)
{
    return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

// Reads n bytes at offset of a file, when the file holds them.
bool read_held(set_file& f, std::uint64_t offset, std::uint64_t n, std::vector<std::uint8_t>& out)
{
    if (offset + n > f.size)
        return false;
    out.resize(static_cast<std::size_t>(n));
    return msgbase::read_at(f, offset, out);
}

// Whether the last message a reader lists is the summary this run would
// store: its sender, receiver and subject subfields, and its text. A
// header whose text has another length costs no more than its own read.
bool last_is_same_summary(file_set& w, const base_survey& survey, const jam_summary& s)
{
    set_file& hdr = file_of(w, base_file::header);
    std::vector<std::uint8_t> fixed, subfields, text;
    if (!survey.last_listed || !read_held(hdr, *survey.last_listed, msg_header_size, fixed))
        return false;
    const jam_msg_header h = decode_jam_msg_header(std::span(fixed).first<msg_header_size>());
    const std::uint64_t look = std::min<std::uint64_t>(h.subfield_len, subfield_look);
    if (h.txt_len != s.text.size() || !read_held(hdr, std::uint64_t{*survey.last_listed} + msg_header_size, look, subfields) ||
        !read_held(file_of(w, base_file::text), h.txt_offset, h.txt_len, text))
        return false;
    const report::stored_message m{subfield_value(subfields, h.subfield_len, subfield_sender),
                                   subfield_value(subfields, h.subfield_len, subfield_receiver),
                                   subfield_value(subfields, h.subfield_len, subfield_subject),
                                   {reinterpret_cast<const char*>(text.data()), text.size()}};
    return report::is_same_summary(m, s.receiver, s.text);
}

// Text, header, index entry (the commit), header block; each on disk before
// the next.
error_line append_summary(file_set& w, const jam_summary& s, jam_header_block block, const base_survey& survey)
{
    const std::uint64_t txt_at = file_of(w, base_file::text).size, hdr_at = file_of(w, base_file::header).size;
    const auto msg_num = static_cast<std::uint32_t>(block.base_msg_num + survey.entries);
    const std::vector<std::uint8_t> header = summary_header_bytes(s, msg_num, static_cast<std::uint32_t>(txt_at));
    // Offsets are 32-bit, and an offset of 0xFFFFFFFF marks a deleted entry.
    if (txt_at + s.text.size() > UINT32_MAX || hdr_at + header.size() >= deleted_offset)
        return msgbase::lines::dw30_damaged;
    const index_entry_bytes entry = encode_jam_index_entry({s.receiver_crc, static_cast<std::uint32_t>(hdr_at)});
    block.active_msgs = survey.listed + 1;
    block.mod_counter++;
    const std::size_t text = slot(base_file::text), hdr = slot(base_file::header), index = slot(base_file::index);
    error_line e = msgbase::append(w, text, bytes_of(s.text), lines::jw3_write);
    if (e.empty())
        e = msgbase::sync_one(w, text, lines::jw3_write);
    if (e.empty())
        e = msgbase::append(w, hdr, header, lines::jw3_write);
    if (e.empty())
        e = msgbase::sync_one(w, hdr, lines::jw3_write);
    if (e.empty())
        e = msgbase::append(w, index, entry, lines::jw3_write);
    if (e.empty())
        e = msgbase::sync_one(w, index, lines::jw3_write);
    if (e.empty())
        e = msgbase::write_at(w, hdr, 0, encode_jam_header_block(block), {lines::jw2_open, lines::jw3_write, lines::jw3_write});
    if (e.empty())
        e = msgbase::sync_one(w, hdr, lines::jw3_write);
    return e;
}

// unchanged: the base needs no repair, its count agrees, and its last
// message is this run's summary already; nothing is written.
error_line append_to_base(report::run_context& run, std::string_view net_area, const std::string& header_path,
                          const jam_summary& s, bool& unchanged)
{
    file_set w{run.disk};
    jam_header_block block;
    base_survey survey;
    bool repaired = false;
    error_line e = open_header(w, header_path, block);
    if (e.empty())
        e = open_companions(w, net_area);
    if (e.empty())
        e = repair_unfinished(w, run.console, net_area, survey, repaired);
    // A count that does not agree is what an append stopped before its last
    // step leaves: such a base is appended to as always.
    unchanged = e.empty() && !repaired && block.active_msgs == survey.listed && last_is_same_summary(w, survey, s);
    if (e.empty() && !unchanged)
        e = append_summary(w, s, block, survey);
    if (e.empty())
        e = msgbase::close_one(w, slot(base_file::text), lines::jw3_write);
    if (e.empty())
        e = msgbase::close_one(w, slot(base_file::index), lines::jw3_write);
    if (!e.empty()) {
        msgbase::roll_back(w);
        return e;
    }
    // Everything is on disk; the close gives up the lock.
    w.undo.clear();
    remove_stopped_creation(w.disk, file_of(w, base_file::header).path, file_of(w, base_file::text).path,
                            file_of(w, base_file::index).path);
    return msgbase::close_one(w, slot(base_file::header), lines::jw3_write);
}

error_line store(report::run_context& run, std::string_view net_area, const jam_summary& s, bool& unchanged)
{
    if (net_area.empty())
        return lines::jw1_create;
    std::string header_path;
    bool exists = false;
    if (error_line e = look_up_header(run.disk, net_area, header_path, exists); !e.empty())
        return e;
    if (!exists) {
        base_names names;
        if (error_line e = find_new_names(run.disk, net_area, header_path, names); !e.empty())
            return e;
        error_line failed;
        switch (create_base(run.disk, names, s, failed)) {
        case create_outcome::created: return {};
        case create_outcome::failed: return failed;
        case create_outcome::appeared: break;
        }
    }
    return append_to_base(run, net_area, header_path, s, unchanged);
}

} // namespace

report::outcome save_jam(report::run_context& run, report::summary_report& report, std::string_view net_area,
                         const report::summary_header& header)
{
    report::append_trailer(report);
    const jam_summary s = build_summary(report, header);
    bool unchanged = false;
    const error_line e = store(run, net_area, s, unchanged);
    if (e.empty() && unchanged) {
        report::print_unchanged(run.console, net_area);
        return report::outcome::ok;
    }
    return report::end_store(run.console, e, net_area);
}

} // namespace jam
