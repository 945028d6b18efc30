// The rules of one fidoconfig line: blanks, comments, words, patterns,
// conditions and the value of "set".
#include "druvo/fidoconfig_text.h"

#include <cstddef>

#include "platform/ascii_case.h"

namespace druvo::fc {

namespace {

constexpr std::size_t none = std::string_view::npos;

std::string_view trim_leading(std::string_view text)
{
    std::size_t from = 0;
    while (from < text.size() && is_blank(text[from]))
        from++;
    return text.substr(from);
}

bool same_folded(char a, char b)
{
    return platform::fold_ascii(a) == platform::fold_ascii(b);
}

bool in_range(char lo, char hi, char c)
{
    const auto u = static_cast<unsigned char>(c);
    return static_cast<unsigned char>(lo) <= u && u <= static_cast<unsigned char>(hi);
}

// The last ']' of a pattern that no '\' makes plain: a '[' opens a set only
// when such a ']' follows its first member, so a '[' without one costs no
// search.
std::size_t last_set_end(std::string_view pattern)
{
    std::size_t last = none;
    std::size_t backslashes = 0;
    for (std::size_t i = 0; i < pattern.size(); i++) {
        if (pattern[i] == ']' && backslashes % 2 == 0)
            last = i;
        backslashes = pattern[i] == '\\' ? backslashes + 1 : 0;
    }
    return last;
}

// The members of the set that opens at a '[': from its first member to its
// closing ']', or nothing when it has none.
struct set_span {
    std::size_t first = none;
    std::size_t close = none;
    bool inverted = false;
};

set_span find_set(std::string_view pattern, std::size_t open, std::size_t last_end)
{
    set_span s;
    s.first = open + 1;
    s.inverted = s.first < pattern.size() && pattern[s.first] == '!';
    if (s.inverted)
        s.first++;
    if (s.first >= pattern.size() || last_end == none || last_end < s.first + 1)
        return {};
    std::size_t i = s.first + (pattern[s.first] == '\\' ? 2 : 1);
    while (i < pattern.size() && pattern[i] != ']')
        i += pattern[i] == '\\' ? 2 : 1;
    if (i >= pattern.size())
        return {};
    s.close = i;
    return s;
}

// One member of a set, a '\' making the next byte plain: the byte, and
// where the member ends.
char set_byte(std::string_view pattern, std::size_t& i, std::size_t end)
{
    if (pattern[i] == '\\' && i + 1 < end)
        i++;
    return pattern[i++];
}

bool set_holds(std::string_view pattern, const set_span& s, char c)
{
    const char lower = platform::fold_ascii(c);
    const char upper = platform::upper_ascii(c);
    for (std::size_t i = s.first; i < s.close;) {
        const char lo = set_byte(pattern, i, s.close);
        char hi = lo;
        if (i + 1 < s.close && pattern[i] == '-') {
            i++;
            hi = set_byte(pattern, i, s.close);
        }
        if (in_range(lo, hi, lower) || in_range(lo, hi, upper))
            return true;
    }
    return false;
}

// Whether the one-byte element of the pattern at `at` (anything but '*')
// takes c; size is how many bytes of the pattern it spans.
bool element_takes(std::string_view pattern, std::size_t at, std::size_t last_end, char c, std::size_t& size)
{
    const char k = pattern[at];
    size = 1;
    if (k == '\\' && at + 1 < pattern.size()) {
        size = 2;
        return same_folded(pattern[at + 1], c);
    }
    if (k == '?')
        return true;
    if (k == '#')
        return c >= '0' && c <= '9';
    if (k == '[') {
        const set_span s = find_set(pattern, at, last_end);
        if (s.close != none) {
            size = s.close - at + 1;
            return set_holds(pattern, s, c) != s.inverted;
        }
    }
    return same_folded(k, c);
}

// The first "==", "!=", "=~" or "!~" outside double quotes.
std::size_t find_operator(std::string_view e)
{
    bool quoted = false;
    for (std::size_t i = 0; i + 1 < e.size(); i++) {
        const char c = e[i];
        if (c == '\\' && (e[i + 1] == '\\' || e[i + 1] == '"')) {
            i++;
            continue;
        }
        if (c == '"')
            quoted = !quoted;
        else if (!quoted && (c == '=' || c == '!') && (e[i + 1] == '=' || e[i + 1] == '~'))
            return i;
    }
    return none;
}

} // namespace

std::string_view trim_blanks(std::string_view text)
{
    text = trim_leading(text);
    std::size_t end = text.size();
    while (end > 0 && is_blank(text[end - 1]))
        end--;
    return text.substr(0, end);
}

bool continues(std::string_view line)
{
    return line.size() >= 2 && line.back() == '\\' && is_blank(line[line.size() - 2]);
}

std::string_view strip_comment(std::string_view line, char comment)
{
    if (line.empty() || line[0] == comment)
        return {};
    for (std::size_t at = line.find(comment, 1); at != none; at = line.find(comment, at + 1))
        if (is_blank(line[at - 1]) && (at + 1 == line.size() || is_blank(line[at + 1])))
            return trim_blanks(line.substr(0, at - 1));
    return line;
}

bool next_word(std::string_view& rest, std::string_view& word)
{
    rest = trim_leading(rest);
    if (rest.empty())
        return false;
    std::size_t end;
    if (rest[0] == '"') {
        const std::size_t close = rest.find('"', 1);
        end = close == none ? rest.size() : close + 1;
    } else {
        end = rest.find_first_of(" \t");
        end = end == none ? rest.size() : end;
    }
    word = rest.substr(0, end);
    rest.remove_prefix(end);
    return true;
}

std::string_view first_word(std::string_view line, std::string_view& rest)
{
    std::size_t end = line.find_first_of(" \t");
    end = end == none ? line.size() : end;
    rest = trim_leading(line.substr(end));
    return line.substr(0, end);
}

std::string_view unquoted(std::string_view word)
{
    if (word.size() >= 2 && word.front() == '"' && word.back() == '"')
        return word.substr(1, word.size() - 2);
    return word;
}

bool pattern_matches(std::string_view text, std::string_view pattern)
{
    // One backtrack point, the last '*': every other element takes exactly
    // one byte, so a later '*' makes retrying an earlier one useless.
    const std::size_t last_end = last_set_end(pattern);
    std::size_t t = 0, p = 0, star = none, star_t = 0;
    while (t < text.size()) {
        std::size_t size = 0;
        if (p < pattern.size() && pattern[p] == '*') {
            star = ++p;
            star_t = t;
        } else if (p < pattern.size() && element_takes(pattern, p, last_end, text[t], size)) {
            p += size;
            t++;
        } else if (star != none) {
            p = star;
            t = ++star_t;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*')
        p++;
    return p == pattern.size();
}

std::optional<bool> evaluate_condition(std::string_view expression)
{
    std::string_view e = trim_blanks(expression);
    bool value = true;
    if (e.size() > 3 && platform::equal_folded(e.substr(0, 3), "not") && is_blank(e[3])) {
        value = false;
        e = trim_leading(e.substr(4));
    }
    const std::size_t op = find_operator(e);
    if (op == none)
        return std::nullopt;
    const std::string_view a = trim_blanks(e.substr(0, op));
    const std::string_view b = trim_blanks(e.substr(op + 2));
    if (e[op] == '!')
        value = !value;
    const bool flips = e[op + 1] == '~' ? pattern_matches(a, b) : !platform::equal_folded(a, b);
    return flips ? !value : value;
}

std::string_view set_value(std::string_view after_equals)
{
    const std::string_view v = trim_blanks(after_equals);
    if (v.empty() || v[0] != '"')
        return v;
    for (std::size_t q = v.find('"', 1); q != none; q = v.find('"', q + 1))
        if (v[q - 1] != '\\')
            return v.substr(1, q - 1);
    return v.substr(1);
}

} // namespace druvo::fc
