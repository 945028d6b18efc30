// Fuzzes the FTSC header codec, the message number of a file name, the
// lastread number, the recipient test and the report lines, and the console
// lines of a UTF-8 terminal. Piece 0 is a message file: its header (cut or
// padded to 190 bytes), then the text whose kludges name the charset;
// pieces 1 and 2 the user's names, piece 3 a file name, piece 4 an area tag.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "framing.h"
#include "ftsc/file_names.h"
#include "ftsc/msg_header.h"
#include "harness.h"
#include "platform/charset.h"
#include "platform/text_field.h"
#include "report/report.h"
#include "shown_text.h"

namespace {

// The number that C's atoi-style parse gives, low 16 bits as signed.
std::int16_t number_model(std::string_view name)
{
    std::size_t i = 0;
    while (i < name.size() && (name[i] == ' ' || (name[i] >= '\t' && name[i] <= '\r')))
        i++;
    bool negative = i < name.size() && name[i] == '-';
    if (i < name.size() && (name[i] == '-' || name[i] == '+'))
        i++;
    std::uint64_t low = 0;
    for (; i < name.size() && name[i] >= '0' && name[i] <= '9'; i++)
        low = (low * 10 + static_cast<std::uint64_t>(name[i] - '0')) & 0xFFFF;
    if (negative)
        low = (0x10000 - low) & 0xFFFF;
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(low));
}

std::string fit(std::string_view s, std::size_t n)
{
    return std::string(s.substr(0, n));
}

std::size_t count_newlines(std::string_view s)
{
    return static_cast<std::size_t>(std::count(s.begin(), s.end(), '\n'));
}

// The console lines of a UTF-8 terminal, the charset as the scanner finds
// it in the text after the header: every one safe to show, and no line
// more or less than the stored fields hold.
void check_shown_lines(const report::user_name& user, std::string_view file, std::string_view from,
                       std::string_view subject)
{
    std::string_view text = file.size() > ftsc::header_size ? file.substr(ftsc::header_size) : std::string_view();
    const bool cut = text.size() >= 512;
    const std::optional<platform::charset> declared = platform::charset_of_msg_text(text.substr(0, 512), cut);
    fuzz::input_run run;
    fuzz::console_begin(run);
    run.console.mode = platform::console_mode::utf8;
    report::summary_report r;
    report::scan_context ctx{run.context, r, user, false, {}};
    bool section_open = false;
    for (int i = 0; i < 20; i++)
        report::report_match(ctx, "LOCAL", section_open, i, from, subject, declared);
    const std::string printed = fuzz::console_end(run);
    std::size_t newlines = 0;
    fuzz::expect(fuzz::shows_safely(printed, newlines), "a UTF-8 console line is unsafe to show");
    fuzz::expect(newlines == 20 * (1 + count_newlines(from) + count_newlines(subject)), "a UTF-8 console line per match");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::init();
    auto parts = fuzz::split_parts(data, size, 5);
    std::string bytes(parts[0] ? *parts[0] : std::string_view());
    bytes.resize(ftsc::header_size, '\0');
    std::array<std::uint8_t, ftsc::header_size> raw;
    std::copy(bytes.begin(), bytes.end(), raw.begin());

    ftsc::ftsc_msg_header h = ftsc::decode_ftsc_msg_header(raw);
    fuzz::expect(ftsc::encode_ftsc_msg_header(h) == raw, "decode then encode changes the header");
    ftsc::ftsc_msg_header t = ftsc::decode_ftsc_msg_texts(std::span(raw).first<ftsc::texts_size>());
    fuzz::expect(t.from_name == h.from_name && t.to_name == h.to_name && t.subject == h.subject &&
                     t.attribute == 0 && t.date_time == decltype(t.date_time){},
                 "the texts alone");

    std::string_view name = parts[3] ? *parts[3] : std::string_view();
    fuzz::expect(ftsc::msg_number_of(name) == number_model(name), "the number of a file name");
    std::int16_t lr = ftsc::lastread_number_of(std::span(raw).first(name.size() < 8 ? name.size() : 8));
    fuzz::expect(name.size() < 4 ? lr == 0 : lr == static_cast<std::int16_t>(raw[2] | raw[3] << 8), "lastread");

    const report::user_name user = report::make_user_name(fit(parts[1].value_or("john"), 200),
                                                          fit(parts[2].value_or("smith"), 200));
    fuzz::expect(user.full.size() <= report::max_full_name, "the full name is bounded");
    std::string to = std::string(platform::field_text(h.to_name));
    bool for_user = report::is_for_user(h.to_name, user);
    fuzz::expect(platform::field_text(h.to_name).size() == to.size(), "the test lower-cases in place only");
    for (char& c : to)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    bool want = to == user.full || (to.find(user.last) != std::string::npos && to.find(user.first) != std::string::npos);
    fuzz::expect(for_user == want, "the recipient test");

    // Enough matches to fill the report: it stays bounded and keeps room
    // for the trailer.
    fuzz::input_run run;
    fuzz::console_begin(run);
    report::summary_report r;
    r.text.assign(report::report_header);
    report::scan_context ctx{run.context, r, user, true, {}};
    bool section_open = false;
    std::string_view tag = parts[4] ? parts[4]->substr(0, 86) : std::string_view("LOCAL\n");
    std::string_view from = platform::field_text(h.from_name), subject = platform::field_text(h.subject);
    fuzz::expect(from.size() <= 36 && subject.size() <= 72, "a text field is read past its width");
    for (int i = 0; i < 200; i++) {
        auto number = static_cast<std::int16_t>(ftsc::msg_number_of(name) + i);
        const std::string before = r.text;
        report::report_match(ctx, tag, section_open, number, from, subject, std::nullopt);
        fuzz::expect(r.text.size() + report::report_trailer.size() + 1 <= report::report_capacity,
                     "the report has no room left for its trailer");
        fuzz::expect(r.text.compare(0, before.size(), before) == 0 && r.text.back() == '\r',
                     "the report lost text or holds part of a line");
    }
    report::append_trailer(r);
    fuzz::expect(r.text.size() + 1 <= report::report_capacity, "the report with its trailer");
    std::string printed = fuzz::console_end(run);
    fuzz::expect(printed.size() >= 200 * 59, "a console line per match");
    check_shown_lines(user, parts[0] ? *parts[0] : std::string_view(), from, subject);
    return 0;
}
