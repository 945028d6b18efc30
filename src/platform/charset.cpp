// Finding a message's charset in its kludges, and decoding its fields to
// UTF-8 that is safe to show: the system's converters (iconv, through
// sys.h) for the single-byte charsets, the console's table for CP437, and
// a strict UTF-8 reader for UTF-8 itself.
#include "platform/charset.h"

#include <cerrno>

#include "platform/ascii_case.h"
#include "platform/console.h"
#include "platform/sys.h"

namespace platform {

namespace {

struct charset_name {
    std::string_view name;
    charset set;
};

constexpr charset_name known_names[] = {
    {"CP437", charset::cp437},       {"IBMPC", charset::cp437},
    {"CP850", charset::cp850},       {"CP852", charset::cp852},
    {"CP865", charset::cp865},       {"CP866", charset::cp866},
    {"+7_FIDO", charset::cp866},     {"+7", charset::cp866},
    {"CP1250", charset::cp1250},     {"CP1251", charset::cp1251},
    {"CP1252", charset::cp1252},     {"LATIN-1", charset::iso8859_1},
    {"ISO-8859-1", charset::iso8859_1}, {"ISO-8859-5", charset::iso8859_5},
    {"KOI8-R", charset::koi8_r},     {"KOI8-U", charset::koi8_u},
    {"UTF-8", charset::utf8},
};

// iconv's name for each charset, in the order of the enum; CP437 and UTF-8
// need no converter.
constexpr const char* iconv_names[charset_count] = {
    nullptr,  "CP850",      "CP852",      "CP865",  "CP866",  "CP1250", "CP1251",
    "CP1252", "ISO-8859-1", "ISO-8859-5", "KOI8-R", "KOI8-U", nullptr,
};

constexpr std::string_view replacement = "\xEF\xBF\xBD"; // U+FFFD

std::size_t index_of(charset set)
{
    return static_cast<std::size_t>(set);
}

// ---- Kludges.

bool is_space(char c)
{
    return c == ' ' || c == '\t';
}

// "NAME: value": the value after the colon and its spaces, when the kludge
// has that name (without regard to case).
std::optional<std::string_view> kludge_value(std::string_view kludge, std::string_view name)
{
    if (kludge.size() <= name.size() || kludge[name.size()] != ':' ||
        !equal_folded(kludge.substr(0, name.size()), name))
        return std::nullopt;
    std::string_view value = kludge.substr(name.size() + 1);
    while (!value.empty() && is_space(value.front()))
        value.remove_prefix(1);
    return value;
}

// The first word of a value: what follows it (the level) is ignored. Any
// control byte ends it as a space does.
std::string_view first_word(std::string_view value)
{
    std::size_t n = 0;
    while (n < value.size() && static_cast<unsigned char>(value[n]) > ' ')
        ++n;
    return value.substr(0, n);
}

bool all_digits(std::string_view s)
{
    if (s.empty())
        return false;
    for (char c : s)
        if (c < '0' || c > '9')
            return false;
    return true;
}

// CODEPAGE gives the number of the IBM code page: 866 is CP866.
std::optional<charset> codepage_named(std::string_view word)
{
    if (!all_digits(word))
        return charset_named(word);
    std::string name = "CP";
    name += word;
    return charset_named(name);
}

bool is_line_end(char c)
{
    return c == '\r' || c == '\n';
}

// The bytes up to the first NUL: a text stored with one ends there.
std::string_view up_to_nul(std::string_view bytes)
{
    return bytes.substr(0, bytes.find('\0'));
}

// ---- Converters.

void* open_converter(charset set)
{
    return sys::open_converter(iconv_names[index_of(set)]);
}

// The charset that will decode a field of the given one: itself when it needs
// no converter or its converter opens, else the default, else CP437.
charset usable_charset(charset_cache& cache, charset set)
{
    for (;;) {
        if (iconv_names[index_of(set)] == nullptr)
            return set;
        charset_cache::slot& slot = cache.slots[index_of(set)];
        if (slot == charset_cache::slot::untried) {
            void* cd = open_converter(set);
            slot = cd != nullptr ? charset_cache::slot::open : charset_cache::slot::unavailable;
            cache.descriptors[index_of(set)] = cd;
        }
        if (slot == charset_cache::slot::open)
            return set;
        set = set != cache.fallback ? cache.fallback : charset::cp437;
    }
}

// The field in UTF-8, each byte the charset leaves undefined as U+FFFD.
void convert_field(void* cd, std::string_view bytes, std::string& out)
{
    out.clear();
    sys::reset_converter(cd);
    char* in = const_cast<char*>(bytes.data()); // iconv's prototype; it only reads
    std::size_t in_left = bytes.size();
    char chunk[256];
    while (in_left > 0) {
        char* put = chunk;
        std::size_t room = sizeof chunk;
        std::size_t r = sys::convert(cd, &in, &in_left, &put, &room);
        out.append(chunk, static_cast<std::size_t>(put - chunk));
        if (r == static_cast<std::size_t>(-1) && errno != E2BIG) {
            out += replacement;
            ++in;
            --in_left;
        }
    }
}

// ---- Showing UTF-8.

// The bytes that may follow a UTF-8 lead byte: its length and the range of
// its second byte (every later one is 0x80 to 0xBF). Overlong forms,
// surrogates and code points past U+10FFFF are ruled out by these ranges.
struct utf8_lead {
    int length;
    unsigned char second_low;
    unsigned char second_high;
};

utf8_lead lead_of(unsigned char b)
{
    if (b < 0x80)
        return {1, 0, 0};
    if (b >= 0xC2 && b <= 0xDF)
        return {2, 0x80, 0xBF};
    if (b == 0xE0)
        return {3, 0xA0, 0xBF};
    if (b == 0xED)
        return {3, 0x80, 0x9F};
    if (b >= 0xE1 && b <= 0xEF)
        return {3, 0x80, 0xBF};
    if (b == 0xF0)
        return {4, 0x90, 0xBF};
    if (b >= 0xF1 && b <= 0xF3)
        return {4, 0x80, 0xBF};
    if (b == 0xF4)
        return {4, 0x80, 0x8F};
    return {0, 0, 0};
}

// How many bytes at the start of text form a valid character; 0 when they do
// not, and then *bad is the length of the broken piece that one U+FFFD
// stands for (its lead and the continuation bytes that fitted).
std::size_t valid_sequence(std::string_view text, std::size_t& bad)
{
    auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    utf8_lead lead = lead_of(byte(0));
    std::size_t length = static_cast<std::size_t>(lead.length);
    bad = 1;
    if (length == 0)
        return 0;
    for (std::size_t i = 1; i < length; ++i) {
        unsigned char low = i == 1 ? lead.second_low : 0x80;
        unsigned char high = i == 1 ? lead.second_high : 0xBF;
        if (i >= text.size() || byte(i) < low || byte(i) > high) {
            bad = i;
            return 0;
        }
    }
    return length;
}

// One valid character, unless it is a control: C0 and DEL as CP437 draws
// their bytes, the C1 controls (0xC2 0x80 to 0xC2 0x9F) as U+FFFD.
void append_character(std::string_view character, std::string& out)
{
    auto b0 = static_cast<unsigned char>(character[0]);
    if (b0 < 0x20 || b0 == 0x7F)
        render_for_console(console_mode::utf8, character, out);
    else if (b0 == 0xC2 && static_cast<unsigned char>(character[1]) < 0xA0)
        out += replacement;
    else
        out += character;
}

// Appends UTF-8 text, made safe to show, and returns its characters.
std::size_t append_shown(std::string_view text, std::string& out)
{
    std::size_t characters = 0;
    while (!text.empty()) {
        std::size_t bad = 0;
        std::size_t n = valid_sequence(text, bad);
        if (n > 0)
            append_character(text.substr(0, n), out);
        else
            out += replacement;
        text.remove_prefix(n > 0 ? n : bad);
        ++characters;
    }
    return characters;
}

// The code point of a valid sequence of n bytes.
char32_t code_point_of(std::string_view character)
{
    auto byte = [&](std::size_t i) { return static_cast<char32_t>(static_cast<unsigned char>(character[i])); };
    static constexpr char32_t lead_bits[] = {0, 0x7F, 0x1F, 0x0F, 0x07};
    char32_t c = byte(0) & lead_bits[character.size()];
    for (std::size_t i = 1; i < character.size(); ++i)
        c = (c << 6) | (byte(i) & 0x3F);
    return c;
}

} // namespace

bool utf8_code_points(std::string_view text, std::u32string& out)
{
    bool valid = true;
    while (!text.empty()) {
        std::size_t bad = 0;
        std::size_t n = valid_sequence(text, bad);
        out += n > 0 ? code_point_of(text.substr(0, n)) : U'\uFFFD';
        valid = valid && n > 0;
        text.remove_prefix(n > 0 ? n : bad);
    }
    return valid;
}

std::optional<charset> charset_named(std::string_view name)
{
    for (const charset_name& known : known_names)
        if (equal_folded(name, known.name))
            return known.set;
    return std::nullopt;
}

charset default_charset(const char* setting)
{
    if (setting == nullptr)
        return charset::cp437;
    return charset_named(first_word(setting)).value_or(charset::cp437);
}

void note_kludge(charset_kludges& kludges, std::string_view kludge)
{
    if (kludges.seen == kludge_seen::chrs)
        return;
    if (auto value = kludge_value(kludge, "CHRS")) {
        kludges.seen = kludge_seen::chrs;
        kludges.named = charset_named(first_word(*value));
    } else if (kludges.seen == kludge_seen::none) {
        if (auto page = kludge_value(kludge, "CODEPAGE")) {
            kludges.seen = kludge_seen::codepage;
            kludges.named = codepage_named(first_word(*page));
        }
    }
}

std::optional<charset> declared_charset(const charset_kludges& kludges)
{
    return kludges.named;
}

std::optional<charset> charset_of_msg_text(std::string_view text, bool may_be_cut)
{
    std::string_view whole = up_to_nul(text);
    bool ended = whole.size() < text.size() || !may_be_cut;
    charset_kludges kludges;
    while (!whole.empty() && kludges.seen != kludge_seen::chrs) {
        std::size_t end = 0;
        while (end < whole.size() && !is_line_end(whole[end]))
            ++end;
        bool closed = end < whole.size() || ended;
        if (whole[0] == '\x01' && closed)
            note_kludge(kludges, whole.substr(1, end - 1));
        whole.remove_prefix(end < whole.size() ? end + 1 : end);
    }
    return declared_charset(kludges);
}

std::optional<charset> charset_of_control_info(std::string_view info, bool may_be_cut)
{
    std::string_view whole = up_to_nul(info);
    bool ended = whole.size() < info.size() || !may_be_cut;
    charset_kludges kludges;
    std::size_t start = whole.find('\x01');
    while (start != std::string_view::npos && kludges.seen != kludge_seen::chrs) {
        std::size_t next = whole.find('\x01', start + 1);
        if (next != std::string_view::npos || ended)
            note_kludge(kludges, whole.substr(start + 1, next - start - 1));
        start = next;
    }
    return declared_charset(kludges);
}

charset_cache::~charset_cache()
{
    for (std::size_t i = 0; i < charset_count; ++i)
        if (slots[i] == slot::open)
            sys::close_converter(descriptors[i]);
}

std::size_t decode_field(charset_cache& cache, std::optional<charset> declared,
                         std::string_view bytes, std::string& out)
{
    charset set = usable_charset(cache, declared.value_or(cache.fallback));
    if (set == charset::cp437) {
        render_for_console(console_mode::utf8, bytes, out);
        return bytes.size();
    }
    if (set == charset::utf8)
        return append_shown(bytes, out);
    convert_field(cache.descriptors[index_of(set)], bytes, cache.converted);
    return append_shown(cache.converted, out);
}

} // namespace platform
