// What the tests share: a temporary directory that cleans up after itself,
// and running a built program with arguments, environment and directory.
#pragma once

#include <string>
#include <vector>

#include "platform/dir.h"

namespace support {

struct temp_dir {
    std::string path;
    temp_dir();
    ~temp_dir();
    temp_dir(const temp_dir&) = delete;
    temp_dir& operator=(const temp_dir&) = delete;
    std::string operator/(const std::string& name) const { return path + "/" + name; }
};

struct run_result {
    std::string out; // standard output, byte for byte
    std::string err; // standard error (always expected empty)
    int code = -1;   // the exit code, or 128 + the signal
    long peak_rss_mb = 0;
};

// Bounds of a run: killed after seconds, an address-space ceiling; 0: none.
struct run_limits {
    int seconds = 0;
    long memory_mb = 0;
};

// Runs program in cwd with exactly the environment given (plus PATH and TZ).
run_result run_program(const std::string& program, const std::vector<std::string>& args,
                       const std::string& cwd, const std::vector<std::string>& env = {},
                       run_limits limits = {});

// The test's own directory, while the test needs the platform layer there,
// and what a run would learn of the disk from there.
struct scoped_cwd {
    std::string old;
    platform::disk disk;
    explicit scoped_cwd(const std::string& dir);
    ~scoped_cwd();
};

} // namespace support
