// Reading a fidoconfig: the chain of included files, its lines with their
// continuations, comments and variables, and the directives (if and its
// kin, set, include, CommentChar). The area lines are fidoconfig_areas.cpp's.
#include "druvo/fidoconfig.h"

#include <array>
#include <string>
#include <utility>

#include "druvo/fidoconfig_steps.h"
#include "druvo/fidoconfig_text.h"
#include "druvo/lines.h"
#include "platform/ascii_case.h"
#include "platform/console.h"
#include "platform/memory.h"
#include "platform/sys.h"

namespace druvo {

namespace {

using fc::step;

constexpr std::string_view default_config = "/etc/fido/config";
constexpr std::string_view comment_chars = "!#$%;";

enum class directive { none, if_, ifdef, ifndef, elseif, else_, endif, set, include, comment_char };

struct directive_name {
    std::string_view name;
    directive kind;
};

constexpr std::array<directive_name, 10> directives = {{
    {"if", directive::if_},
    {"ifdef", directive::ifdef},
    {"ifndef", directive::ifndef},
    {"elseif", directive::elseif},
    {"elif", directive::elseif},
    {"else", directive::else_},
    {"endif", directive::endif},
    {"set", directive::set},
    {"include", directive::include},
    {"commentchar", directive::comment_char},
}};

directive directive_of(std::string_view word)
{
    for (const directive_name& d : directives)
        if (platform::equal_folded(word, d.name))
            return d.kind;
    return directive::none;
}

std::string at_line(const fidoconfig_file& f)
{
    return std::string(f.name).append(lines::fc_at_line).append(std::to_string(f.line));
}

void print_error(const fidoconfig_reader& r, report::run_context& run, std::string_view text)
{
    if (r.voice != fidoconfig_voice::silent)
        platform::print_line(run.console, text);
}

void warn(const fidoconfig_reader& r, std::string_view text)
{
    if (r.voice == fidoconfig_voice::warnings_and_errors)
        platform::print_warning(text);
}

// FC1 or FC2 with the path as written.
step file_error(fidoconfig_reader& r, report::run_context& run, std::string_view line, std::string_view path)
{
    print_error(r, run, std::string(line).append(" ").append(path));
    return step::fatal;
}

// The directory of the main file as written, its separator kept: what
// [configdir] stands for.
std::string config_dir(std::string_view path)
{
    const std::size_t slash = path.find_last_of("/\\");
    if (slash != std::string_view::npos)
        return std::string(path.substr(0, slash + 1));
    if (path.size() >= 2 && path[1] == ':' && platform::fold_ascii(path[0]) >= 'a' &&
        platform::fold_ascii(path[0]) <= 'z')
        return std::string(path.substr(0, 2));
    return "./";
}

// The variables, and the bytes they hold counted.
void drop_var(fidoconfig_reader& r, const std::string& name)
{
    auto old = r.vars.find(name);
    if (old == r.vars.end())
        return;
    r.bytes_kept -= old->first.size() + old->second.size();
    r.vars.erase(old);
}

void put_var(fidoconfig_reader& r, std::string name, std::string_view value)
{
    drop_var(r, name);
    r.bytes_kept += name.size() + value.size();
    r.vars.emplace(std::move(name), value);
}

void predefine(fidoconfig_reader& r, std::string_view path)
{
    put_var(r, "os", "UNIX");
    put_var(r, "module", "druvo");
    put_var(r, "configdir", config_dir(path));
    for (std::string_view c : {"[", "`", "\"", "'", "#"})
        put_var(r, std::string(c), c);
}

enum class opened { yes, again, fatal };

// Opens a file of the config and puts it at the end of the chain: again
// when it is in the chain already (an include's warning given).
opened push_file(fidoconfig_reader& r, report::run_context& run, std::string_view path)
{
    platform::file_handle h = platform::open_file(run.disk, path, platform::access::read);
    platform::file_identity id;
    if (!h || !platform::identify_file(h, id)) {
        file_error(r, run, lines::fc1_config_open, path);
        return opened::fatal;
    }
    auto seen = r.opened.find(id);
    if (seen != r.opened.end() && seen->second) {
        warn(r, std::string(lines::fc_warning_before)
                    .append(at_line(r.files.back()))
                    .append(": ")
                    .append(path)
                    .append(lines::already_being_read));
        return opened::again;
    }
    // The library refuses a config that reads a file twice; reading it again
    // would also let a few lines read a file an exponential number of times.
    if (seen != r.opened.end() || (!r.files.empty() && !fc::keep(r, path.size()))) {
        fc::error_here(r, run);
        return opened::fatal;
    }
    r.opened[id] = true;
    r.names.emplace_back(path);
    fidoconfig_file& f = r.files.emplace_back();
    f.text.file = std::move(h);
    f.name = r.names.back();
    f.id = id;
    return opened::yes;
}

void pop_file(fidoconfig_reader& r)
{
    r.opened[r.files.back().id] = false;
    platform::close_file(r.files.back().text.file);
    r.files.pop_back();
}

// One more line of the file: its newline dropped, and nothing from a NUL
// byte on (the library reads lines as C strings).
void count_line(fidoconfig_reader& r, std::string& text)
{
    fidoconfig_file& f = r.files.back();
    if (f.line != UINT32_MAX)
        f.line++;
    r.bytes_read += text.size();
    if (!text.empty() && text.back() == '\n')
        text.pop_back();
    const std::size_t nul = text.find('\0');
    if (nul != std::string::npos)
        text.resize(nul);
}

enum class got { line, end_of_file, fatal };

// The next line of the last file of the chain into r.line, with the lines
// that it goes on in joined to it.
got read_line(fidoconfig_reader& r, report::run_context& run)
{
    fidoconfig_file& f = r.files.back();
    platform::line_end e = platform::read_whole_line(f.text, r.line);
    if (e == platform::line_end::end_of_file && r.line.empty())
        return got::end_of_file;
    if (e != platform::line_end::failed)
        count_line(r, r.line);
    while (e != platform::line_end::failed && fc::continues(r.line)) {
        r.line.pop_back();
        e = platform::read_whole_line(f.text, r.piece);
        if (e == platform::line_end::end_of_file && r.piece.empty())
            break;
        if (e == platform::line_end::failed)
            break;
        count_line(r, r.piece);
        if (!platform::allocated([&] { r.line.append(r.piece); }))
            e = platform::line_end::failed;
    }
    if (e != platform::line_end::failed)
        return got::line;
    file_error(r, run, lines::fc2_config_read, f.name);
    return got::fatal;
}

// The value of [NAME]: a variable of set, else the environment's, else
// nothing.
std::string_view value_of(const fidoconfig_reader& r, std::string_view name)
{
    auto v = r.vars.find(platform::folded(name));
    if (v != r.vars.end())
        return v->second;
    const char* env = sys::environment(std::string(name).c_str());
    return env != nullptr ? std::string_view(env) : std::string_view();
}

bool append_within(std::string& out, std::string_view add, std::uint64_t limit)
{
    if (out.size() + add.size() > limit)
        return false;
    out.append(add);
    return true;
}

bool is_defined(const fidoconfig_reader& r, std::string_view name)
{
    return r.vars.contains(platform::folded(name)) || sys::environment(std::string(name).c_str()) != nullptr;
}

// The state of the innermost level changes; the count of levels not taken
// follows it.
void set_state(fidoconfig_reader& r, bool state)
{
    fidoconfig_if& level = r.ifs.back();
    if (level.state != state)
        r.false_ifs = state ? r.false_ifs - 1 : r.false_ifs + 1;
    level.state = state;
}

void push_level(fidoconfig_reader& r, bool state)
{
    r.ifs.push_back({state, false, state});
    if (!state)
        r.false_ifs++;
}

void pop_level(fidoconfig_reader& r)
{
    if (!r.ifs.back().state)
        r.false_ifs--;
    r.ifs.pop_back();
}

// "if EXPR", "ifdef NAME", "ifndef NAME": a new level.
step open_level(fidoconfig_reader& r, report::run_context& run, directive d, std::string_view rest)
{
    std::string_view text;
    if (!fc::expand(r, rest, text))
        return fc::error_here(r, run);
    if (d == directive::if_) {
        const std::optional<bool> holds = fc::evaluate_condition(text);
        if (!holds)
            return fc::error_here(r, run);
        push_level(r, *holds);
        return step::next;
    }
    const std::string_view name = fc::trim_blanks(text);
    if (name.empty())
        return fc::error_here(r, run);
    push_level(r, is_defined(r, name) == (d == directive::ifdef));
    return step::next;
}

// "elseif EXPR" (or "elif"): its expression is evaluated only when no
// branch of the level was taken, as the library does.
step take_elseif(fidoconfig_reader& r, report::run_context& run, std::string_view rest)
{
    if (r.ifs.empty() || r.ifs.back().in_else)
        return fc::error_here(r, run);
    std::string_view text;
    if (!fc::expand(r, rest, text))
        return fc::error_here(r, run);
    if (r.ifs.back().was_true) {
        set_state(r, false);
        return step::next;
    }
    const std::optional<bool> holds = fc::evaluate_condition(text);
    if (!holds)
        return fc::error_here(r, run);
    set_state(r, *holds);
    r.ifs.back().was_true = *holds;
    return step::next;
}

step take_condition(fidoconfig_reader& r, report::run_context& run, directive d, std::string_view rest)
{
    switch (d) {
    case directive::elseif: return take_elseif(r, run, rest);
    case directive::else_:
        if (r.ifs.empty() || r.ifs.back().in_else)
            return fc::error_here(r, run);
        r.ifs.back().in_else = true;
        set_state(r, !r.ifs.back().was_true);
        return step::next;
    case directive::endif:
        if (r.ifs.empty())
            return fc::error_here(r, run);
        pop_level(r);
        return step::next;
    default: return open_level(r, run, d, rest);
    }
}

// "set NAME=VALUE"; an empty VALUE removes the variable.
step take_set(fidoconfig_reader& r, report::run_context& run, std::string_view rest)
{
    std::string_view text;
    if (!fc::expand(r, rest, text))
        return fc::error_here(r, run);
    const std::size_t equals = text.find('=');
    if (equals == std::string_view::npos)
        return fc::error_here(r, run);
    std::string name = platform::folded(fc::trim_blanks(text.substr(0, equals)));
    const std::string_view value = fc::set_value(text.substr(equals + 1));
    drop_var(r, name);
    if (value.empty())
        return step::next;
    if (!fc::keep(r, name.size() + value.size()))
        return fc::error_here(r, run);
    r.vars.emplace(std::move(name), value);
    return step::next;
}

step take_include(fidoconfig_reader& r, report::run_context& run, std::string_view rest)
{
    std::string_view text;
    if (!fc::expand(r, rest, text))
        return fc::error_here(r, run);
    // The path may view r.expanded, which the next line reuses: the chain
    // keeps its own copy.
    return push_file(r, run, fc::trim_blanks(text)) == opened::fatal ? step::fatal : step::next;
}

// "CommentChar C": from the next line on. Like '#' at the start, the new
// character stands for itself as [C]; the one it replaces no longer does,
// but [#] always does.
void take_comment_char(fidoconfig_reader& r, std::string_view rest)
{
    if (rest.empty() || comment_chars.find(rest[0]) == std::string_view::npos)
        return;
    if (r.comment != '#')
        drop_var(r, std::string(1, r.comment));
    r.comment = rest[0];
    put_var(r, std::string(1, r.comment), rest.substr(0, 1));
}

// One line as read: a comment, a directive, or a line for the areas.
step take_line(fidoconfig_reader& r, report::run_context& run, area_record& out)
{
    const std::string_view text = fc::strip_comment(fc::trim_blanks(r.line), r.comment);
    if (text.empty())
        return step::next;
    std::string_view rest;
    const directive d = directive_of(fc::first_word(text, rest));
    if (d == directive::if_ || d == directive::ifdef || d == directive::ifndef || d == directive::elseif ||
        d == directive::else_ || d == directive::endif)
        return take_condition(r, run, d, rest);
    if (r.false_ifs != 0)
        return step::next;
    switch (d) {
    case directive::set: return take_set(r, run, rest);
    case directive::include: return take_include(r, run, rest);
    case directive::comment_char: take_comment_char(r, rest); return step::next;
    default: return fc::take_config_line(r, run, text, out);
    }
}

area_read fail(fidoconfig_reader& r)
{
    r.failed = true;
    while (!r.files.empty())
        pop_file(r);
    return area_read::fatal;
}

// After the main file's last line: an if still open closes here.
area_read finish(fidoconfig_reader& r)
{
    r.finished = true;
    r.ifs.clear();
    r.false_ifs = 0;
    if (!r.named_area)
        warn(r, lines::config_names_no_area);
    return area_read::end;
}

} // namespace

namespace fc {

step error_here(fidoconfig_reader& r, report::run_context& run)
{
    print_error(r, run, std::string(lines::fc3_config_line).append(" ").append(at_line(r.files.back())));
    return step::fatal;
}

bool keep(fidoconfig_reader& r, std::uint64_t bytes)
{
    if (r.bytes_kept + bytes > r.bytes_read + fidoconfig_growth_allowed)
        return false;
    r.bytes_kept += bytes;
    return true;
}

bool expand(fidoconfig_reader& r, std::string_view text, std::string_view& out)
{
    out = text;
    if (text.find_first_of("[`") == std::string_view::npos)
        return true;
    // Knowing where the last ']' and '`' are, a '[' or '`' without one after
    // it costs no search.
    const std::size_t last_close = text.rfind(']');
    const std::size_t last_tick = text.rfind('`');
    const std::uint64_t limit = text.size() + fidoconfig_growth_allowed;
    bool backquoted = false;
    r.expanded.clear();
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t open = text.find_first_of("[`", i);
        if (!append_within(r.expanded, text.substr(i, open - i), limit))
            return false;
        if (open == std::string_view::npos)
            break;
        const bool tick = text[open] == '`';
        const std::size_t last = tick ? last_tick : last_close;
        const std::size_t close =
            last != std::string_view::npos && last > open ? text.find(text[last], open + 1) : std::string_view::npos;
        std::string_view value = text.substr(open, 1);
        if (close != std::string_view::npos)
            value = tick ? std::string_view() : value_of(r, text.substr(open + 1, close - open - 1));
        backquoted = backquoted || (tick && close != std::string_view::npos);
        if (!append_within(r.expanded, value, limit))
            return false;
        i = close != std::string_view::npos ? close + 1 : open + 1;
    }
    if (backquoted)
        warn(r, std::string(lines::fc_warning_before).append(at_line(r.files.back())).append(lines::backquote_not_run));
    out = r.expanded;
    return true;
}

} // namespace fc

area_read open_fidoconfig(fidoconfig_reader& r, report::run_context& run, std::string_view path,
                          fidoconfig_voice voice)
{
    r = fidoconfig_reader{};
    r.voice = voice;
    std::string main(path);
    if (main.empty()) {
        const char* named = sys::environment("FIDOCONFIG");
        main = named != nullptr && *named != '\0' ? named : default_config;
    }
    predefine(r, main);
    if (push_file(r, run, main) != opened::yes)
        return fail(r);
    return area_read::area;
}

area_read next_fidoconfig_area(fidoconfig_reader& r, report::run_context& run, area_record& out)
{
    if (r.failed)
        return area_read::fatal;
    if (r.finished || r.files.empty())
        return area_read::end;
    for (;;) {
        const got g = read_line(r, run);
        if (g == got::fatal)
            return fail(r);
        if (g == got::end_of_file) {
            pop_file(r);
            if (r.files.empty())
                return finish(r);
            continue;
        }
        const step s = take_line(r, run, out);
        if (s == step::fatal)
            return fail(r);
        if (s == step::area)
            return area_read::area;
    }
}

} // namespace druvo
