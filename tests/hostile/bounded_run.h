// Runs DRUVO on a hostile board with bounds: a time after which it is
// killed, a ceiling on its memory (an address-space limit, or for a
// sanitized build the sanitizer's own RSS limit), and its peak RSS measured.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "report/report.h"

namespace hostile {

#ifdef DRUVO_SANITIZED
constexpr bool sanitized = true;
#else
constexpr bool sanitized = false;
#endif

// Far more than any hostile run holds; the sanitizer's shadow and
// quarantine are allowed for.
constexpr long memory_bound_mb = sanitized ? 400 : 48;

struct bounded_output {
    std::string out;     // standard output and any standard error, the date line as "<date>"
    int code = -1;       // the exit code, or 128 + the signal
    long peak_rss_mb = 0;
};

struct bounds {
    int seconds = 120;
    long memory_mb = 512; // the ceiling: far above what a sound run needs
};

// Runs DRUVO in dir with C: mapped onto it.
bounded_output run_bounded(const std::string& dir, const std::vector<std::string>& args, bounds b = {});
// The same for another program built for these tests.
bounded_output run_bounded_program(const std::string& program, const std::string& dir,
                                   const std::vector<std::string>& args, bounds b = {});

// A file of the given size whose bytes past the ones written are a hole.
void write_sparse(const std::string& path, const std::string& head, unsigned long long size);

} // namespace hostile
