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

// What a run prints after the date line when it scans nothing.
std::string closing(const std::string& stored = "");

struct run_output {
    std::string out;  // with the date line replaced by "<date>\n"
    std::string date; // the date line as printed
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

// The names of a directory's entries in the order the system lists them.
std::vector<std::string> listing_order(const std::string& dir);

} // namespace e2e
