// The run: banner, command line, the walk over AREAS.BBS, the summary, the
// time taken. Every fatal error returns here, so the console is flushed and
// every file closed on the way out.
#include <array>
#include <cstdio>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>

#include "druvo/area_list.h"
#include "druvo/dispatch.h"
#include "druvo/exit_code.h"
#include "druvo/lines.h"
#include "druvo/switches.h"
#include "druvo/toss_filter.h"
#include "druvo/warnings.h"
#include "ftsc/save_ftsc.h"
#include "jam/save_jam.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/dir.h"
#include "platform/file.h"
#include "platform/text_case.h"
#include "report/report.h"
#include "squish/save_squish.h"
#include "version.h"

namespace druvo {

namespace {

constexpr std::string_view credit = " - Personal mail scanner for BBS users -";
constexpr std::string_view second_credit = "  New mail for you, from every area of your board   ";
// " DRUVO 2.02" and an omega before the credit fill the 52 characters.
static_assert(1 + product::name_and_version.size() + 1 + credit.size() == 52 && second_credit.size() == 52,
              "the frame must stay closed");

constexpr std::string_view help_text =
    "\n"
    "Lists the new messages for one user in every area of AREAS.BBS (read from\n"
    "the current directory) and can store a summary of them in a net area.\n"
    "\n"
    "  /n:path      store the summary in the *.MSG directory path\n"
    "  /n$:path     store the summary in the Squish base path (path.sqd, .sqi)\n"
    "  /n!:path     store the summary in the JAM base path (path.jhr, .jdt, .jdx)\n"
    "  /f:file      scan only the areas that the toss log file names\n"
    "  -h, --help   show this text\n"
    "  --version    show the version\n"
    "\n"
    "Environment:\n"
    "  DRUVO_DRIVE_X           the directory of drive X: (A to Z); without it, /\n"
    "  DRUVO_CONSOLE           raw, utf8, plain or auto (the default)\n"
    "  DRUVO_CHARSET           the charset of messages that name none in a CHRS or\n"
    "                          CODEPAGE kludge, for a UTF-8 terminal (unset: CP437)\n"
    "  LC_ALL, LC_CTYPE, LANG  the first that is set tells whether a terminal\n"
    "                          takes UTF-8\n"
    "\n"
    "Exit codes: 10 success (the normal end), 0 after --help or --version,\n"
    "3 fewer than two names or no AREAS.BBS, 1 a fatal error.\n";

// A line of the frame: its two corners (or sides) around 52 characters.
void print_framed(platform::console& out, char left, std::string_view middle, char right)
{
    platform::print(out, std::string_view(&left, 1));
    platform::print(out, middle);
    platform::print(out, std::string_view(&right, 1));
    platform::print(out, "\n");
}

void print_banner(platform::console& out)
{
    const std::string rule(52, '\xCD');
    platform::print_line(out, " ");
    print_framed(out, '\xC9', rule, '\xBB');
    print_framed(out, '\xBA', std::string(" ").append(product::name_and_version).append("\xEA").append(credit), '\xBA');
    print_framed(out, '\xCC', rule, '\xB9');
    print_framed(out, '\xBA', "     FTSC and SQUISH Personal Message Scanner       ", '\xBA');
    print_framed(out, '\xCC', rule, '\xB9');
    print_framed(out, '\xBA', second_credit, '\xBA');
    print_framed(out, '\xC8', rule, '\xBC');
    platform::print_line(out, " ");
}

// --help, -h or --version as the only argument: the answer, and no run.
std::optional<int> answer_information_switch(platform::console& out, int argc, char** argv)
{
    if (argc != 2)
        return std::nullopt;
    const std::string_view arg = argv[1];
    if (arg == "--version") {
        platform::print_line(out, product::name_and_version);
        return exit_information;
    }
    if (arg == "--help" || arg == "-h") {
        platform::print_line(out, lines::usage);
        platform::print(out, help_text);
        return exit_information;
    }
    return std::nullopt;
}

// The FTS-0001 date: "05 Mar 93  14:07:09", 19 characters.
std::string make_date_string(const std::tm& t)
{
    static constexpr std::array<const char*, 12> month_names = {
        "Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    // Each value is held to two digits, so the text never grows past 19.
    auto two = [](int v) { return (v % 100 + 100) % 100; };
    char buf[32];
    std::snprintf(buf, sizeof buf, "%02d %s %02d  %02d:%02d:%02d", two(t.tm_mday),
                  month_names[static_cast<std::size_t>((t.tm_mon % 12 + 12) % 12)], two(t.tm_year),
                  two(t.tm_hour), two(t.tm_min), two(t.tm_sec));
    return buf;
}

bool back_to(report::run_context& run, const std::string& start_dir)
{
    if (platform::return_to_dir(run.disk, start_dir))
        return true;
    platform::print_line(run.console, lines::cd2_start_dir);
    return false;
}

// The report's header line, when the summary can be stored: always for a
// Squish or JAM base, for an FTSC net area only when it can be entered now.
bool open_report(report::run_context& run, const switches& sw, const std::string& start_dir,
                 report::summary_report& report)
{
    if (sw.net_format != msgbase::format::ftsc) {
        report.text.assign(report::report_header);
        return true;
    }
    if (sw.net_arg == 0)
        return true;
    if (platform::change_dir(run.disk, sw.net_area))
        report.text.assign(report::report_header);
    return back_to(run, start_dir);
}

// The areas of AREAS.BBS read once before the walk, from a second opening
// of it, each binding its entry of the toss log; the exit code when the
// list cannot be read again.
std::optional<int> bind_filter(report::run_context& run, toss_filter& filter)
{
    platform::text_file list;
    list.file = platform::open_file(run.disk, "AREAS.BBS", platform::access::read);
    area_line line;
    line_kind kind = list.file ? read_area_line(list, line) : line_kind::failed; // the first line
    for (std::uint64_t ordinal = 0; kind != line_kind::failed && kind != line_kind::end;) {
        kind = read_area_line(list, line);
        if (kind == line_kind::area)
            bind_toss_entries(filter, ordinal++, line.tag);
    }
    if (kind != line_kind::failed)
        return std::nullopt;
    platform::print_line(run.console, lines::ar1_area_list_read);
    return exit_fatal;
}

// The toss log, when one is named: on (its entries bound), off, or the end
// of the run.
std::optional<int> load_filter(report::run_context& run, const switches& sw, toss_filter& filter, bool& filter_on)
{
    filter_on = false;
    if (sw.toss_arg == 0)
        return std::nullopt;
    switch (load_toss_log(run, sw.toss_log, filter)) {
    case toss_load::loaded: filter_on = true; return bind_filter(run, filter);
    case toss_load::off: break;
    case toss_load::not_found:
        platform::print_line(run.console, " ");
        platform::print_line(run.console, lines::no_toss_log);
        platform::print_line(run.console, lines::no_toss_log_meaning);
        return exit_fatal;
    case toss_load::failed:
        platform::print_line(run.console, lines::tl1_toss_log_read);
        return exit_fatal;
    }
    return std::nullopt;
}

struct walk {
    platform::text_file& list;
    toss_filter* filter; // null when the filter is off
    report::scan_context ctx;
    const std::string& start_dir;
    run_warnings& warnings;
    std::int16_t matched_areas = 0;
    std::uint64_t ordinal = 0; // of the next area line, as the binding counted them
};

// One area line: the filter's word, the scanner, and back to the start.
bool visit_area(walk& w, const area_line& line)
{
    check_drive(w.warnings, line.path);
    const std::uint64_t ordinal = w.ordinal++;
    if (w.filter != nullptr && !match_toss_log(*w.filter, ordinal, line.tag))
        return true;
    bool moved = false;
    bool found = false;
    const std::uint64_t matches_before = w.ctx.matches;
    const report::outcome r = dispatch_area(line, w.ctx, moved, found);
    note_area(w.warnings, found);
    if (r == report::outcome::fatal)
        return false;
    if (report::area_matched(r, matches_before, w.ctx.matches))
        w.matched_areas = static_cast<std::int16_t>(w.matched_areas + 1);
    if (moved && !back_to(w.ctx.run, w.start_dir))
        return false;
    return !platform::console_failed(w.ctx.run.console);
}

// Every line after the first, until the end of the list; false on a fatal
// error.
bool walk_areas(walk& w)
{
    area_line line;
    for (;;) {
        line_kind kind = read_area_line(w.list, line);
        if (kind == line_kind::failed) {
            platform::print_line(w.ctx.run.console, lines::ar1_area_list_read);
            return false;
        }
        if (kind == line_kind::end)
            return true;
        if (kind == line_kind::area && !visit_area(w, line))
            return false;
    }
}

// The summary into the net area; false on a fatal error.
bool store_summary(report::run_context& run, const switches& sw, const std::string& start_dir,
                   report::summary_report& report, const report::summary_header& header)
{
    // A console that cannot be written stops the run before any base is.
    if (!platform::console_flush(run.console))
        return false;
    if (sw.net_format == msgbase::format::jam)
        return jam::save_jam(run, report, sw.net_area, header) == report::outcome::ok;
    if (sw.net_format == msgbase::format::squish)
        return squish::save_squish(run, report, sw.net_area, header) == report::outcome::ok;
    if (!platform::change_dir(run.disk, sw.net_area)) {
        platform::print_line(run.console, lines::rw7_enter_net_area);
        return false;
    }
    return ftsc::save_ftsc(run, report, sw.net_area, header) == report::outcome::ok && back_to(run, start_dir);
}

void print_time_taken(platform::console& out, const platform::run_clock& clock)
{
    char timing[80];
    std::snprintf(timing, sizeof timing, "Time taken for DRUVO to execute is %d seconds \n",
                  static_cast<int>(platform::elapsed_ticks(clock) / 18));
    platform::print(out, timing);
    platform::print_line(out, "");
}

// Fewer than two names: the usage, and no run.
int refuse_usage(platform::console& out)
{
    platform::print_line(out, lines::name_required);
    platform::print_line(out, "");
    platform::print_line(out, lines::usage);
    return exit_usage;
}

// What the opening of a run establishes for the steps after it.
struct opened_run {
    platform::text_file list; // AREAS.BBS, its first line read
    report::summary_report report;
    std::string start_dir;
    std::tm start_time{};
    std::string date_string;
};

// The current directory, AREAS.BBS and its first line, and the report's
// memory: the exit code when the run cannot go on.
std::optional<int> open_run(report::run_context& run, opened_run& o)
{
    const bool cwd_known = platform::init_current_dir(run.disk);
    o.list.file = platform::open_file(run.disk, "AREAS.BBS", platform::access::read);
    if (!o.list.file) {
        platform::print_line(run.console, lines::no_area_list);
        return exit_usage;
    }
    if (!report::reserve_report(o.report)) {
        platform::print_line(run.console, lines::mm1_memory);
        return exit_fatal;
    }
    area_line first_line;
    if (read_area_line(o.list, first_line) == line_kind::failed) {
        platform::print_line(run.console, lines::ar1_area_list_read);
        return exit_fatal;
    }
    if (!cwd_known) {
        platform::print_line(run.console, lines::cd1_current_dir);
        return exit_fatal;
    }
    o.start_dir = run.disk.cwd;
    return std::nullopt;
}

// The date line, from the local time the run started.
void print_start_time(platform::console& out, opened_run& o)
{
    platform::local_now(o.start_time);
    o.date_string = make_date_string(o.start_time);
    platform::print_line(out, o.date_string);
}

// After the walk: the warning of a list without areas, those of the toss
// log's entries that let no area through, and the blank lines before the
// summary's line.
void end_walk(platform::console& out, const walk& w, opened_run& o)
{
    check_areas_found(w.warnings);
    if (w.filter != nullptr)
        warn_unused_toss_entries(*w.filter);
    platform::close_file(o.list.file);
    platform::print(out, "\n\n");
}

int run(platform::console& out, int argc, char** argv)
{
    if (std::optional<int> answered = answer_information_switch(out, argc, argv))
        return *answered;
    const platform::run_clock clock = platform::start_clock();
    print_banner(out);
    if (argc < 3)
        return refuse_usage(out);
    platform::disk disk;
    report::run_context run{out, disk};
    opened_run o;
    if (std::optional<int> ended = open_run(run, o))
        return *ended;
    const switches sw = read_switches(argc, argv);
    report::user_name user = report::make_user_name(argv[1], argv[2], sw.aliases);
    platform::text_case cases; // the case of letters beyond A to Z, for names that need it
    report::learn_text_names(user, cases);
    print_start_time(out, o);

    run_warnings warnings = start_warnings();
    warn_arguments(sw, warnings);
    if (!open_report(run, sw, o.start_dir, o.report))
        return exit_fatal;
    toss_filter filter;
    bool filter_on = false;
    if (std::optional<int> ended = load_filter(run, sw, filter, filter_on))
        return *ended;

    walk w{o.list, filter_on ? &filter : nullptr, {run, o.report, user, sw.net_arg != 0, {}}, o.start_dir, warnings};
    if (!walk_areas(w))
        return exit_fatal;
    end_walk(out, w, o);
    const report::summary_header header = report::make_summary_header(user, o.date_string, o.start_time);
    if (w.matched_areas != 0 && sw.net_arg != 0 && !store_summary(run, sw, o.start_dir, o.report, header))
        return exit_fatal;
    print_time_taken(out, clock);
    return exit_normal;
}

} // namespace

} // namespace druvo

int main(int argc, char** argv)
{
    platform::console out;
    platform::console_init(out);
    int code = druvo::run(out, argc, argv);
    if (!platform::console_flush(out))
        return druvo::exit_fatal;
    return code;
}
