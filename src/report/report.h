// Who a message is for, and the exact text of every match: the console line
// and the lines of the summary report stored in the net area.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/console.h"
#include "platform/text_case.h"
#include "report/status.h"

namespace report {

// The user's names as the driver prepared them: lower case (A to Z), full
// is first, one space, last (at most 85 characters), and aliases the other
// names of the command line (/a:). A name (first and last together) or an
// alias that holds a byte of 0x80 or more and is valid UTF-8 is also
// compared as text, once learn_text_names has lower-cased it by its Unicode
// mapping into the *_text fields; text_case is then the locale that did it,
// and null while every name is compared by its bytes alone.
struct user_name {
    std::string first;
    std::string last;
    std::string full;
    std::vector<std::string> aliases;

    const platform::text_case* text_case = nullptr;
    bool full_as_text = false; // first_text, last_text and full_text are set
    std::u32string first_text;
    std::u32string last_text;
    std::u32string full_text;
    std::vector<std::u32string> alias_texts; // of the aliases compared as text
};

constexpr std::size_t max_full_name = 85;

user_name make_user_name(std::string_view first_arg, std::string_view last_arg,
                         std::span<const std::string> aliases = {});

// When some name is to be compared as text: loads the locale into cases and
// fills the text forms. A locale that cannot be loaded leaves every name to
// its bytes, without a word.
void learn_text_names(user_name& user, platform::text_case& cases);

// Whether the recipient test wants each new message's charset: some name is
// compared as text.
bool wants_charset(const user_name& user);

// The summary text, without its NUL. It never grows past 16,000 bytes with
// the NUL, and room is always kept for the trailer and for one line that
// counts the report lines left out: once a piece does not fit it is left out
// with everything after it, so no line lands under the header of another
// area, and the summary says how many messages it could not list.
constexpr std::size_t report_capacity = 16000;
constexpr std::string_view report_header = "You have received the following messages:\r\r";
constexpr std::string_view report_trailer = "\r Thats all folks!\r\r";
constexpr std::string_view left_out_before = " ... and ";
constexpr std::string_view left_out_after = " more messages\r";
constexpr std::size_t left_out_line_room = left_out_before.size() + 10 + left_out_after.size();

struct summary_report {
    std::string text;
    bool full = false;
    std::uint32_t left_out = 0; // report lines that did not fit
};

bool reserve_report(summary_report& r); // false when the memory cannot be had
// The line of the lines left out, when there are any, then the trailer.
void append_trailer(summary_report& r);

// The subject of every summary that DRUVO stores; its sender is
// product::name_and_version.
constexpr std::string_view summary_subject = "Mail Received";

// What every writer puts in the header of the summary it stores, built once
// for the run: the sender (the product's name and version), the recipient
// (the user's full name), the subject, and when the run started, as the
// FTS-0001 date text and as broken-down local time.
struct summary_header {
    std::string_view from;
    std::string_view to;
    std::string_view subject;
    std::string_view date;
    std::tm written{};
};

summary_header make_summary_header(const user_name& user, std::string_view date, const std::tm& start_time);

// A summary that DRUVO stored: every scanner passes over it, so that a net
// area that is also scanned never reports the summaries of earlier runs.
bool is_own_summary(std::string_view from_name, std::string_view subject);

// The fields of the last message of a net area, as its writer reads them.
struct stored_message {
    std::string_view from, to, subject, text;
};

// Whether that message is the summary this run would store: DRUVO's own,
// addressed to the name as this run writes it into its format's field (A to
// Z compared without regard to case), its text the same byte for byte.
bool is_same_summary(const stored_message& m, std::string_view to_as_written, std::string_view text);

// The line of a run that stores nothing, since the net area's last message
// is that summary already: "Nothing new since the last summary in " and
// where it is.
void print_unchanged(platform::console& console, std::string_view shown);

// A message's number as printed: a *.MSG file's and a Squish position's are
// signed 16-bit, a JAM number is unsigned 32-bit; this holds them all.
using msg_number = std::int64_t;

// Lower-cases to_name in place (A to Z only) and tests it against the user
// by its bytes: it equals the full name or an alias (A to Z in either
// case), or holds both the first and the last name.
bool is_for_user(std::span<std::uint8_t> to_name, const user_name& user);

// What the scanners need besides the area itself.
struct scan_context {
    run_context& run;
    summary_report& summary;
    const user_name& user;
    bool summary_enabled;
    // The buffer of report_match: its capacity stays, so a match costs no
    // allocation once the longest line has been seen.
    std::string line;
    std::uint64_t matches = 0; // report_match calls of the run
    // The buffers of is_for_user_as_text, kept as line is.
    std::string decoded{};
    std::u32string lowered{};
};

// The recipient test as text, for the names compared so: to_name decoded
// from the charset the message declares (nullopt: the console's default,
// DRUVO_CHARSET or CP437), then equal to the full name or an alias, or
// holding both the first and the last name, every letter compared by its
// Unicode simple lower-case mapping. False when no name is compared as
// text.
bool is_for_user_as_text(scan_context& ctx, std::string_view to_name, std::optional<platform::charset> declared);

// Whether a scan that ended with o, and made the matches before..after,
// found mail for the summary: an area given up counts for nothing.
inline bool area_matched(outcome o, std::uint64_t before, std::uint64_t after)
{
    return o == outcome::ok && after != before;
}

// How a writer's store ended: its error line (fatal), or none, and then the
// line that says where the summary went ("Message stored in ", shown).
outcome end_store(platform::console& console, error_line failed, std::string_view shown);

// The warning of a file of an area being scanned (a message file, a
// lastread file, a file of a base, the area's directory) that cannot be
// opened or read, unless err is ENOENT: there is none.
void warn_unreadable(std::string_view posix_path, int err);

// The line that opens an area on the console: "Scanning ", the format's
// label ("FTSC  ", "SQUISH", "JAM   "), ": " and where the area is, after
// an empty line.
void print_scanning(platform::console& console, std::string_view label, std::string_view where);

// The console line of a match and, with a summary, its report line (and the
// area's section header before the first of the area). declared is the
// charset the message's kludges name, which only a console that decodes
// fields uses (the scanners look for it only then); nullopt: none named.
void report_match(scan_context& ctx, std::string_view area_tag, bool& section_open, msg_number number,
                  std::string_view from_name, std::string_view subject,
                  std::optional<platform::charset> declared);

// The two lines exactly, for the tests and the scanners alike.
void format_console_line(std::string& out, msg_number number, std::string_view from_name,
                         std::string_view subject);
void format_report_line(std::string& out, msg_number number, std::string_view from_name,
                        std::string_view subject);
// The console line for a UTF-8 terminal: the layout of format_console_line
// with the sender and subject decoded from their charset, the sender padded
// to 25 characters rather than 25 bytes, so that the columns stay where
// they are whatever the charset.
void format_shown_console_line(std::string& out, platform::charset_cache& charsets, msg_number number,
                               std::string_view from_name, std::string_view subject,
                               std::optional<platform::charset> declared);

} // namespace report
