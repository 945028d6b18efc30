// The run: banner, command line, the walk over AREAS.BBS, the summary, the
// time taken. Every fatal error returns here, so the console is flushed and
// every file closed on the way out.
#include <array>
#include <cstdio>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>

#include "druvo/area_source.h"
#include "druvo/dispatch.h"
#include "druvo/exit_code.h"
#include "druvo/lines.h"
#include "druvo/readahead.h"
#include "druvo/switches.h"
#include "druvo/toss_filter.h"
#include "druvo/warnings.h"
#include "ftsc/save_ftsc.h"
#include "jam/save_jam.h"
#include "msgbase/format.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/dir.h"
#include "platform/file.h"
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
    "the current directory), or of a Husky fidoconfig, and can store a summary\n"
    "of them in a net area.\n"
    "\n"
    "  /n:path      store the summary in the *.MSG directory path\n"
    "  /n$:path     store the summary in the Squish base path (path.sqd, .sqi)\n"
    "  /n!:path     store the summary in the JAM base path (path.jhr, .jdt, .jdx)\n"
    "  /f:file      scan only the areas that the toss log file names; with /c\n"
    "               and no file, the log that the fidoconfig's ImportLog names\n"
    "  /a:name      another name of the user (a handle, Sysop), any number\n"
    "  /c[:file]    the areas of the fidoconfig file, not of AREAS.BBS; no file:\n"
    "               the one FIDOCONFIG names, else /etc/fido/config\n"
    "  -h, --help   show this text\n"
    "  --version    show the version\n"
    "\n"
    "Environment:\n"
    "  DRUVO_DRIVE_X           the directory of drive X: (A to Z); without it, /\n"
    "  DRUVO_CONSOLE           raw, utf8, plain or auto (the default)\n"
    "  FIDOCONFIG              the fidoconfig of /c without a file\n"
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

// What each step of the run tells it: the exit code when the run ends
// there, nothing when it goes on.
using ended = std::optional<int>;

// --help, -h or --version as the only argument: the answer, and no run.
ended answer_information_switch(platform::console& out, int argc, char** argv)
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

// Back to the start directory after a change of it; the run ends when that
// fails.
ended back_to(report::run_context& run, const std::string& start_dir)
{
    if (platform::return_to_dir(run.disk, start_dir))
        return std::nullopt;
    platform::print_line(run.console, lines::cd2_start_dir);
    return exit_fatal;
}

// The directory that holds a base: its path up to the last name, or the
// drive's directory ("C:"), or the current directory.
std::string base_dir(std::string_view base)
{
    const std::size_t cut = base.find_last_of("\\/");
    if (cut != std::string_view::npos)
        return std::string(base.substr(0, cut == 0 ? 1 : cut));
    return base.size() >= 2 && base[1] == ':' ? std::string(base.substr(0, 2)) : std::string(".");
}

// The report's header line, when the summary can be stored: always for a
// Squish or JAM base, for an FTSC net area only when it can be entered now.
// A net area whose directory cannot be entered is told at once.
ended open_report(report::run_context& run, const switches& sw, const std::string& start_dir,
                  report::summary_report& report)
{
    if (sw.net_arg == 0)
        return std::nullopt;
    const bool ftsc = sw.net_format == msgbase::format::ftsc;
    const platform::dir_entry entered = platform::enter_dir(run.disk, ftsc ? sw.net_area : base_dir(sw.net_area));
    if (entered.err != 0)
        warn_unusable_net_area(sw.net_area, entered.err);
    if (!ftsc || entered.err == 0)
        report.text.assign(report::report_header);
    if (entered.err != 0)
        return std::nullopt;
    return back_to(run, start_dir);
}

// What the opening of a run establishes for the steps after it.
struct opened_run {
    area_source source; // AREAS.BBS, its first line read; or the fidoconfig
    report::summary_report report;
    std::string start_dir;
    std::tm start_time{};
    std::string date_string;
    std::optional<std::string> import_log; // the fidoconfig's ImportLog
};

// A fidoconfig read through once before anything else of it is used: its
// warnings and error lines, and its ImportLog.
ended read_config(report::run_context& run, opened_run& o)
{
    if (o.source.kind != source_kind::fidoconfig)
        return std::nullopt;
    if (open_area_source(o.source, run, area_voice::warnings_and_errors) == area_read::fatal)
        return exit_fatal;
    area_record area;
    area_read r;
    while ((r = next_area(o.source, run, area)) == area_read::area) {
    }
    o.import_log = o.source.config.import_log;
    return r == area_read::fatal ? ended(exit_fatal) : std::nullopt;
}

// The areas of the source read once more before the walk, from an opening
// of their own, each binding its entry of the toss log.
ended bind_filter(report::run_context& run, const opened_run& o, toss_filter& filter)
{
    area_source source;
    source.kind = o.source.kind;
    source.config_path = o.source.config_path;
    if (open_area_source(source, run, area_voice::errors) == area_read::fatal)
        return exit_fatal;
    area_record area;
    for (std::uint64_t ordinal = 0;; ordinal++) {
        switch (next_area(source, run, area)) {
        case area_read::fatal: return exit_fatal;
        case area_read::end: return std::nullopt;
        case area_read::area: break;
        }
        bind_toss_entries(filter, ordinal, area.tag);
    }
}

// The toss log: as the switch names it, or with an empty path beside a
// fidoconfig, the one its ImportLog names.
ended toss_log_path(report::run_context& run, const switches& sw, const opened_run& o, std::string& path)
{
    path = sw.toss_log;
    if (!path.empty() || o.source.kind != source_kind::fidoconfig)
        return std::nullopt;
    if (!o.import_log) {
        platform::print_line(run.console, lines::fc4_no_import_log);
        return exit_fatal;
    }
    path = *o.import_log;
    return std::nullopt;
}

// The toss log, when one is named: on (its entries bound), off, or the end
// of the run.
ended load_filter(report::run_context& run, const switches& sw, const opened_run& o, toss_filter& filter,
                  bool& filter_on)
{
    filter_on = false;
    std::string path;
    if (sw.toss_arg == 0)
        return std::nullopt;
    if (ended e = toss_log_path(run, sw, o, path))
        return e;
    switch (load_toss_log(run, path, filter)) {
    case toss_load::loaded: filter_on = true; return bind_filter(run, o, filter);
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
    area_source& source;
    toss_filter* filter; // null when the filter is off
    report::scan_context ctx;
    const std::string& start_dir;
    run_warnings& warnings;
    readahead& ahead;
    std::int16_t matched_areas = 0;
    std::uint64_t ordinal = 0; // of the next area, as the binding counted them
};

// One area: the filter's word, the scanner, and back to the start.
ended visit_area(walk& w, const area_record& area)
{
    note_area_met(w.warnings);
    check_drive(w.warnings, area.path);
    const std::uint64_t ordinal = w.ordinal++;
    if (w.filter != nullptr && !match_toss_log(*w.filter, ordinal, area.tag))
        return std::nullopt;
    bool moved = false;
    bool found = false;
    const std::uint64_t matches_before = w.ctx.matches;
    const report::outcome r = dispatch_area(area, w.ctx, moved, found);
    note_area(w.warnings, found);
    if (r == report::outcome::fatal)
        return exit_fatal;
    if (report::area_matched(r, matches_before, w.ctx.matches))
        w.matched_areas = static_cast<std::int16_t>(w.matched_areas + 1);
    if (moved)
        if (ended e = back_to(w.ctx.run, w.start_dir))
            return e;
    if (platform::console_failed(w.ctx.run.console))
        return exit_fatal;
    return std::nullopt;
}

// Every area of the source, until its end.
ended walk_areas(walk& w)
{
    area_record area;
    for (;;) {
        switch (next_area(w.source, w.ctx.run, area)) {
        case area_read::fatal: return exit_fatal;
        case area_read::end: return std::nullopt;
        case area_read::area: break;
        }
        readahead_at(w.ahead, static_cast<std::uint32_t>(w.ordinal + 1)); // a hint: a wrap is harmless
        if (ended e = visit_area(w, area))
            return e;
    }
}

// The summary into the net area, by the writer of its format.
report::outcome write_summary(report::run_context& run, const switches& sw, const std::string& start_dir,
                              report::summary_report& report, const report::summary_header& header)
{
    switch (sw.net_format) {
    case msgbase::format::ftsc:
        if (!platform::change_dir(run.disk, sw.net_area)) {
            platform::print_line(run.console, lines::rw7_enter_net_area);
            return report::outcome::fatal;
        }
        if (ftsc::save_ftsc(run, report, sw.net_area, header) != report::outcome::ok || back_to(run, start_dir))
            return report::outcome::fatal;
        return report::outcome::ok;
    case msgbase::format::squish: return squish::save_squish(run, report, sw.net_area, header);
    case msgbase::format::jam: return jam::save_jam(run, report, sw.net_area, header);
    }
    return report::outcome::fatal;
}

ended store_summary(report::run_context& run, const switches& sw, const std::string& start_dir,
                    report::summary_report& report, const report::summary_header& header)
{
    // A console that cannot be written stops the run before any base is.
    if (!platform::console_flush(run.console))
        return exit_fatal;
    if (write_summary(run, sw, start_dir, report, header) != report::outcome::ok)
        return exit_fatal;
    return std::nullopt;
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

// The current directory, AREAS.BBS and its first line (unless the areas
// come from a fidoconfig), and the report's memory.
ended open_run(report::run_context& run, const switches& sw, opened_run& o)
{
    const bool cwd_known = platform::init_current_dir(run.disk);
    if (sw.use_config) {
        o.source.kind = source_kind::fidoconfig;
        o.source.config_path = sw.config_path;
    } else if (!open_area_list(o.source.list, run.disk)) {
        platform::print_line(run.console, lines::no_area_list);
        return exit_usage;
    }
    if (!report::reserve_report(o.report)) {
        platform::print_line(run.console, lines::mm1_memory);
        return exit_fatal;
    }
    if (!sw.use_config && skip_first_line(o.source.list, run.console) == area_read::fatal)
        return exit_fatal;
    if (!cwd_known) {
        platform::print_line(run.console, lines::cd1_current_dir);
        return exit_fatal;
    }
    o.start_dir = run.disk.cwd;
    return std::nullopt;
}

// The source as the walk reads it: a fidoconfig opened once more (its
// warnings told by the first reading); AREAS.BBS as it was opened.
ended open_for_walk(report::run_context& run, opened_run& o)
{
    if (o.source.kind == source_kind::fidoconfig &&
        open_area_source(o.source, run, area_voice::errors) == area_read::fatal)
        return exit_fatal;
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
    check_areas_found(w.warnings, o.source.kind == source_kind::fidoconfig);
    if (w.filter != nullptr)
        warn_unused_toss_entries(*w.filter);
    close_area_source(o.source);
    platform::print(out, "\n\n");
}

// Before the walk: the net area, the fidoconfig, the toss log, and the
// source as the walk reads it.
ended prepare_walk(report::run_context& run, const switches& sw, opened_run& o, toss_filter& filter, bool& filter_on)
{
    if (ended e = open_report(run, sw, o.start_dir, o.report))
        return e;
    if (ended e = read_config(run, o))
        return e;
    if (ended e = load_filter(run, sw, o, filter, filter_on))
        return e;
    return open_for_walk(run, o);
}

// The walk with the reads ahead of it, which are stopped before any writer
// runs and on every way out of it; then what is said after it.
ended walk_board(report::run_context& run, const switches& sw, opened_run& o, const report::user_name& user,
                 toss_filter* filter, run_warnings& warnings, std::int16_t& matched_areas)
{
    readahead ahead;
    readahead_start(ahead, {o.source.kind, o.source.config_path, o.start_dir, user.full, filter});
    walk w{o.source, filter, {run, o.report, user, sw.net_arg != 0, {}}, o.start_dir, warnings, ahead};
    if (ended e = walk_areas(w))
        return e;
    readahead_stop(ahead);
    end_walk(run.console, w, o);
    matched_areas = w.matched_areas;
    return std::nullopt;
}

int run(platform::console& out, int argc, char** argv)
{
    if (ended answered = answer_information_switch(out, argc, argv))
        return *answered;
    const platform::run_clock clock = platform::start_clock();
    print_banner(out);
    if (argc < 3)
        return refuse_usage(out);
    platform::disk disk;
    report::run_context run{out, disk};
    const switches sw = read_switches(argc, argv);
    opened_run o;
    if (ended e = open_run(run, sw, o))
        return *e;
    report::user_name user = report::make_user_name(argv[1], argv[2], sw.aliases);
    platform::text_case cases; // the case of letters beyond A to Z, for names that need it
    report::learn_text_names(user, cases);
    print_start_time(out, o);

    run_warnings warnings = start_warnings();
    warn_arguments(sw, warnings);
    toss_filter filter;
    bool filter_on = false;
    if (ended e = prepare_walk(run, sw, o, filter, filter_on))
        return *e;

    std::int16_t matched_areas = 0;
    if (ended e = walk_board(run, sw, o, user, filter_on ? &filter : nullptr, warnings, matched_areas))
        return *e;
    const report::summary_header header = report::make_summary_header(user, o.date_string, o.start_time);
    if (matched_areas != 0 && sw.net_arg != 0)
        if (ended e = store_summary(run, sw, o.start_dir, o.report, header))
            return *e;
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
