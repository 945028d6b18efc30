// The rules of one fidoconfig line, apart from any file: blanks, the
// comment character, words and quoted words, the patterns of "=~" and of
// area groups, the expressions of "if" and "elseif", and the value of "set".
// Pure: no state, no system call; every procedure is linear in its text but
// the pattern match, which is bounded by the text's length times the
// pattern's.
#pragma once

#include <optional>
#include <string_view>

namespace druvo::fc {

constexpr bool is_blank(char c)
{
    return c == ' ' || c == '\t';
}

std::string_view trim_blanks(std::string_view text);

// A line that goes on in the next one: it ends in a blank and a backslash.
bool continues(std::string_view line);

// The line without its comment, trailing blanks trimmed (line has no blank
// at either end): empty when its first byte is the comment character, else
// cut before the blank in front of the first comment character that has a
// blank or the end of the line after it.
std::string_view strip_comment(std::string_view line, char comment);

// The next word of rest, the blanks before it passed over: up to the next
// blank, or, when it starts with a double quote, up to and including the
// next double quote (to the end when there is none). False when only
// blanks are left. rest goes on after the word.
bool next_word(std::string_view& rest, std::string_view& word);

// The first word of a line, up to its first blank, quotes or not, and the
// rest after it with its leading blanks passed over.
std::string_view first_word(std::string_view line, std::string_view& rest);

// A word in double quotes (at least two bytes, one at each end) without
// them; any other word as it is.
std::string_view unquoted(std::string_view word);

// Whether text matches pattern, without regard to case: '*' any run of
// bytes, '?' one byte, '#' one digit, "[...]" one byte of a set ("[!...]"
// one byte outside it; "a-z" a range; a ']' right after the '[' or "[!"
// belongs to the set), '\' makes the next byte plain. A '[' without its
// ']', and a '\' at the end, stand for themselves.
bool pattern_matches(std::string_view text, std::string_view pattern);

// "A OP B", optionally after "not ": OP the first "==", "!=", "=~" or "!~"
// outside double quotes ('\' before '\' or '"' takes the pair as plain),
// A and B the texts around it, blanks trimmed. "==" and "!=" compare
// without regard to case; "=~" is true when A does not match the pattern B,
// "!~" when it does. Nothing without an OP.
std::optional<bool> evaluate_condition(std::string_view expression);

// The value of "set NAME=VALUE" from the text after the '=': blanks trimmed;
// when it starts with a double quote, what follows it up to the next double
// quote that has no '\' before it (to the end when there is none).
std::string_view set_value(std::string_view after_equals);

} // namespace druvo::fc
