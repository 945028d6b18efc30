// Fuzzes the FTSC area scanner on a directory made from the input: piece 0
// is the lastread file (absent: none), then pairs of a file name and its
// contents (absent contents: a directory of that name). The console and
// the result must be those that the area's rules give, and on a UTF-8
// console, which reads the kludges of each match, the same lines, safe to
// show.
#include <cstddef>
#include <cstdint>

#include <dirent.h>
#include <sys/stat.h>

#include "framing.h"
#include "ftsc/file_names.h"
#include "ftsc/msg_header.h"
#include "ftsc/scan_ftsc.h"
#include "harness.h"
#include "shown_text.h"
#include "platform/text_field.h"
#include "report/report.h"

namespace {

constexpr std::size_t max_files = 12;

std::string folded(std::string_view s)
{
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return out;
}

std::string file_name(std::string_view raw)
{
    std::string name(raw.substr(0, 64));
    for (char& c : name)
        if (c == '/' || c == '\0')
            c = '_';
    if (name.empty() || name == "." || name == "..")
        name = "_" + name;
    return name;
}

bool is_regular(const std::string& name)
{
    struct stat st;
    return ::stat(name.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::string read_some(const std::string& name, std::size_t n)
{
    std::optional<std::string> all = fuzz::get_file(name);
    return all ? all->substr(0, n) : std::string();
}

std::vector<std::pair<std::string, bool>> listing() // name, is a directory
{
    std::vector<std::pair<std::string, bool>> out;
    DIR* d = ::opendir(".");
    while (struct dirent* e = ::readdir(d))
        out.emplace_back(e->d_name, e->d_type == DT_DIR);
    ::closedir(d);
    return out;
}

// The lastread number: the exact name first, else the first entry equal
// to it without regard to case.
std::int16_t lastread_model(const std::vector<std::pair<std::string, bool>>& entries)
{
    std::string name;
    struct stat st;
    if (::lstat("lastread", &st) == 0)
        name = "lastread";
    else
        for (const auto& [n, dir] : entries)
            if (folded(n) == "lastread") {
                name = n;
                break;
            }
    if (name.empty() || !is_regular(name))
        return 0;
    std::string b = read_some(name, 4);
    return ftsc::lastread_number_of(std::span(reinterpret_cast<const std::uint8_t*>(b.data()), b.size()));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::init();
    fuzz::input_run run;
    fuzz::clear_dir(run);
    auto parts = fuzz::split_parts(data, size, 1 + 2 * max_files);
    fuzz::put_optional("lastread", parts[0]);
    for (std::size_t i = 0; i < max_files; i++) {
        const auto& name = parts[1 + 2 * i];
        const auto& bytes = parts[2 + 2 * i];
        if (!name)
            break;
        std::string n = file_name(*name);
        std::error_code ec;
        if (std::filesystem::is_directory(n, ec))
            continue;
        if (bytes)
            fuzz::put_file(n, *bytes);
        else if (!std::filesystem::exists(n, ec))
            ::mkdir(n.c_str(), 0755);
    }
    const report::user_name user = report::make_user_name("john", "smith");

    // What the scan must print and return.
    auto entries = listing();
    std::int16_t lastread = lastread_model(entries);
    std::string want = "\nScanning FTSC  : " + run.disk.cwd + "\n";
    bool want_match = false;
    for (const auto& [n, dir] : entries) {
        if (dir || n.empty() || n[0] == '.' || n.size() < 4 || folded(n.substr(n.size() - 4)) != ".msg")
            continue;
        std::int16_t number = ftsc::msg_number_of(n);
        if (number <= lastread || !is_regular(n))
            continue;
        std::string b = read_some(n, ftsc::texts_size);
        b.resize(ftsc::texts_size, '\0');
        std::array<std::uint8_t, ftsc::texts_size> texts;
        std::copy(b.begin(), b.end(), texts.begin());
        ftsc::ftsc_msg_header h = ftsc::decode_ftsc_msg_texts(texts);
        // DRUVO's own summaries are passed over.
        if (platform::field_text(h.from_name) == "DRUVO 2.02" && platform::field_text(h.subject) == "Mail Received")
            continue;
        if (!report::is_for_user(h.to_name, user))
            continue;
        std::string line;
        report::format_console_line(line, number, platform::field_text(h.from_name), platform::field_text(h.subject));
        want += line;
        want_match = true;
    }

    fuzz::console_begin(run);
    report::summary_report r;
    r.text.assign(report::report_header);
    report::scan_context ctx{run.context, r, user, true, {}};
    const report::outcome o = ftsc::scan_ftsc(ctx, "LOCAL\n");
    const bool got = report::area_matched(o, 0, ctx.matches);
    std::string printed = fuzz::console_end(run);
    fuzz::expect_no_open_file();
    fuzz::expect(printed == want, "the console of the scan");
    fuzz::expect(got == want_match, "the result");
    fuzz::expect(r.text.size() + report::report_trailer.size() + 1 <= report::report_capacity, "the report");

    // A UTF-8 console, which reads the kludges of each match: the same
    // lines and result, every file closed.
    fuzz::console_begin(run);
    run.console.mode = platform::console_mode::utf8;
    report::summary_report shown_report;
    shown_report.text.assign(report::report_header);
    report::scan_context shown{run.context, shown_report, user, true, {}};
    fuzz::expect(ftsc::scan_ftsc(shown, "LOCAL\n") == o, "the outcome on a UTF-8 console");
    fuzz::expect(shown.matches == ctx.matches && shown_report.text == r.text, "the matches on a UTF-8 console");
    fuzz::expect_shown_as(fuzz::console_end(run), printed);
    fuzz::expect_no_open_file();
    return 0;
}
