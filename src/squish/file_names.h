// The names of a Squish base's files, made from the base's path (without
// extension) as the area line or the net switch gives it: the data file,
// the index and the lastread file, and the hidden names that the writer
// stages its files under beside them.
#pragma once

#include <string>
#include <string_view>

#include "msgbase/format.h"

namespace squish {

enum class base_file { data, index, lastread }; // .sqd, .sqi, .sql

inline std::string file_path(std::string_view base, base_file f)
{
    return std::string(base).append(msgbase::facts(msgbase::format::squish).extensions[static_cast<std::size_t>(f)]);
}

// Beside a file of the base, as msgbase::hidden_beside() names them: the
// data file of a new base while it is written, the index of a trim and the
// index of a repair while they are written.
constexpr std::string_view staged_suffix = ".new";
constexpr std::string_view repaired_suffix = ".fixed";

} // namespace squish
