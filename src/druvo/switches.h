// The command line after the user's two names: the net area and the toss
// log (/n and /f, by position), the user's other names (/a:name) and the
// fidoconfig (/c[:path]), and the arguments that had no effect, whose
// warnings the driver prints in the order they were given.
#pragma once

#include <string>
#include <vector>

#include "druvo/warnings.h"
#include "msgbase/format.h"

namespace druvo {

// An argument that had no effect, and its index in argv.
struct ignored_argument {
    int index = 0;
    std::string text;
};

struct switches {
    // The positions (3 or 4) of the net and toss switches, counted among the
    // arguments that are neither /a:name nor /c[:path]; 0 when not given.
    int net_arg = 0;
    int toss_arg = 0;
    int net_index = 0; // the net switch's index in argv
    msgbase::format net_format = msgbase::format::ftsc; // the marker after the letter
    std::string net_area;
    std::string toss_log;
    std::vector<std::string> aliases; // the names of /a:, none empty, in order
    bool use_config = false;
    std::string config_path; // empty: the file FIDOCONFIG names, else /etc/fido/config
    std::vector<ignored_argument> ignored; // in the order of the command line
};

// Reads argv[3] to argv[argc - 1]; argv[1] and argv[2] are the names.
switches read_switches(int argc, const char* const* argv);

// The warnings of the command line, in its order: "argument %s is not
// understood and was ignored" for each argument that had no effect, and,
// where the net switch stands, the one of its drive.
void warn_arguments(const switches& sw, run_warnings& warnings);

} // namespace druvo
