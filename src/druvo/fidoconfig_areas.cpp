// The lines of a fidoconfig that name areas or what they start from:
// NetmailArea (NetArea), EchoArea and LocalArea, EchoAreaDefaults,
// AreaGroup and AreaGroupDefaults, and ImportLog. Every other line is
// passed over.
#include <array>
#include <optional>
#include <string>

#include "druvo/fidoconfig_steps.h"
#include "druvo/fidoconfig_text.h"
#include "platform/ascii_case.h"

namespace druvo::fc {

namespace {

enum class keyword { none, own_area, echo_area, echo_defaults, group, group_defaults, import_log };

struct keyword_name {
    std::string_view name;
    keyword kind;
};

constexpr std::array<keyword_name, 8> keywords = {{
    {"netmailarea", keyword::own_area},
    {"netarea", keyword::own_area},
    {"localarea", keyword::own_area},
    {"echoarea", keyword::echo_area},
    {"echoareadefaults", keyword::echo_defaults},
    {"areagroup", keyword::group},
    {"areagroupdefaults", keyword::group_defaults},
    {"importlog", keyword::import_log},
}};

keyword keyword_of(std::string_view word)
{
    for (const keyword_name& k : keywords)
        if (platform::equal_folded(word, k.name))
            return k.kind;
    return keyword::none;
}

bool has_word(std::string_view words, std::string_view wanted)
{
    std::string_view word;
    while (next_word(words, word))
        if (platform::equal_folded(word, wanted))
            return true;
    return false;
}

std::optional<msgbase::format> format_named(std::string_view value)
{
    if (platform::equal_folded(value, "squish"))
        return msgbase::format::squish;
    if (platform::equal_folded(value, "jam"))
        return msgbase::format::jam;
    if (platform::equal_folded(value, "msg"))
        return msgbase::format::ftsc;
    return std::nullopt;
}

// The format that the -b options of words give, the last one winning;
// nothing when one has no value or another than Squish, Jam or Msg.
std::optional<msgbase::format> format_of(std::string_view words, msgbase::format start)
{
    std::optional<msgbase::format> format = start;
    std::string_view word, value;
    while (format && next_word(words, word))
        if (platform::equal_folded(word, "-b"))
            format = next_word(words, value) ? format_named(value) : std::nullopt;
    return format;
}

// The defaults that OPTIONS make from start: passthrough when they say
// "passthrough" or "-pass" (then their -b is not read), the format of
// their -b otherwise; start itself when their first word is OFF.
std::optional<fidoconfig_defaults> defaults_of(std::string_view options, fidoconfig_defaults start)
{
    std::string_view copy = options, first;
    if (next_word(copy, first) && platform::equal_folded(first, "off"))
        return start;
    start.passthrough = start.passthrough || has_word(options, "passthrough") || has_word(options, "-pass");
    if (start.passthrough)
        return start;
    const std::optional<msgbase::format> format = format_of(options, start.format);
    if (!format)
        return std::nullopt;
    start.format = *format;
    return start;
}

bool group_matches(const fidoconfig_group& g, std::string_view tag)
{
    std::string_view patterns = g.patterns;
    while (!patterns.empty()) {
        const std::size_t end = patterns.find_first_of(" \t,");
        const std::string_view pattern = patterns.substr(0, end);
        if (!pattern.empty() && pattern_matches(tag, pattern))
            return true;
        patterns.remove_prefix(end == std::string_view::npos ? patterns.size() : end + 1);
    }
    return false;
}

// What an echo area starts from: the defaults of the first group with
// defaults that one of whose patterns its tag matches, else the echo
// defaults.
fidoconfig_defaults echo_start(const fidoconfig_reader& r, std::string_view tag)
{
    for (const fidoconfig_group& g : r.groups)
        if (g.has_defaults && group_matches(g, tag))
            return g.defaults;
    return r.echo_defaults;
}

void fill_record(const fidoconfig_reader& r, msgbase::format format, std::string_view path, std::string_view tag,
                 area_record& out)
{
    out.format = format;
    out.path.assign(path);
    out.tag.assign(tag);
    out.tag.push_back('\n');
    out.shown_as_written = true;
    out.file = r.files.back().name;
    out.line = r.files.back().line;
}

// "KEYWORD TAG PATH OPTIONS...": an area with a base, or one passed over.
// A word after TAG that starts with '-' is an option, and the area then has
// no PATH.
step take_area(fidoconfig_reader& r, report::run_context& run, keyword kind, std::string_view rest,
               area_record& out)
{
    std::string_view tag, path, word;
    if (!next_word(rest, tag) || (tag = unquoted(tag)).empty())
        return error_here(r, run);
    const fidoconfig_defaults start = kind == keyword::echo_area ? echo_start(r, tag) : fidoconfig_defaults{};
    std::string_view options = rest;
    if (next_word(options, word) && word[0] != '-')
        path = word;
    else
        options = rest;
    if (start.passthrough || platform::equal_folded(path, "passthrough") || has_word(options, "-pass"))
        return step::next;
    const std::optional<msgbase::format> format = format_of(options, start.format);
    if (path.empty() || !format)
        return error_here(r, run);
    r.named_area = true;
    fill_record(r, *format, path, tag, out);
    return step::area;
}

// "AreaGroup NAME PATTERN...": the patterns join those the group has.
step take_group(fidoconfig_reader& r, report::run_context& run, std::string_view rest)
{
    std::string_view patterns;
    std::string name = platform::folded(first_word(rest, patterns));
    if (name.empty() || patterns.empty())
        return step::next;
    auto known = r.group_by_name.find(name);
    if (!keep(r, name.size() + patterns.size() + 1))
        return error_here(r, run);
    if (known == r.group_by_name.end()) {
        r.group_by_name.emplace(std::move(name), r.groups.size());
        r.groups.push_back({std::string(patterns), false, {}});
        return step::next;
    }
    r.groups[known->second].patterns.append(" ").append(patterns);
    return step::next;
}

// "AreaGroupDefaults NAME OPTIONS": the echo defaults as they stand, then
// the options; for a group that AreaGroup has named.
step take_group_defaults(fidoconfig_reader& r, report::run_context& run, std::string_view rest)
{
    std::string_view options;
    auto known = r.group_by_name.find(platform::folded(first_word(rest, options)));
    if (known == r.group_by_name.end())
        return error_here(r, run);
    const std::optional<fidoconfig_defaults> d = defaults_of(options, r.echo_defaults);
    if (!d)
        return error_here(r, run);
    r.groups[known->second].has_defaults = true;
    r.groups[known->second].defaults = *d;
    return step::next;
}

// "ImportLog PATH": the last one wins; double quotes around it go, and a
// line without a path is passed over.
void take_import_log(fidoconfig_reader& r, std::string_view rest)
{
    std::string_view path = trim_blanks(rest);
    while (!path.empty() && path.front() == '"')
        path.remove_prefix(1);
    while (!path.empty() && path.back() == '"')
        path.remove_suffix(1);
    if (!path.empty())
        r.import_log.emplace(path);
}

} // namespace

step take_config_line(fidoconfig_reader& r, report::run_context& run, std::string_view text, area_record& out)
{
    std::string_view line, rest;
    if (!expand(r, text, line))
        return error_here(r, run);
    const keyword kind = keyword_of(first_word(trim_blanks(line), rest));
    switch (kind) {
    case keyword::own_area:
    case keyword::echo_area: return take_area(r, run, kind, rest, out);
    case keyword::echo_defaults: {
        const std::optional<fidoconfig_defaults> d = defaults_of(rest, {msgbase::format::ftsc, false});
        if (!d)
            return error_here(r, run);
        r.echo_defaults = *d;
        return step::next;
    }
    case keyword::group: return take_group(r, run, rest);
    case keyword::group_defaults: return take_group_defaults(r, run, rest);
    case keyword::import_log: take_import_log(r, rest); return step::next;
    case keyword::none: return step::next;
    }
    return step::next;
}

} // namespace druvo::fc
