// The charset a message declares in its kludges (CHRS, else CODEPAGE), and
// the decoding of its sender and subject from that charset to UTF-8 for a
// UTF-8 terminal. Code page 437 keeps the console's own drawing table; every
// other single-byte charset goes through the system's converters (iconv),
// opened once per run.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

enum class charset : std::uint8_t {
    cp437,
    cp850,
    cp852,
    cp865,
    cp866,
    cp1250,
    cp1251,
    cp1252,
    iso8859_1,
    iso8859_5,
    koi8_r,
    koi8_u,
    utf8,
};
constexpr std::size_t charset_count = 13;

// A charset by the name a CHRS kludge or DRUVO_CHARSET gives it, without
// regard to case; nullopt for a name DRUVO does not know.
std::optional<charset> charset_named(std::string_view name);

// The charset of messages that declare none (or one DRUVO does not know):
// the one DRUVO_CHARSET names (null when it is not set), else CP437.
charset default_charset(const char* setting);

// What the kludges of one message say, fed one kludge at a time: the first
// CHRS decides, and a CODEPAGE counts only while no CHRS has been seen.
// A kludge is its text without the leading 0x01: "CHRS: CP866 2",
// "CODEPAGE: 866". The level after the name is ignored.
enum class kludge_seen : std::uint8_t { none, codepage, chrs };

struct charset_kludges {
    kludge_seen seen = kludge_seen::none;
    std::optional<charset> named; // what the deciding kludge names; nullopt when unknown
};

void note_kludge(charset_kludges& kludges, std::string_view kludge);

// The charset the kludges declare; nullopt when they declare none that
// DRUVO knows, which the decoder reads as the default.
std::optional<charset> declared_charset(const charset_kludges& kludges);

// The three places a message keeps its kludges. may_be_cut says that the
// bytes can stop short of the end of what they hold (a read bounded by the
// caller), so a last kludge that no terminator closes is left unread rather
// than taken for a shorter name.
//
// The text of a *.MSG file after its header: lines ending in CR or LF, the
// kludges being the lines that start with 0x01; the text ends at a NUL.
std::optional<charset> charset_of_msg_text(std::string_view text, bool may_be_cut);
// Squish control information: "\x01MSGID: ...\x01CHRS: CP866 2", each kludge
// running to the next 0x01, and the whole to the first NUL.
std::optional<charset> charset_of_control_info(std::string_view info, bool may_be_cut);
// JAM keeps each kludge in a subfield of its own, without the 0x01: the
// scanner calls note_kludge for each FTSKLUDGE subfield, then
// declared_charset.

// UTF-8 as code points: each valid character of text appended to out, each
// broken piece as U+FFFD (as decode_field shows it); false when text held a
// broken piece.
bool utf8_code_points(std::string_view text, std::u32string& out);

// The iconv descriptors opened so far, one per charset, for the run that owns
// this; each charset is opened the first time a field needs it, and one that
// cannot be opened is remembered as such and never tried again.
struct charset_cache {
    enum class slot : std::uint8_t { untried, open, unavailable };

    charset fallback = charset::cp437; // default_charset() of the run
    std::array<slot, charset_count> slots{};
    std::array<void*, charset_count> descriptors{}; // iconv_t, where open
    std::string converted; // the field in UTF-8 before it is made safe to show

    charset_cache() = default;
    explicit charset_cache(charset fallback_charset) : fallback(fallback_charset) {}
    charset_cache(const charset_cache&) = delete;
    charset_cache& operator=(const charset_cache&) = delete;
    ~charset_cache();
};

// Appends a field (a sender, a subject) in the given charset (nullopt: the
// default) to out as UTF-8 for the terminal, and returns the number of
// characters appended, so the caller can pad it to a width. CP437 is drawn
// by the console's table. Elsewhere a byte that the charset leaves
// undefined and invalid UTF-8 in a UTF-8 field show as U+FFFD, and control
// characters never reach the terminal: those below 0x20 and 0x7F are drawn as
// CP437 draws those bytes (its table leaves a newline a newline, as the
// console always has), the C1 controls (U+0080 to U+009F) as U+FFFD. A
// charset that cannot be opened decodes as the default, and the default
// that cannot as CP437, without a word.
std::size_t decode_field(charset_cache& cache, std::optional<charset> declared,
                         std::string_view bytes, std::string& out);

} // namespace platform
