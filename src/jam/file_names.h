// The names of a JAM base's files, made from the base's path (without
// extension) as the area line or the net switch gives it, and the hidden
// names that a new base is staged under beside them.
#pragma once

#include <string>
#include <string_view>

#include "msgbase/format.h"

namespace jam {

enum class base_file { header, text, index, lastread }; // .jhr, .jdt, .jdx, .jlr
constexpr std::size_t base_file_count = 4;

constexpr std::size_t slot(base_file f)
{
    return static_cast<std::size_t>(f);
}

inline std::string file_path(std::string_view base, base_file f)
{
    return std::string(base).append(msgbase::facts(msgbase::format::jam).extensions[slot(f)]);
}

// Beside a file of the base, as msgbase::hidden_beside() names them: a new
// base's file while it is written, and a leftover file that it replaces,
// kept until the new base is whole.
constexpr std::string_view staged_suffix = ".new";
constexpr std::string_view kept_suffix = ".old";

} // namespace jam
