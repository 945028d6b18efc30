// End-to-end runs of the built binary on a board in a temporary directory,
// with drive C: mapped onto it, and the exact texts that the run prints.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "support.h"

namespace e2e {

std::string druvo_binary();
std::string faulty_binary();

// The nine lines of the banner, in code page 437.
std::string banner();

// What a run prints after the date line when it scans nothing, its time
// taken marked as "<n>" seconds.
std::string closing(const std::string& stored = "");

// What a run that gets past the banner prints: the banner, the date line
// marked, body (the Scanning lines and the matches), and the closing.
std::string whole_output(const std::string& body, const std::string& stored = "");

// What standard error says after the scan of the area shown so, when the
// scan's lines (body) hold one of its error lines: "<stderr>" and the
// warning that the scan ended with an error; else nothing.
std::string scan_error_told(const std::string& body, const std::string& shown);

struct run_output {
    std::string out;     // the date line replaced by "<date>", the seconds taken by "<n>"
    std::string date;    // the date line as printed
    std::string seconds; // the seconds taken as printed
    int code = -1;
};

struct board_dir {
    support::temp_dir dir;
    std::string path() const { return dir.path; }
    std::string operator/(const std::string& name) const { return dir / name; }

    // Runs DRUVO in the board's top directory with C: mapped onto it.
    run_output run(const std::vector<std::string>& args, const std::vector<std::string>& env = {},
                   const std::string& binary = druvo_binary()) const;

    // Runs the faulty twin without a fault and returns how many calls of
    // each kind ("write", "close", ...) the run made.
    std::map<std::string, long> count_calls(const std::vector<std::string>& args,
                                            const std::vector<std::string>& env = {}) const;
};

// "21 Dec 24  11:00:00": checks the form of a date line.
bool is_date_line(const std::string& line);

// The output with the date line after the banner replaced by "<date>"; the
// line itself goes to date.
std::string mark_date_line(std::string out, std::string* date = nullptr);

// The output with the seconds of its last line "Time taken for DRUVO to
// execute is N seconds " replaced by "<n>", so that no test hangs on how
// long a run took; N goes to seconds.
std::string mark_time_taken(std::string out, std::string* seconds = nullptr);

// Both marks.
std::string marked(const std::string& out, std::string* date = nullptr, std::string* seconds = nullptr);

// The names of a directory's entries in the order the system lists them.
std::vector<std::string> listing_order(const std::string& dir);

// The names of a directory's entries but "." and "..", hidden ones too,
// sorted.
std::vector<std::string> sorted_names(const std::string& dir);

// A path with its links, '.' and '..' resolved (the path itself when it
// does not resolve), as the "Scanning" lines show a board's paths.
std::string resolved(const std::string& path);

// A-Z for a-z, as the "Scanning" lines of Squish and JAM areas show a path.
std::string upper(std::string s);

} // namespace e2e
