// Reading the switches. /a:name and /c[:path] count only in that exact form
// and take no position; every other argument from the third on takes the
// next position, and only positions 3 and 4 can be /n or /f, told by their
// second character alone.
#include "druvo/switches.h"

#include <optional>
#include <string_view>

#include "druvo/lines.h"
#include "platform/ascii_case.h"
#include "platform/console.h"

namespace druvo {

namespace {

constexpr int first_switch = 3;
constexpr int last_positional = 4;

// '/' or '-', the letter in either case, then ':' or, where bare is allowed,
// the end of the argument.
bool is_named_switch(std::string_view arg, char letter, bool bare)
{
    if (arg.size() < 2 || (arg[0] != '/' && arg[0] != '-') || platform::fold_ascii(arg[1]) != letter)
        return false;
    return arg.size() == 2 ? bare : arg[2] == ':';
}

// What follows the fourth character's place: "/f:LOG" gives LOG.
std::string from_fourth(std::string_view arg)
{
    return arg.size() > 3 ? std::string(arg.substr(3)) : std::string();
}

// The format that the character after the net switch's letter marks; none
// is the *.MSG directory.
msgbase::format net_format_of(std::string_view arg)
{
    const std::optional<msgbase::format> f = arg.size() > 2 ? msgbase::format_of_marker(arg[2]) : std::nullopt;
    return f.value_or(msgbase::format::ftsc);
}

// The trailing backslash goes first; the path starts after the marker and
// the character before the path, which is not tested.
void take_net(switches& s, int pos, std::string_view arg)
{
    s.net_arg = pos;
    if (arg.back() == '\\')
        arg.remove_suffix(1);
    s.net_format = net_format_of(arg);
    const std::size_t from = s.net_format == msgbase::format::ftsc ? 3 : 4;
    s.net_area = arg.size() > from ? std::string(arg.substr(from)) : std::string();
}

// An argument at position pos: the first net or toss switch of positions 3
// and 4; false when it has no effect.
bool take_positional(switches& s, int pos, std::string_view arg)
{
    if (pos > last_positional || arg.size() < 2)
        return false;
    const char kind = platform::fold_ascii(arg[1]);
    if (kind == 'n' && s.net_arg == 0) {
        take_net(s, pos, arg);
        return true;
    }
    if (kind == 'f' && s.toss_arg == 0) {
        s.toss_arg = pos;
        s.toss_log = from_fourth(arg);
        return true;
    }
    return false;
}

// One argument from the third on; false when it has no effect. An empty
// /a: is ignored without a word; a second /c has no effect.
bool take_argument(switches& s, int& pos, std::string_view arg)
{
    if (is_named_switch(arg, 'a', false)) {
        if (arg.size() > 3)
            s.aliases.emplace_back(arg.substr(3));
        return true;
    }
    if (is_named_switch(arg, 'c', true)) {
        if (s.use_config)
            return false;
        s.use_config = true;
        s.config_path = from_fourth(arg);
        return true;
    }
    return take_positional(s, pos++, arg);
}

} // namespace

switches read_switches(int argc, const char* const* argv)
{
    switches s;
    int pos = first_switch;
    for (int i = first_switch; i < argc; i++) {
        const bool had_net = s.net_arg != 0;
        if (!take_argument(s, pos, argv[i]))
            s.ignored.push_back({i, argv[i]});
        if (!had_net && s.net_arg != 0)
            s.net_index = i;
    }
    return s;
}

void warn_arguments(const switches& sw, run_warnings& warnings)
{
    bool net_told = sw.net_arg == 0;
    for (const ignored_argument& arg : sw.ignored) {
        if (!net_told && arg.index > sw.net_index) {
            check_drive(warnings, sw.net_area);
            net_told = true;
        }
        std::string text(lines::ignored_argument_before);
        text += arg.text;
        text += lines::ignored_argument_after;
        platform::print_warning(text);
    }
    if (!net_told)
        check_drive(warnings, sw.net_area);
}

} // namespace druvo
