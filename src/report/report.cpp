// The recipient test and the console and report lines.
#include "report/report.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <cstdio>
#include <string>

#include "platform/console.h"
#include "platform/memory.h"
#include "platform/ascii_case.h"
#include "report/lines.h"
#include "platform/text_field.h"
#include "version.h"

namespace report {

namespace {

// From: starts at column 8, where format_report_line puts the name: three spaces, a number of
// three characters and two spaces.
constexpr std::string_view column_line = " Msg #: From:                    Regarding:\r";

// Pads on the right and never cuts: a text wider than width pushes the rest of the line along. The
// width counts bytes.
void append_padded(std::string& out, std::string_view text, std::size_t width)
{
    out += text;
    if (text.size() < width)
        out.append(width - text.size(), ' ');
}

void append_number(std::string& out, msg_number n, std::size_t width)
{
    // The longest long long takes 20 characters with its sign, so 24 hold it and the NUL. With
    // width 3, 7 becomes "7" and two spaces, while 1234 stays whole.
    char digits[24];
    int len = std::snprintf(digits, sizeof digits, "%lld", static_cast<long long>(n));
    append_padded(out, std::string_view(digits, static_cast<std::size_t>(len)), width);
}

bool contains(std::string_view haystack, std::string_view needle)
{
    // An empty needle is found in every haystack, so an empty name part rules nothing out.
    return haystack.find(needle) != std::string_view::npos;
}

bool contains(std::u32string_view haystack, std::u32string_view needle)
{
    return haystack.find(needle) != std::u32string_view::npos;
}

// Room for the line of the lines left out, the trailer and the NUL is never
// given away.
bool fits(const summary_report& r, std::size_t more)
{
    // append_trailer adds its text without asking, so this sum is what keeps the finished report
    // within report_capacity.
    return r.text.size() + more + left_out_line_room + report_trailer.size() + 1 <= report_capacity;
}

bool append_piece(summary_report& r, std::string_view piece)
{
    // Once one piece has been refused, later ones are too, even short ones that would fit. The
    // report therefore breaks off at one point instead of having gaps.
    if (r.full)
        return false;
    if (!fits(r, piece.size())) {
        r.full = true;
        return false;
    }
    r.text += piece;
    return true;
}

// The console line of a match, in the console's own way.
void print_console_line(scan_context& ctx, msg_number number, std::string_view from_name,
                        std::string_view subject, std::optional<platform::charset> declared)
{
    platform::console& console = ctx.run.console;
    if (platform::decodes_fields(console)) {
        format_shown_console_line(ctx.line, console.charsets, number, from_name, subject, declared);
        platform::print_shown(console, ctx.line);
        return;
    }
    format_console_line(ctx.line, number, from_name, subject);
    platform::print(console, ctx.line);
}

} // namespace

user_name make_user_name(std::string_view first_arg, std::string_view last_arg,
                         std::span<const std::string> aliases)
{
    user_name u;
    u.first = platform::folded(first_arg);
    u.last = platform::folded(last_arg);
    u.full = u.first + " " + u.last;
    // Only the joined name is cut; first and last stay whole for the containment test in
    // is_for_user.
    if (u.full.size() > max_full_name)
        u.full.resize(max_full_name);
    for (const std::string& alias : aliases)
        u.aliases.push_back(platform::folded(alias));
    return u;
}

void learn_text_names(user_name& u, platform::text_case& cases)
{
    // Joined afresh because u.full may have been cut in the middle of a UTF-8 sequence, which
    // would make it invalid as text.
    const std::string joined = u.first + " " + u.last;
    const bool full_as_text = platform::is_utf8_beyond_ascii(joined);
    const bool alias_as_text = std::any_of(u.aliases.begin(), u.aliases.end(), platform::is_utf8_beyond_ascii);
    // A user whose names are all ASCII, or not valid UTF-8, never causes the locale to load. If
    // loading fails, text_case stays null and matching goes by bytes alone.
    if (!(full_as_text || alias_as_text) || !platform::load_text_case(cases))
        return;
    // The user keeps a pointer, so cases must outlive it. A non-null pointer is also what
    // wants_charset and is_for_user_as_text test.
    u.text_case = &cases;
    if (full_as_text) {
        u.full_as_text = true;
        platform::lower_text(cases, u.first, u.first_text);
        platform::lower_text(cases, u.last, u.last_text);
        platform::lower_text(cases, joined, u.full_text);
    }
    for (const std::string& alias : u.aliases) {
        // Skipped aliases leave no placeholder, so positions in alias_texts don't correspond to
        // those in aliases.
        if (!platform::is_utf8_beyond_ascii(alias))
            continue;
        u.alias_texts.emplace_back();
        platform::lower_text(cases, alias, u.alias_texts.back());
    }
}

bool wants_charset(const user_name& user)
{
    return user.text_case != nullptr;
}

bool reserve_report(summary_report& r)
{
    // Taking the full capacity up front means that pieces accepted by fits don't make the text
    // allocate again.
    return platform::allocated([&] { r.text.reserve(report_capacity); });
}

void append_trailer(summary_report& r)
{
    if (r.left_out > 0) {
        r.text += left_out_before;
        r.text += std::to_string(r.left_out);
        r.text += left_out_after;
    }
    r.text += report_trailer;
}

summary_header make_summary_header(const user_name& user, std::string_view date, const std::tm& start_time)
{
    return {product::name_and_version, user.full, summary_subject, date, start_time};
}

bool is_own_summary(std::string_view from_name, std::string_view subject)
{
    // Both must match exactly, so a summary stored under a different name_and_version is not
    // recognised as one of ours.
    return from_name == product::name_and_version && subject == summary_subject;
}

bool is_same_summary(const stored_message& m, std::string_view to_as_written, std::string_view text)
{
    return is_own_summary(m.from, m.subject) && platform::equal_folded(m.to, to_as_written) && m.text == text;
}

void print_unchanged(platform::console& console, std::string_view shown)
{
    platform::print(console, lines::unchanged_prefix);
    platform::print(console, shown);
    platform::print(console, "\n");
}

bool is_for_user(std::span<std::uint8_t> to_name, const user_name& user)
{
    // The caller's buffer is folded in place: whoever needs the name as written must take it
    // before this call.
    for (std::uint8_t& b : to_name)
        b = static_cast<std::uint8_t>(platform::fold_ascii(static_cast<char>(b)));
    std::string_view to = platform::field_text(to_name);
    if (platform::equal_folded(to, user.full))
        return true;
    for (const std::string& alias : user.aliases)
        if (platform::equal_folded(to, alias))
            return true;
    // The parts may stand in any order and inside longer words: for ann and lee, both "lee, ann"
    // and "joanne leeds" match.
    return contains(to, user.last) && contains(to, user.first);
}

bool is_for_user_as_text(scan_context& ctx, std::string_view to_name, std::optional<platform::charset> declared)
{
    const user_name& u = ctx.user;
    if (u.text_case == nullptr)
        return false;
    // decode_field appends, so the previous name has to go first. Both buffers live in ctx so that
    // their memory is reused from message to message.
    ctx.decoded.clear();
    platform::decode_field(ctx.run.console.charsets, declared, to_name, ctx.decoded);
    platform::lower_text(*u.text_case, ctx.decoded, ctx.lowered);
    const std::u32string_view to = ctx.lowered;
    // Aliases are tried before the full_as_text test, since a user with an ASCII name may still
    // have an alias beyond ASCII.
    for (const std::u32string& alias : u.alias_texts)
        if (to == alias)
            return true;
    if (!u.full_as_text)
        return false;
    return to == u.full_text || (contains(to, u.last_text) && contains(to, u.first_text));
}

void format_console_line(std::string& out, msg_number number, std::string_view from_name,
                         std::string_view subject)
{
    out.clear();
    out += "Message #";
    append_number(out, number, 3);
    out += "  From: ";
    append_padded(out, from_name, 25);
    out += "  Regarding: ";
    out += subject;
    out += '\n';
}

void format_shown_console_line(std::string& out, platform::charset_cache& charsets, msg_number number,
                               std::string_view from_name, std::string_view subject,
                               std::optional<platform::charset> declared)
{
    // The fixed parts are ASCII, which code page 437 draws as itself.
    out.clear();
    out += "Message #";
    append_number(out, number, 3);
    out += "  From: ";
    const std::size_t characters = platform::decode_field(charsets, declared, from_name, out);
    // Padding goes by the characters decoded, not by bytes of UTF-8: a name of 5 characters gets
    // 20 spaces even if it takes 7 bytes.
    if (characters < 25)
        out.append(25 - characters, ' ');
    out += "  Regarding: ";
    platform::decode_field(charsets, declared, subject, out);
    out += '\n';
}

void format_report_line(std::string& out, msg_number number, std::string_view from_name,
                        std::string_view subject)
{
    out.clear();
    out += "   ";
    append_number(out, number, 3);
    out += "  ";
    append_padded(out, from_name, 25);
    out += ' ';
    out += subject;
    out += '\r';
}

outcome end_store(platform::console& console, error_line failed, std::string_view shown)
{
    // An empty error line stands for success.
    if (!failed.empty()) {
        platform::print_line(console, failed);
        return outcome::fatal;
    }
    platform::print(console, lines::stored_prefix);
    platform::print(console, shown);
    platform::print(console, "\n");
    return outcome::ok;
}

void warn_unreadable(std::string_view posix_path, int err)
{
    // A file that doesn't exist is an ordinary case and gets no warning.
    if (err == ENOENT)
        return;
    platform::print_warning(std::string(lines::cannot_read).append(posix_path).append(": ").append(std::strerror(err)));
}

void print_scanning(platform::console& console, std::string_view label, std::string_view where)
{
    platform::print(console, "\nScanning ");
    platform::print(console, label);
    platform::print(console, ": ");
    platform::print(console, where);
    platform::print(console, "\n");
}

void report_match(scan_context& ctx, std::string_view area_tag, bool& section_open, msg_number number,
                  std::string_view from_name, std::string_view subject,
                  std::optional<platform::charset> declared)
{
    // Counted before the summary is considered, so the total includes matches that the report
    // leaves out or that come while summaries are off.
    ctx.matches++;
    std::string& line = ctx.line;
    summary_report& report = ctx.summary;
    // This builds its text in ctx.line, the same string that line refers to, so it must finish
    // before the report lines are built there.
    print_console_line(ctx, number, from_name, subject, declared);
    if (!ctx.summary_enabled)
        return;
    if (!section_open) {
        line.clear();
        line += "\rAREA->";
        line += area_tag;
        line += '\r';
        line += column_line;
        // The result isn't needed: if the heading doesn't fit, the report is marked full and the
        // message line below is refused and counted.
        append_piece(report, line);
        section_open = true;
    }
    format_report_line(line, number, from_name, subject);
    // Only message lines are counted, not headings, and the count stops at UINT32_MAX rather than
    // wrapping to 0, which append_trailer would read as nothing left out.
    if (!append_piece(report, line) && report.left_out < UINT32_MAX)
        report.left_out++;
}

} // namespace report
