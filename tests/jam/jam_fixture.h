// What the JAM tests share: the console line of a match spelled out, a scan
// run in this process with its console caught, and the files of a base as
// they stand.
#pragma once

#include <cstdio>
#include <map>
#include <optional>
#include <string>

#include "board.h"
#include "expected.h"
#include "in_process.h"
#include "jam/scan_jam.h"
#include "platform/ascii_case.h"
#include "platform/dir.h"
#include "report/report.h"

namespace jamtest {

using support::console_line;
using support::report_line;


inline const report::user_name& john()
{
    static const report::user_name u = report::make_user_name("John", "Smith");
    return u;
}

struct scanned {
    std::string out;
    bool matched = false; // the driver counts the area as one with mail
    std::string report; // what the scan added after the header line
};

// Scans the base "echo" of the current directory for John Smith.
inline scanned scan_echo(const std::string& path = "echo")
{
    report::summary_report r;
    r.text.assign(report::report_header);
    scanned s;
    s.out = support::run_here([&](report::run_context& run) {
        report::scan_context ctx{run, r, john(), true, {}};
        const report::outcome o = jam::scan_jam(ctx, path, "ECHO\n", platform::upper_cased(path));
        s.matched = report::area_matched(o, 0, ctx.matches);
    });
    s.report = r.text.substr(report::report_header.size());
    return s;
}

constexpr const char* scanning_echo = "\nScanning JAM   : ECHO\n";

// The files of a base: each one's bytes, or nothing when it is missing.
using base_state = std::map<std::string, std::optional<std::string>>;

inline base_state files_of(const std::string& base_path)
{
    base_state s;
    for (const char* ext : {".jhr", ".jdt", ".jdx", ".jlr"}) {
        std::string p = base_path + ext;
        s[ext] = board::file_exists(p) ? std::optional(board::read_file(p)) : std::nullopt;
    }
    return s;
}

} // namespace jamtest
