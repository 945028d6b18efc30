// The FTSC area scanner. Old messages are judged by their file names alone;
// of a new one only the first 144 bytes are read, and the start of its
// text, where the kludges are, only for the charset: of one for the user on
// a console that shows each message in its charset, and of one whose bytes
// do not match when a name is compared as text. The area is listed once: a lastread file in
// another case is found in the listing of the messages.
#include "ftsc/scan_ftsc.h"

#include <array>
#include <cerrno>
#include <optional>
#include <string>
#include <vector>

#include "ftsc/file_names.h"
#include "ftsc/msg_header.h"
#include "platform/ascii_case.h"
#include "platform/charset.h"
#include "platform/console.h"
#include "platform/dir.h"
#include "platform/file.h"
#include "msgbase/format.h"
#include "platform/text_field.h"

namespace ftsc {

namespace {

// How much of a message's text is searched for its charset kludge: the
// kludges stand at its start.
constexpr std::size_t kludge_look = 512;

// A file that cannot be opened or read, for another reason than that it is
// not there or is no file at all (a directory, a fifo), is told.
void tell_unreadable(const report::scan_context& ctx, std::string_view name, int err)
{
    if (err != EISDIR && err != EINVAL)
        report::warn_unreadable(platform::join_path(ctx.run.disk.cwd, name), err);
}

std::int16_t read_lastread_number(const report::scan_context& ctx, std::string_view name, platform::file_handle& f)
{
    std::array<std::uint8_t, 4> b{};
    platform::transfer t = platform::read_bytes(f, b);
    platform::close_file(f);
    if (t.err != 0)
        tell_unreadable(ctx, name, t.err);
    return lastread_number_of(std::span(b).first(t.err == 0 ? t.count : 0));
}

// What one scan carries from message to message.
struct area_scan {
    report::scan_context& ctx;
    std::string_view area_tag;
    std::int16_t lastread = 0;
    bool section_open = false;
    // Without the exact lastread name the messages wait, in listing order,
    // until the listing has shown whether lastread stands there in another
    // case. The exact name wins over the first other case (a dangling link
    // of that name leaves lastread at 0).
    bool look_in_listing = false;
    bool exact_listed = false;
    std::string other_case{};
    std::vector<platform::listed_entry> waiting{};
};

// The lastread number of the exact name; only a name that is not there at
// all may stand in another case, which the listing then shows.
void read_exact_lastread(area_scan& a)
{
    platform::file_handle f = platform::open_native(std::string(lastread_name), platform::access::read);
    a.look_in_listing = !f && f.err == ENOENT;
    if (f)
        a.lastread = read_lastread_number(a.ctx, lastread_name, f);
    else
        tell_unreadable(a.ctx, lastread_name, f.err);
}

// The charset that the kludges at the start of the text name, from one
// positioned read after the header (one call, even where the file ends
// sooner); a read that fails or finds no text names none.
std::optional<platform::charset> read_declared_charset(const report::scan_context& ctx, std::string_view name,
                                                       platform::file_handle& m)
{
    std::array<std::uint8_t, kludge_look> text;
    platform::transfer t = platform::read_least_at(m, header_size, text, 0);
    if (t.err != 0) {
        tell_unreadable(ctx, name, t.err);
        return std::nullopt;
    }
    const std::string_view got(reinterpret_cast<const char*>(text.data()), t.count);
    return platform::charset_of_msg_text(got, t.count == text.size());
}

// The recipient test: by the bytes of to_name, and else, when a name is
// compared as text, in the charset of the message's kludges. declared gets
// the charset whenever it was read: for a match on a console that shows
// it, it is read once, before the test or after it.
bool test_recipient(area_scan& a, std::string_view name, platform::file_handle& m, ftsc_msg_header& h,
                    std::optional<platform::charset>& declared)
{
    if (report::is_for_user(h.to_name, a.ctx.user)) {
        if (platform::decodes_fields(a.ctx.run.console))
            declared = read_declared_charset(a.ctx, name, m);
        return true;
    }
    if (!report::wants_charset(a.ctx.user))
        return false;
    declared = read_declared_charset(a.ctx, name, m);
    return report::is_for_user_as_text(a.ctx, platform::field_text(h.to_name), declared);
}

// One listed message: new, readable, not DRUVO's own, and for the user.
// The file stays open until the match is known, for the read of its
// kludges.
void examine(area_scan& a, const platform::listed_entry& e)
{
    std::int16_t number = msg_number_of(e.name);
    if (number <= a.lastread)
        return;
    // A directory, fifo or device of that name is refused by the open.
    platform::file_handle m = platform::open_listed(e);
    if (!m) {
        tell_unreadable(a.ctx, e.name, m.err);
        return;
    }
    std::array<std::uint8_t, texts_size> texts{}; // a short file reads as NULs
    platform::transfer t = platform::read_bytes(m, texts);
    if (t.err != 0)
        tell_unreadable(a.ctx, e.name, t.err);
    ftsc_msg_header h = decode_ftsc_msg_texts(texts);
    const std::string_view from = platform::field_text(h.from_name), subject = platform::field_text(h.subject);
    std::optional<platform::charset> declared;
    const bool mine =
        t.err == 0 && !report::is_own_summary(from, subject) && test_recipient(a, e.name, m, h, declared);
    platform::close_file(m);
    if (mine)
        report::report_match(a.ctx, a.area_tag, a.section_open, number, from, subject, declared);
}

// One entry of the listing: a lastread in another case noted, a message
// examined or kept waiting.
void take_entry(area_scan& a, const platform::listed_entry& entry)
{
    if (a.look_in_listing) {
        a.exact_listed = a.exact_listed || entry.name == lastread_name;
        if (a.other_case.empty() && platform::equal_folded(entry.name, lastread_name))
            a.other_case = entry.name;
    }
    if (!platform::entry_matches(entry, scan_pattern))
        return;
    if (a.look_in_listing)
        a.waiting.push_back(entry);
    else
        examine(a, entry);
}

// The waiting messages, judged by the lastread found in the listing.
void examine_waiting(area_scan& a)
{
    if (a.look_in_listing && !a.exact_listed && !a.other_case.empty()) {
        platform::file_handle l = platform::open_native(a.other_case, platform::access::read);
        if (l)
            a.lastread = read_lastread_number(a.ctx, a.other_case, l);
        else
            tell_unreadable(a.ctx, a.other_case, l.err);
    }
    for (const platform::listed_entry& e : a.waiting)
        examine(a, e);
}

} // namespace

report::outcome scan_ftsc(report::scan_context& ctx, std::string_view area_tag)
{
    area_scan a{ctx, area_tag};
    read_exact_lastread(a);
    report::print_scanning(ctx.run.console, msgbase::facts(msgbase::format::ftsc).scanning_label, ctx.run.disk.cwd);
    // A directory that cannot be listed, or whose listing fails part way,
    // is told; what it listed is scanned.
    platform::dir_listing listing;
    if (!platform::open_listing(listing)) {
        report::warn_unreadable(ctx.run.disk.cwd, listing.err);
        return report::outcome::ok;
    }
    platform::listed_entry entry;
    int r;
    while ((r = platform::next_entry(listing, entry)) == 1)
        take_entry(a, entry);
    if (r < 0)
        report::warn_unreadable(ctx.run.disk.cwd, listing.err);
    examine_waiting(a);
    return report::outcome::ok;
}

} // namespace ftsc
