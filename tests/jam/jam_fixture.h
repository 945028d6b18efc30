// What the JAM tests in this process share: the console line of a match
// spelled out, a scan run in this process with its console caught, and the
// files of a case that are not written.
#pragma once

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

inline const std::string scanning_echo = support::scanning_line("JAM", "ECHO");

// A file of a case that is not written at all.
inline const std::string missing = "(missing)";

inline void write_unless_missing(const std::string& name, const std::string& bytes)
{
    if (bytes != missing)
        board::write_file(name, bytes);
}

} // namespace jamtest
