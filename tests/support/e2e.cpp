// Running DRUVO end to end.
#include "e2e.h"

#include <algorithm>
#include <cstdlib>
#include <dirent.h>
#include <limits.h>
#include <regex>
#include <sstream>

#include "board.h"

namespace e2e {

std::string druvo_binary()
{
    return DRUVO_BINARY;
}

std::string faulty_binary()
{
    return DRUVO_FAULTY_BINARY;
}

// Each text row between its two \xBA bytes is 52 bytes wide, the same as rule, so a changed row
// must keep that width for the box to line up. mark_date_line compares an output with these exact
// bytes.
std::string banner()
{
    const std::string rule(52, '\xCD');
    return " \n"
           "\xC9" + rule + "\xBB\n"
           "\xBA DRUVO 2.02\xEA - Personal mail scanner for BBS users -\xBA\n"
           "\xCC" + rule + "\xB9\n"
           "\xBA     FTSC and SQUISH Personal Message Scanner       \xBA\n"
           "\xCC" + rule + "\xB9\n"
           "\xBA  New mail for you, from every area of your board   \xBA\n"
           "\xC8" + rule + "\xBC\n"
           " \n";
}

std::string closing(const std::string& stored)
{
    return "\n\n" + stored + "Time taken for DRUVO to execute is <n> seconds \n\n";
}

std::string whole_output(const std::string& body, const std::string& stored)
{
    return banner() + "<date>\n" + body + closing(stored);
}

// One match of "Error #" anywhere in body is enough, and several still give a single warning. The
// "<stderr>" mark is the one that run() puts before standard error, so the result can be appended
// straight to an expected whole output.
std::string scan_error_told(const std::string& body, const std::string& shown)
{
    if (body.find("Error #") == std::string::npos)
        return "";
    return "<stderr>druvo: warning: the scan of " + shown + " ended with an error\n";
}

// The digit ranges check the form and not the calendar: "39 Feb 24  29:59:69" passes, while a
// single blank before the hour does not.
bool is_date_line(const std::string& line)
{
    static const std::regex form("[0-3][0-9] (Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec) "
                                 "[0-9][0-9]  [0-2][0-9]:[0-5][0-9]:[0-6][0-9]");
    return std::regex_match(line, form);
}

run_output board_dir::run(const std::vector<std::string>& args, const std::vector<std::string>& env,
                          const std::string& binary) const
{
    std::vector<std::string> full_env = env;
    full_env.push_back("DRUVO_DRIVE_C=" + dir.path);
    support::run_result r = support::run_program(binary, args, dir.path, full_env);
    run_output o;
    o.code = r.code;
    // Standard error is joined on behind its mark only when there is some, so an unexpected
    // warning makes a comparison with whole_output fail. The date and seconds stay empty when
    // their line is not found.
    o.out = marked(r.err.empty() ? r.out : r.out + "<stderr>" + r.err, &o.date, &o.seconds);
    return o;
}

std::string mark_time_taken(std::string out, std::string* seconds)
{
    const std::string timing = "Time taken for DRUVO to execute is ";
    // The last occurrence counts, so the same words earlier in the output are left alone.
    std::size_t at = out.rfind(timing);
    if (at == std::string::npos)
        return out;
    std::size_t digits = at + timing.size();
    std::size_t end = out.find(' ', digits);
    // The number must be one or more digits running right up to the blank: "is 12 seconds" becomes
    // "is <n> seconds", but "is -1 seconds" stays as it was.
    if (end == std::string::npos || end == digits ||
        out.find_first_not_of("0123456789", digits) != end)
        return out;
    // Copied before the replacement below overwrites the digits.
    if (seconds != nullptr)
        *seconds = out.substr(digits, end - digits);
    out.replace(digits, end - digits, "<n>");
    return out;
}

std::string marked(const std::string& out, std::string* date, std::string* seconds)
{
    // Each step returns its input unchanged when it finds nothing, so the time is still marked in
    // an output without a date line.
    return mark_time_taken(mark_date_line(out, date), seconds);
}

std::string mark_date_line(std::string out, std::string* date)
{
    // The date line follows the banner.
    const std::string b = banner();
    // An output shorter than the banner also compares unequal and comes back unmarked.
    if (out.compare(0, b.size(), b) != 0)
        return out;
    std::size_t end = out.find('\n', b.size());
    if (end == std::string::npos)
        return out;
    std::string line = out.substr(b.size(), end - b.size());
    if (!is_date_line(line))
        return out;
    if (date != nullptr)
        *date = line;
    out.replace(b.size(), line.size(), "<date>");
    return out;
}

std::map<std::string, long> board_dir::count_calls(const std::vector<std::string>& args,
                                                   const std::vector<std::string>& env) const
{
    // The counts go to a directory of their own and not into the board that the run works on.
    support::temp_dir scratch;
    std::vector<std::string> full_env = env;
    full_env.push_back("DRUVO_FAULT_COUNTS=" + scratch / "counts");
    run(args, full_env, faulty_binary());
    std::map<std::string, long> counts;
    std::istringstream in(board::read_file(scratch / "counts"));
    std::string kind;
    long n;
    // Reads pairs of a word and a number until one does not parse; a kind that comes twice keeps
    // its last number.
    while (in >> kind >> n)
        counts[kind] = n;
    return counts;
}

std::vector<std::string> listing_order(const std::string& dir)
{
    std::vector<std::string> names;
    DIR* d = ::opendir(dir.c_str());
    if (d == nullptr)
        return names;
    while (struct dirent* e = ::readdir(d))
        names.emplace_back(e->d_name);
    ::closedir(d);
    return names;
}

std::vector<std::string> sorted_names(const std::string& dir)
{
    std::vector<std::string> names;
    // The loop keeps the returned vector alive, so its names can be moved out. The sort below is
    // by byte value, which puts capitals before small letters.
    for (std::string& name : listing_order(dir))
        if (name != "." && name != "..")
            names.push_back(std::move(name));
    std::sort(names.begin(), names.end());
    return names;
}

std::string resolved(const std::string& path)
{
    // With a null buffer realpath allocates the result, which is freed below; when it fails the
    // pointer is null, and free accepts that.
    char* real = ::realpath(path.c_str(), nullptr);
    std::string out = real != nullptr ? real : path;
    std::free(real);
    return out;
}

std::string upper(std::string s)
{
    // Written out for ASCII only, so that no locale matters and bytes above 0x7F pass unchanged.
    for (char& c : s)
        c = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
    return s;
}

} // namespace e2e
