// The areas of a Husky fidoconfig, one at a time, in the order their lines
// are read (an included file's in its place): the netmail, echo and local
// areas that have a base, with the format that their -b option or the
// defaults give. The reader runs nothing that the file names, keeps only
// what later lines can use, and prints its own error lines and warnings as
// its voice allows.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "druvo/area_record.h"
#include "msgbase/format.h"
#include "platform/file.h"
#include "report/report.h"

namespace druvo {

// What a read prints: the first pass before the walk gives the warnings and
// error lines, a later pass only the error lines, a read-ahead nothing.
enum class fidoconfig_voice { warnings_and_errors, errors, silent };

// One file of the chain of includes, the main file first.
struct fidoconfig_file {
    platform::text_file text;
    std::string_view name; // as written, kept in the reader's names
    std::uint32_t line = 0; // the last line read, from 1
    platform::file_identity id;
};

// One level of if, ifdef or ifndef.
struct fidoconfig_if {
    bool state = true;     // the branch being read is taken
    bool in_else = false;
    bool was_true = false; // some branch of this level was taken
};

// What an echo area starts from: its format without -b, or no base at all.
struct fidoconfig_defaults {
    msgbase::format format = msgbase::format::squish;
    bool passthrough = false;
};

struct fidoconfig_group {
    std::string patterns; // every pattern given, separated by blanks
    bool has_defaults = false;
    fidoconfig_defaults defaults;
};

struct fidoconfig_reader {
    fidoconfig_voice voice = fidoconfig_voice::warnings_and_errors;
    std::deque<fidoconfig_file> files;
    std::deque<std::string> names; // of every file opened, for the records
    // Every file opened, true while it is in the chain.
    std::map<platform::file_identity, bool> opened;
    char comment = '#';
    std::unordered_map<std::string, std::string> vars; // by name, A to Z folded
    std::vector<fidoconfig_if> ifs;
    std::size_t false_ifs = 0; // levels whose branch is not taken
    fidoconfig_defaults echo_defaults;
    std::vector<fidoconfig_group> groups; // in the order of their first AreaGroup
    std::unordered_map<std::string, std::size_t> group_by_name; // folded
    std::optional<std::string> import_log; // the last ImportLog's path
    bool named_area = false; // an area with a base was named
    bool finished = false;
    bool failed = false;
    std::uint64_t bytes_read = 0;
    std::uint64_t bytes_kept = 0; // by vars, groups and names
    std::string line;     // the line being read, its continuations joined
    std::string piece;    // a continuation being read
    std::string expanded; // the line with its variables replaced
};

// Beyond the bytes read, what the variables, the groups and the names may
// hold, and what the variables may add to one line: enough for any real
// board, and a config that doubles a variable line by line ends at an
// error line instead of taking the machine's memory.
constexpr std::uint64_t fidoconfig_growth_allowed = 16u << 20;

// Opens the fidoconfig at path (native or DOS), or with the empty path the
// file that FIDOCONFIG names, else /etc/fido/config, after forgetting all
// that r held. area when its areas can be read, fatal (its line printed)
// when it cannot be opened.
area_read open_fidoconfig(fidoconfig_reader& r, report::run_context& run, std::string_view path,
                          fidoconfig_voice voice);

// The next area with a base: area (out filled; out.file stays valid while r
// lives and is not opened again), end after the main file's last line (then r.import_log is final),
// or fatal (its line printed), and the same again on every later call.
area_read next_fidoconfig_area(fidoconfig_reader& r, report::run_context& run, area_record& out);

} // namespace druvo
