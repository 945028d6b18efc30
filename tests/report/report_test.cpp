// The recipient test and the exact console and report text.
#include "report/report.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "expected.h"
#include "platform/text_field.h"

namespace {

using report::user_name;

// What a report may fill: 16,000 bytes less the NUL, the trailer and the
// longest count line, " ... and 4294967295 more messages\r".
constexpr std::size_t room = 16000 - 1 - 20 - 34;

// Puts the text into a zero-filled field of 36 bytes, as a message header holds it, and runs the
// byte-wise test. The text must be no longer than 36 bytes, since the copy does not check it
// against the field.
bool for_user(std::string to, const user_name& u)
{
    std::array<std::uint8_t, 36> field{};
    std::copy(to.begin(), to.end(), field.begin());
    return report::is_for_user(field, u);
}

TEST(Recipient, NeedsBothNamesOrTheWholeName)
{
    // The names are folded to lower case when the user is made. Each of the two may then stand
    // anywhere in the field and in either order, which is why "john smithers" and "Johnny Smith"
    // count while "J. Smith" lacks the first name.
    user_name u = report::make_user_name("John", "SMITH");
    EXPECT_EQ(u.full, "john smith");
    struct {
        const char* to;
        bool expect;
    } cases[] = {
        {"JOHN SMITH", true},   {"Smith, John", true}, {"john smithers", true},
        {"Johnny Smith", true}, {"John", false},       {"Smith", false},
        {"J. Smith", false},    {"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(for_user(c.to, u), c.expect) << c.to;

    // Only A to Z fold: an accented capital of code page 437 does not.
    user_name accented = report::make_user_name("\x80mile", "zola"); // Çmile
    EXPECT_FALSE(for_user("\x87mile zola", accented));              // çmile
    EXPECT_TRUE(for_user("\x80MILE ZOLA", accented));
}

TEST(Recipient, AFieldWithoutNulEndsAtItsWidth)
{
    // The full name is 20 + 1 + 16 = 37 characters and cannot fit in the 36 bytes, so the match
    // below has to come from the two names found separately. The second of them ends on the last
    // byte of the field.
    user_name u = report::make_user_name(std::string(20, 'a'), std::string(16, 'b'));
    std::array<std::uint8_t, 36> field;
    field.fill('a');
    std::fill(field.begin() + 20, field.end(), 'b'); // 36 letters, no NUL
    EXPECT_TRUE(report::is_for_user(field, u));
    EXPECT_EQ(platform::field_text(field).size(), 36u);
}

// The test as the scanners make it: by the field's bytes, then as text in
// the charset the message declares, the console's default being fallback.
struct recipient_case {
    const char* what;
    std::string first, last;
    std::vector<std::string> aliases;
    std::string to; // the field's bytes
    // An empty value means that the message declares no charset, and the fallback below then
    // decides how its bytes are read.
    std::optional<platform::charset> declared;
    bool expect;
    platform::charset fallback = platform::charset::cp437;
};

// Runs both tests in order for one row. The names must have gone through learn_text_names first,
// since wants_charset and the comparison as text depend on what it stores in the user.
bool scanners_test(const recipient_case& c)
{
    user_name u = report::make_user_name(c.first, c.last, c.aliases);
    platform::text_case cases;
    report::learn_text_names(u, cases);
    std::array<std::uint8_t, 36> field{};
    std::copy(c.to.begin(), c.to.end(), field.begin());
    // The bytes are compared before any charset is considered, so a field holding the very bytes
    // of the name matches even when the declared charset would turn them into other letters.
    if (report::is_for_user(field, u))
        return true;
    platform::console console;
    // The fallback is set on the console because the text comparison reaches the charset settings
    // through the run context. It matters for the rows whose message declares no charset.
    console.charsets.fallback = c.fallback;
    platform::disk disk;
    report::run_context run{console, disk};
    report::summary_report r;
    report::scan_context ctx{run, r, u, false, {}};
    // wants_charset is asked first, so a user whose names are all plain ASCII or no valid UTF-8
    // goes no further than the byte comparison.
    return report::wants_charset(u) && report::is_for_user_as_text(ctx, platform::field_text(field), c.declared);
}

// "Иван Петров", "ИВАН ПЕТРОВ" and "Петров, Иван" in CP866 and KOI8-R.
const std::string ivan_cp866 = "\x88\xA2\xA0\xAD\x20\x8F\xA5\xE2\xE0\xAE\xA2";
// The cases lie at two distances in CP866: "в" is A2 and "В" is 82, 0x20 apart, but "р" is E0 and
// "Р" is 90, 0x50 apart. Subtracting one fixed number from the bytes would not fold this name.
const std::string ivan_upper_cp866 = "\x88\x82\x80\x8D\x20\x8F\x85\x92\x90\x8E\x82";
const std::string ivan_turned_cp866 = "\x8F\xA5\xE2\xE0\xAE\xA2\x2C\x20\x88\xA2\xA0\xAD";
const std::string ivan_koi8 = "\xE9\xD7\xC1\xCE\x20\xF0\xC5\xD4\xD2\xCF\xD7";
// In KOI8-R the capitals lie 0x20 above the small letters, as D7 for "в" and F7 for "В" show. That
// is the other way round from ASCII and CP866, so the field has to be decoded before its case is
// folded.
const std::string ivan_upper_koi8 = "\xE9\xF7\xE1\xEE\x20\xF0\xE5\xF4\xF2\xEF\xF7";
// "Сисоп" and "СИСОП" in CP866, "сисоп" in KOI8-R.
const std::string sysop_cp866 = "\x91\xA8\xE1\xAE\xAF";
const std::string sysop_upper_cp866 = "\x91\x88\x91\x8E\x8F";
const std::string sysop_lower_koi8 = "\xD3\xC9\xD3\xCF\xD0";

TEST(Recipient, AliasesAndNamesInAnyCharset)
{
    using platform::charset;
    const std::vector<std::string> none;
    // The second alias is UTF-8 as this source is stored. It can match a field in another charset
    // only as text, while "Sysop" is settled by its bytes.
    const std::vector<std::string> sysops = {"Sysop", "Сисоп"};
    // Each row gives the names, the aliases, the field's bytes, the declared charset and the
    // answer; a row without a last value falls back to CP437. In the row for "ёлка" the field
    // begins with F0, the capital "Ё" of CP866, whose small letter F1 is just one away and outside
    // the regular runs. The row with \x90 does the same for "É" of CP437.
    const recipient_case cases[] = {
        // Aliases: the whole field, A to Z in either case.
        {"an alias", "John", "Smith", sysops, "SYSOP", std::nullopt, true},
        {"an alias is the whole field", "John", "Smith", sysops, "Sysops", std::nullopt, false},
        {"an alias is no part of a field", "John", "Smith", sysops, "The Sysop", std::nullopt, false},
        {"the names still count beside aliases", "John", "Smith", sysops, "Smith, John", std::nullopt, true},
        {"an alias with blanks", "John", "Smith", {"Point Five"}, "point five", std::nullopt, true},
        // Cyrillic names typed in UTF-8, the messages in their charsets.
        {"CP866", "Иван", "Петров", none, ivan_cp866, charset::cp866, true},
        {"CP866 in upper case", "Иван", "Петров", none, ivan_upper_cp866, charset::cp866, true},
        {"CP866, the names turned about", "Иван", "Петров", none, ivan_turned_cp866, charset::cp866, true},
        {"KOI8-R", "Иван", "Петров", none, ivan_koi8, charset::koi8_r, true},
        {"KOI8-R in upper case", "ИВАН", "ПЕТРОВ", none, ivan_upper_koi8, charset::koi8_r, true},
        {"UTF-8 in lower case", "Иван", "Петров", none, "иван петров", charset::utf8, true},
        {"one name alone is not enough", "Иван", "Петров", none, "\x88\xA2\xA0\xAD", charset::cp866, false},
        {"CP866 read as KOI8-R", "Иван", "Петров", none, ivan_cp866, charset::koi8_r, false},
        {"no kludge: the default charset", "Иван", "Петров", none, ivan_cp866, std::nullopt, true, charset::cp866},
        {"no kludge and no default: CP437", "Иван", "Петров", none, ivan_cp866, std::nullopt, false},
        {"a byte-wise match counts whatever the kludge says", "Иван", "Петров", none, "Иван Петров", charset::cp866,
         true},
        {"a letter beyond the runs of the alphabet", "ёлка", "ёжик", none, "\xF0\xAB\xAA\xA0\x20\xF0\xA6\xA8\xAA",
         charset::cp866, true},
        {"a Latin letter of CP437", "Émile", "Zola", none, "\x90MILE ZOLA", std::nullopt, true},
        {"a Cyrillic alias in CP866", "John", "Smith", sysops, sysop_upper_cp866, charset::cp866, true},
        {"a Cyrillic alias in KOI8-R", "John", "Smith", sysops, sysop_lower_koi8, charset::koi8_r, true},
        {"a Cyrillic alias is the whole field", "John", "Smith", sysops, sysop_cp866 + "\xEB", charset::cp866, false},
        // Names given in CP866 bytes, which are no UTF-8: bytes alone.
        {"CP866 bytes given: the same bytes", "\x88\xA2\xA0\xAD", "\x8F\xA5\xE2\xE0\xAE\xA2", none, ivan_cp866,
         charset::cp866, true},
        {"CP866 bytes given: no case beyond A to Z", "\x88\xA2\xA0\xAD", "\x8F\xA5\xE2\xE0\xAE\xA2", none,
         ivan_upper_cp866, charset::cp866, false},
        {"CP866 bytes given: a UTF-8 field", "\x88\xA2\xA0\xAD", "\x8F\xA5\xE2\xE0\xAE\xA2", none, "Иван Петров",
         charset::utf8, false},
        {"an alias in CP866 bytes: the same bytes", "John", "Smith", {sysop_cp866}, sysop_cp866, charset::cp866, true},
        {"an alias in CP866 bytes: no case beyond A to Z", "John", "Smith", {sysop_cp866}, sysop_upper_cp866,
         charset::cp866, false},
    };
    for (const recipient_case& c : cases)
        EXPECT_EQ(scanners_test(c), c.expect) << c.what;
}

TEST(Recipient, OnlyNamesBeyondAsciiLoadTheTextCase)
{
    // Text is learnt for a name that is valid UTF-8 and goes beyond ASCII. The lone \xD0 begins a
    // two-byte character that never ends, and \x88 cannot begin one, so both rows stay with bytes
    // and leave the locale unloaded.
    struct {
        const char* what;
        std::string first, last;
        std::vector<std::string> aliases;
        bool text; // compared as text: the locale is loaded
        bool full_as_text;
        std::size_t alias_texts;
    } rows[] = {
        {"ASCII names and aliases", "John", "Smith", {"Sysop"}, false, false, 0},
        {"a name in CP866 bytes", "\x88\xA2\xA0\xAD", "Smith", {"Sysop"}, false, false, 0},
        {"a name in UTF-8", "Иван", "Smith", {"Sysop"}, true, true, 0},
        {"an alias in UTF-8", "John", "Smith", {"Sysop", "Сисоп"}, true, false, 1},
        {"an alias cut in the middle of a character", "John", "Smith", {"\xD0"}, false, false, 0},
    };
    for (const auto& c : rows) {
        user_name u = report::make_user_name(c.first, c.last, c.aliases);
        platform::text_case cases;
        report::learn_text_names(u, cases);
        EXPECT_EQ(report::wants_charset(u), c.text) << c.what;
        // The locale pointer starts out null and must stay so for users who need no text
        // comparison, so that they do not pay for loading it.
        EXPECT_EQ(cases.locale != nullptr, c.text) << c.what;
        EXPECT_EQ(u.full_as_text, c.full_as_text) << c.what;
        // Of the aliases "Sysop" and "Сисоп" only the second gets a text form, so the count is 1
        // and not 2. The full name is judged on its own, which is why full_as_text is false in
        // that row.
        EXPECT_EQ(u.alias_texts.size(), c.alias_texts) << c.what;
    }
    // The names are given in capitals to show that the stored text is already folded to lower
    // case, as whole code points. Only the field then remains to be folded when a message is
    // tested.
    user_name u = report::make_user_name("ИВАН", "Петров", std::vector<std::string>{"СИСОП"});
    platform::text_case cases;
    report::learn_text_names(u, cases);
    EXPECT_EQ(u.full_text, U"иван петров");
    EXPECT_EQ(u.alias_texts, std::vector<std::u32string>{U"сисоп"});
}

TEST(ReportText, ConsoleAndReportLinesPadButNeverCut)
{
    std::string line;
    // The number is padded to three characters and followed by two blanks, so 12 is followed by
    // three blanks and 1234 by two. The sender is padded to 25 characters with two blanks behind
    // it.
    report::format_console_line(line, 12, "Sysop", "Welcome");
    EXPECT_EQ(line, "Message #12   From: Sysop                      Regarding: Welcome\n");
    report::format_report_line(line, 7, "Ann Lee", "Re: hello");
    EXPECT_EQ(line, "   7    Ann Lee                   Re: hello\r");
    // A number of six characters and a sender of 30 both overrun their columns and are still
    // written whole. The value -25536 is what 40000 becomes in a signed 16-bit number.
    report::format_report_line(line, -25536, std::string(30, 'x'), "s");
    EXPECT_EQ(line, "   -25536  " + std::string(30, 'x') + " s\r");
    report::format_console_line(line, 1234, "", "");
    EXPECT_EQ(line, "Message #1234  From:                            Regarding: \n");
}

// A UTF-8 terminal's line pads the sender by its characters, never cuts
// it, and shows the fixed parts as the raw line has them.
TEST(ReportText, TheShownLinePadsTheSenderToTwentyFiveCharacters)
{
    const std::string tail = "  Regarding: s\n";
    // In the second row 24 characters take 26 bytes, so padding by bytes would add nothing where
    // one blank is due. In the last row E2 82 is a three-byte character cut short: it becomes one
    // replacement character, and 1 + 23 = 24 again leaves one blank.
    struct {
        const char* what;
        std::string from;
        std::optional<platform::charset> declared;
        std::string shown; // the sender and its padding
    } cases[] = {
        {"CP437: a byte a character", "Ren\x82", std::nullopt, "René" + std::string(21, ' ')},
        {"UTF-8 of 24 characters", std::string(12, 'a') + "\xD0\x96\xD0\x96" + std::string(10, 'b'),
         platform::charset::utf8, std::string(12, 'a') + "ЖЖ" + std::string(10, 'b') + " "},
        {"UTF-8 of 25 characters, 26 bytes", std::string(24, 'a') + "\xD0\x96", platform::charset::utf8,
         std::string(24, 'a') + "Ж"},
        {"UTF-8 of 27 characters", std::string(26, 'a') + "\xD0\x96", platform::charset::utf8,
         std::string(26, 'a') + "Ж"},
        {"a broken UTF-8 piece counts one", "\xE2\x82" + std::string(23, 'a'), platform::charset::utf8,
         "\xEF\xBF\xBD" + std::string(23, 'a') + " "},
    };
    platform::charset_cache charsets;
    std::string line;
    for (const auto& c : cases) {
        report::format_shown_console_line(line, charsets, 12, c.from, "s", c.declared);
        EXPECT_EQ(line, "Message #12   From: " + c.shown + tail) << c.what;
    }
}

// One match reported into r as a scanner reports it (its console line goes
// to a console that is never flushed).
void match(report::summary_report& r, bool& section_open, report::msg_number number, std::string_view from,
           std::string_view subject, std::string_view area_tag, bool summary_enabled = true)
{
    // The user is made once and shared by all calls. It only fills the context here, since
    // report_match is told that the message matched and does not compare names.
    static const report::user_name user = report::make_user_name("John", "Smith");
    platform::console console;
    platform::disk disk;
    report::run_context run{console, disk};
    // The report and section_open belong to the caller and carry over from one call to the next.
    // Setting the flag to false begins a new area, and report_match sets it once it has written
    // the section's heading.
    report::scan_context ctx{run, r, user, summary_enabled, {}};
    report::report_match(ctx, area_tag, section_open, number, from, subject, std::nullopt);
}

TEST(ReportText, TheWorkedExample)
{
    report::summary_report r;
    // The header is put in by hand because report_match adds only sections and lines, and
    // append_trailer only the end of the report.
    r.text = report::report_header;
    bool open = false;
    match(r, open, 12, "Sysop", "Welcome", "LOCAL\n");
    // Without this reset the second match would be listed under LOCAL, since an open section gets
    // no new heading whatever tag is passed.
    open = false;
    match(r, open, 7, "Ann Lee", "Re: hello", "NETMAIL\n");
    report::append_trailer(r);
    EXPECT_EQ(r.text,
              support::summary_header +
              "\r"
              "AREA->LOCAL\n\r"
              " Msg #: From:                    Regarding:\r"
              "   12   Sysop                     Welcome\r"
              "\r"
              "AREA->NETMAIL\n\r"
              " Msg #: From:                    Regarding:\r"
              "   7    Ann Lee                   Re: hello\r" +
              support::summary_trailer);
}

TEST(ReportText, OneSectionPerCallAndNothingWithoutASummary)
{
    report::summary_report r;
    // The flag is left alone between the three calls, so the heading appears once, before the
    // first line. With the summary turned off, the last call below changes neither the text nor
    // the flag.
    bool open = false;
    for (int i = 1; i <= 3; i++)
        match(r, open, static_cast<std::int16_t>(i), "a", "b", "T\n");
    EXPECT_EQ(r.text, "\rAREA->T\n\r Msg #: From:                    Regarding:\r"
                      "   1    a                         b\r"
                      "   2    a                         b\r"
                      "   3    a                         b\r");
    report::summary_report untouched;
    open = false;
    match(untouched, open, 1, "a", "b", "T\n", false);
    EXPECT_EQ(untouched.text, "");
    EXPECT_FALSE(open);
}

TEST(ReportText, StaysWithin16000BytesAndAlwaysTakesTheTrailer)
{
    report::summary_report r;
    r.text = report::report_header;
    bool open = false;
    // Each line is 35 bytes around the subject plus its 60, so 95. The 400 lines would need 38,000
    // bytes without their headings, which is far beyond the limit.
    const std::string subject(60, 's');
    for (int i = 0; i < 400; i++) {
        if (i % 50 == 0)
            open = false; // a new area every 50 matches
        match(r, open, static_cast<std::int16_t>(i), "from", subject, "AREA\n");
    }
    // The loop goes on calling after the report is full, so the later matches, and the new areas
    // among them, must be counted and not written.
    EXPECT_TRUE(r.full);
    // Whole lines only, and the next one would not have fitted beside the
    // room kept for the count and the trailer.
    EXPECT_EQ(r.text.substr(r.text.size() - subject.size() - 1), subject + "\r");
    std::string next_line;
    report::format_report_line(next_line, 399, "from", subject);
    EXPECT_GT(r.text.size() + next_line.size(), room);
    // Each listed line holds the subject once, so counting the subjects counts the lines. Together
    // with left_out they must make up all 400 matches, with none lost and none counted twice.
    std::size_t listed = 0;
    for (std::size_t at = 0; (at = r.text.find(subject, at)) != std::string::npos; at += subject.size())
        listed++;
    EXPECT_EQ(r.left_out, 400 - listed);
    report::append_trailer(r);
    // The extra byte is the NUL that is stored behind the text.
    EXPECT_LE(r.text.size() + 1, report::report_capacity);
    const std::string tail = " ... and " + std::to_string(400 - listed) + " more messages\r" +
                             support::summary_trailer;
    EXPECT_EQ(r.text.substr(r.text.size() - tail.size()), tail);
}

// A report of exactly size bytes: the header, area A's section and lines of
// 95 bytes, the last of them longer or shorter to land on size.
report::summary_report filled_to(std::size_t size)
{
    // The size must not exceed room, and must leave at least 35 bytes after the first line, or the
    // unsigned subtraction for the last subject would wrap round.
    report::summary_report r;
    r.text = report::report_header;
    bool open = false;
    std::int16_t n = 1;
    // This counts 3 blanks, 3 for the number, 2 blanks, 25 for the sender, 1 blank and the
    // carriage return. It holds for numbers of up to three digits, and a report filled to room
    // needs fewer than 200 lines.
    const std::size_t line_without_subject = 35; // "   1    from(25) " and "\r"
    match(r, open, n++, "from", std::string(60, 's'), "A\n");
    // The loop stops with 95 to 189 bytes to go, so the last line gets a subject of 60 to 154
    // characters and closes the gap exactly.
    while (size - r.text.size() >= 2 * 95)
        match(r, open, n++, "from", std::string(60, 's'), "A\n");
    match(r, open, n++, "from", std::string(size - r.text.size() - line_without_subject, 's'), "A\n");
    // These two checks guard the setup itself: the cases built on it mean nothing unless the size
    // is exact and no line has been refused yet.
    EXPECT_EQ(r.text.size(), size);
    EXPECT_EQ(r.left_out, 0u);
    return r;
}

TEST(ReportText, AFullReportSaysHowManyLinesItLeftOut)
{
    // A line with an empty subject takes 35 bytes and a section heading 54. With 40 bytes left a
    // line of 95 is refused, and the next of 35 is refused too although it would fit, so the count
    // is 2. With 99 left, the heading and one line take 89, and the 10 that remain cannot hold the
    // second line.
    struct {
        const char* what;
        std::size_t filled;       // the report's size before the area below
        bool new_area;            // the lines below open area B
        std::vector<std::size_t> subjects; // the lengths of the subjects of its lines
        std::string count_line;   // before the trailer; "" for none
    } cases[] = {
        {"a report that fills its room exactly", room, false, {}, ""},
        {"one line more", room, false, {0}, " ... and 1 more messages\r"},
        {"a line that does not fit, then one that would", room - 40, false, {60, 0}, " ... and 2 more messages\r"},
        {"a section header that does not fit, then lines that would", room - 50, true, {0, 0, 0},
         " ... and 3 more messages\r"},
        {"a section header and its line that fit, then one that does not", room - 54 - 35 - 10, true, {0, 0},
         " ... and 1 more messages\r"},
    };
    for (const auto& c : cases) {
        report::summary_report r = filled_to(c.filled);
        const std::string before = r.text;
        // Area A's section is taken as still open unless the case starts a new area, so only those
        // cases ask for a heading before their first line.
        bool open = !c.new_area;
        for (std::size_t len : c.subjects)
            match(r, open, 9, "from", std::string(len, 'x'), "B\n");
        report::append_trailer(r);
        EXPECT_LE(r.text.size() + 1, report::report_capacity) << c.what;
        const std::string tail = c.count_line + support::summary_trailer;
        EXPECT_EQ(r.text.substr(r.text.size() - tail.size()), tail) << c.what;
        EXPECT_EQ(r.text.substr(0, before.size()), before) << c.what;
        // This cuts out what lies between the filled report and the tail, which is what the calls
        // above managed to add.
        std::string added = r.text.substr(before.size(), r.text.size() - before.size() - tail.size());
        // The condition picks out the last row, the only one with a new area and two lines, where
        // a heading and one line fit. A new row of that shape would be held to the same text.
        if (c.subjects.size() == 2 && c.new_area)
            EXPECT_EQ(added, "\rAREA->B\n\r Msg #: From:                    Regarding:\r"
                             "   9    from                      \r") << c.what;
        else
            EXPECT_EQ(added, "") << c.what;
    }
}

TEST(ReportText, TheCountLineHasRoomForTenDigits)
{
    report::summary_report r = filled_to(room);
    // This is the largest 32-bit count, and its ten digits make the longest count line. With 34
    // bytes for that line, 20 for the trailer and 1 for the NUL, the report comes to exactly its
    // capacity, so room cannot grow by even one byte.
    r.left_out = 4294967295u;
    report::append_trailer(r);
    EXPECT_EQ(r.text.size() + 1, report::report_capacity);
    EXPECT_EQ(r.text.substr(room), " ... and 4294967295 more messages\r" + support::summary_trailer);
}

TEST(OwnSummary, TheSenderAndSubjectOfEverySummaryDruvoStores)
{
    // Both fields have to agree byte for byte and in full: another case, a "Re: " in front,
    // another version number or a single trailing blank makes it somebody else's message.
    struct {
        const char* from;
        const char* subject;
        bool own;
    } cases[] = {
        {"DRUVO 2.02", "Mail Received", true},
        {"DRUVO 2.02", "Re: Mail Received", false},
        {"DRUVO 2.02", "Mail received", false},
        {"Druvo 2.02", "Mail Received", false},
        {"DRUVO 2.01", "Mail Received", false},
        {"DRUVO 2.02 ", "Mail Received", false},
        {"Sysop", "Mail Received", false},
        {"DRUVO 2.02", "", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(report::is_own_summary(c.from, c.subject), c.own) << c.from << " / " << c.subject;
}

TEST(UserName, FullNameIsCutTo85Characters)
{
    // The two names and the blank between them would make 101 characters. Only the joined name is
    // cut, to 85, while the first name keeps all of its 50 for the test of the separate names.
    user_name u = report::make_user_name(std::string(50, 'A'), std::string(50, 'b'));
    EXPECT_EQ(u.first, std::string(50, 'a'));
    EXPECT_EQ(u.full.size(), 85u);
}

} // namespace
