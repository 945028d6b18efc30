// A message's charset from its kludges, and its fields decoded to UTF-8 that
// is safe to show on a terminal.
#include "platform/charset.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

using platform::charset;
using namespace std::string_view_literals;

// Expected wherever no known charset is declared: no kludge names one, or the name is not in the
// table. Handed to decode it means the default of the cache, as the fallback test checks with
// std::nullopt.
constexpr std::optional<charset> none = std::nullopt;

// Decodes one field into a string of its own, so nothing of an earlier field can be left in the
// result. The count that decode_field returns goes to characters only when the caller passes a
// pointer; the tests that compare text alone leave it null.
std::string decode(platform::charset_cache& cache, std::optional<charset> set, std::string_view bytes,
                   std::size_t* characters = nullptr)
{
    std::string out;
    std::size_t n = platform::decode_field(cache, set, bytes, out);
    if (characters != nullptr)
        *characters = n;
    return out;
}

TEST(Charset, NamesAreKnownWithoutRegardToCase)
{
    // The near misses pin a whole-name match: CP86 is one digit short of CP866 and CP8666 one too
    // long, and +7_FID is refused although both +7 and +7_FIDO are known. The blank in "LATIN-1 "
    // is not trimmed here, so a caller must cut the name out of its kludge exactly.
    struct {
        std::string_view name;
        std::optional<charset> set;
    } cases[] = {
        {"CP437", charset::cp437},        {"ibmpc", charset::cp437},       {"CP850", charset::cp850},
        {"cp852", charset::cp852},        {"CP865", charset::cp865},       {"CP866", charset::cp866},
        {"+7_FIDO", charset::cp866},      {"+7_fido", charset::cp866},     {"+7", charset::cp866},
        {"CP1250", charset::cp1250},      {"Cp1251", charset::cp1251},     {"CP1252", charset::cp1252},
        {"LATIN-1", charset::iso8859_1},  {"iso-8859-1", charset::iso8859_1},
        {"ISO-8859-5", charset::iso8859_5}, {"koi8-r", charset::koi8_r},   {"KOI8-U", charset::koi8_u},
        {"utf-8", charset::utf8},
        // Near misses are not guessed at.
        {"", none},                       {"CP86", none},                  {"CP8666", none},
        {"KOI8", none},                   {"UTF8", none},                  {"+7_FID", none},
        {"LATIN-1 ", none},               {"MAC", none},
    };
    for (const auto& c : cases)
        EXPECT_EQ(platform::charset_named(c.name), c.set) << c.name;
}

TEST(Charset, TheDefaultIsTheSettingElseCp437)
{
    EXPECT_EQ(platform::default_charset(nullptr), charset::cp437);
    EXPECT_EQ(platform::default_charset(""), charset::cp437);
    // An unknown name ends at CP437 just like a null or empty setting; default_charset returns a
    // plain charset, not an optional, so a caller has no failure to handle.
    EXPECT_EQ(platform::default_charset("EBCDIC"), charset::cp437);
    EXPECT_EQ(platform::default_charset("koi8-r"), charset::koi8_r);
    // The setting may be written like the value of a CHRS kludge, with the level after the name:
    // the 2 is dropped before the name is looked up.
    EXPECT_EQ(platform::default_charset("CP866 2"), charset::cp866);
}

TEST(Charset, MsgTextTheFirstChrsElseTheFirstCodepage)
{
    // The literals are split after \x01 where the next letter is a hexadecimal digit: "\x01CHRS"
    // would read the C as part of the escape. MSGID and PID need no split. The sv suffix takes the
    // length from the literal, so the rows with \0 inside keep the bytes after it; a plain const
    // char* would end there and test nothing.
    struct {
        const char* what;
        std::string_view text;
        // True when the text is only the start of a longer one, so a last line without its end may
        // have lost part of its name. "CODEPAGE: 866" and then an unclosed "CHRS: KOI8" gives
        // CP866 in a cut read, as the half line is ignored. In a whole text the same line counts
        // as a CHRS with an unknown name, which outranks the codepage and gives none. A NUL closes
        // a line as a carriage return does, so KOI8-R before it counts even in a cut read.
        bool may_be_cut;
        std::optional<charset> set;
    } cases[] = {
        {"among other kludges", "\x01MSGID: 2:5020/1 0c1a2b3d\r\x01PID: X 1\r\x01""CHRS: CP866 2\rHello\r"sv,
         false, charset::cp866},
        {"no level", "\x01""CHRS: KOI8-R\r"sv, false, charset::koi8_r},
        {"no space after the colon", "\x01""CHRS:CP1251 2\r"sv, false, charset::cp1251},
        {"lower case", "\x01""chrs: latin-1 2\r"sv, false, charset::iso8859_1},
        {"line feeds", "\x01""FLAGS: DIR\n\x01""CHRS: +7_FIDO 2\n"sv, false, charset::cp866},
        {"codepage number", "\x01""CODEPAGE: 866\r"sv, false, charset::cp866},
        {"codepage 1251", "\x01""CODEPAGE: 1251\r"sv, false, charset::cp1251},
        {"chrs after a codepage", "\x01""CODEPAGE: 866\r\x01""CHRS: KOI8-R 2\r"sv, false, charset::koi8_r},
        {"the first chrs", "\x01""CHRS: CP1252 2\r\x01""CHRS: CP866 2\r"sv, false, charset::cp1252},
        {"the first codepage", "\x01""CODEPAGE: 850\r\x01""CODEPAGE: 866\r"sv, false, charset::cp850},
        {"an unknown chrs is the default", "\x01""CHRS: EBCDIC 2\r\x01""CODEPAGE: 866\r"sv, false, none},
        {"no kludge", "Hello\rthere\r"sv, false, none},
        {"empty", ""sv, false, none},
        {"a name that only starts the same", "\x01""CHRSET: CP866\r\x01""CHRS CP866\r"sv, false, none},
        {"0x01 not at the start of a line", "Hi \x01""CHRS: CP866 2\r"sv, false, none},
        {"after a body line", "Hello\r\x01""CHRS: CP866 2\r"sv, false, charset::cp866},
        {"the text ends at its NUL", "\x01""CHRS: KOI8-R 2\0\x01""CHRS: CP866 2\r"sv, true, charset::koi8_r},
        {"nothing after the NUL", "Hi\r\0\x01""CHRS: CP866 2\r"sv, false, none},
        {"unclosed last line of a whole text", "\x01""CHRS: CP866"sv, false, charset::cp866},
        {"unclosed last line of a cut read", "\x01""CODEPAGE: 866\r\x01""CHRS: KOI8"sv, true, charset::cp866},
        {"the same line in a whole text", "\x01""CODEPAGE: 866\r\x01""CHRS: KOI8"sv, false, none},
        {"a cut read whose line is closed", "\x01""CHRS: KOI8-U 2\r\x01""MSGID: 1"sv, true, charset::koi8_u},
    };
    for (const auto& c : cases)
        EXPECT_EQ(platform::charset_of_msg_text(c.text, c.may_be_cut), c.set) << c.what;
}

TEST(Charset, ControlInformationRunsFromOne0x01ToTheNext)
{
    // No line ends here: a kludge runs to the next 0x01, to a NUL or to the end of the
    // information. In the padded row the NULs show that the CP1251 kludge is complete, so it
    // counts although may_be_cut is true. In the row cut in its last kludge nothing closes "CHRS:
    // KOI8", so the codepage before it decides.
    struct {
        const char* what;
        std::string_view info;
        bool may_be_cut;
        std::optional<charset> set;
    } cases[] = {
        {"between others", "\x01MSGID: 2:5020/1 0c1a2b3d\x01""CHRS: CP866 2\x01TZUTC: 0300"sv, false,
         charset::cp866},
        {"chrs after a codepage", "\x01""CODEPAGE: 866\x01""CHRS: KOI8-R 2"sv, false, charset::koi8_r},
        {"padded with NULs", "\x01""CHRS: CP1251 2\0\0\0"sv, true, charset::cp1251},
        {"last, ending the info", "\x01PID: X\x01""CHRS: ISO-8859-5 2"sv, false, charset::iso8859_5},
        {"cut in the last kludge", "\x01""CODEPAGE: 866\x01""CHRS: KOI8"sv, true, charset::cp866},
        {"unknown", "\x01""CHRS: EBCDIC 2"sv, false, none},
        {"nothing", ""sv, false, none},
        {"no 0x01", "CHRS: CP866 2"sv, false, none},
    };
    for (const auto& c : cases)
        EXPECT_EQ(platform::charset_of_control_info(c.info, c.may_be_cut), c.set) << c.what;
}

TEST(Charset, KludgesOneAtATime)
{
    // These kludges come already separated and without their 0x01, so there is no cut case to
    // test.
    struct {
        const char* what;
        std::vector<std::string_view> kludges;
        std::optional<charset> set;
    } cases[] = {
        {"chrs", {"MSGID: 1:2/3 4a5b6c7d", "CHRS: LATIN-1 2"}, charset::iso8859_1},
        {"chrs after a codepage", {"CODEPAGE: 866", "CHRS: CP1251 2"}, charset::cp1251},
        {"codepage after a chrs", {"CHRS: CP1252 2", "CODEPAGE: 866"}, charset::cp1252},
        {"the first chrs", {"CHRS: CP866 2", "CHRS: KOI8-R 2"}, charset::cp866},
        {"an unknown first chrs", {"CHRS: EBCDIC 2", "CHRS: KOI8-R 2"}, none},
        {"codepage only", {"PID: X", "CODEPAGE: 866"}, charset::cp866},
        {"none", {"PID: X"}, none},
    };
    for (const auto& c : cases) {
        // Notes add up in k, so each case needs a fresh one. The charset is asked for only after
        // the last kludge, because a CHRS may still follow a CODEPAGE: 866 noted first gives way
        // to CP1251 noted second, while a second CHRS changes nothing.
        platform::charset_kludges k;
        for (std::string_view kludge : c.kludges)
            platform::note_kludge(k, kludge);
        EXPECT_EQ(platform::declared_charset(k), c.set) << c.what;
    }
}

// The whole way, from a *.MSG text and DRUVO_CHARSET to what the terminal
// shows of a field.
TEST(Charset, FieldsShowInTheCharsetTheirMessageDeclares)
{
    // The same six bytes, 8F E0 A8 A2 A5 E2, show as "Привет" under CP866 and as "Åα¿óÑΓ" under
    // CP437, so a wrong choice of charset is visible in the result. The control rows keep escape
    // sequences from reaching the terminal: 1B becomes an arrow and the "[2J" after it plain text.
    // C1 controls such as 9B, which can start a sequence by itself, become U+FFFD, both as a
    // Latin-1 byte and as C2 9B in UTF-8; C2 A0, just past that range, stays.
    struct {
        const char* what;
        std::string_view text;
        // Null stands for a variable that is not set.
        const char* setting;
        std::string_view field;
        std::string_view shown;
    } cases[] = {
        {"CP866", "\x01""CHRS: CP866 2\r"sv, nullptr, "\x8F\xE0\xA8\xA2\xA5\xE2"sv, "Привет"},
        {"KOI8-R", "\x01""CHRS: KOI8-R 2\r"sv, nullptr, "\xF0\xD2\xC9\xD7\xC5\xD4"sv, "Привет"},
        {"CP1251", "\x01""CHRS: CP1251 2\r"sv, nullptr, "\xCF\xF0\xE8\xE2\xE5\xF2"sv, "Привет"},
        {"Latin-1", "\x01""CHRS: LATIN-1 2\r"sv, nullptr, "Ren\xE9 M\xFCller"sv, "René Müller"},
        {"UTF-8", "\x01""CHRS: UTF-8 4\r"sv, nullptr, "Привет €"sv, "Привет €"},
        {"invalid UTF-8", "\x01""CHRS: UTF-8 4\r"sv, nullptr, "Gr\xFC\xDF"sv, "Gr\uFFFD\uFFFD"},
        {"CODEPAGE: 866", "\x01""CODEPAGE: 866\r"sv, nullptr, "\x8F\xE0\xA8\xA2\xA5\xE2"sv, "Привет"},
        {"+7_FIDO", "\x01""CHRS: +7_FIDO 2\r"sv, nullptr, "\x8F\xE0\xA8\xA2\xA5\xE2"sv, "Привет"},
        {"chrs after a codepage", "\x01""CODEPAGE: 866\r\x01""CHRS: KOI8-R 2\r"sv, nullptr,
         "\xF0\xD2\xC9\xD7\xC5\xD4"sv, "Привет"},
        {"no kludge, no default", "Hello\r"sv, nullptr, "\x8F\xE0\xA8\xA2\xA5\xE2"sv, "Åα¿óÑΓ"},
        {"no kludge, a default", "Hello\r"sv, "CP866", "\x8F\xE0\xA8\xA2\xA5\xE2"sv, "Привет"},
        {"unknown name, no default", "\x01""CHRS: EBCDIC 2\r"sv, nullptr, "\xF0\xD2"sv, "≡╥"},
        {"unknown name, a default", "\x01""CHRS: EBCDIC 2\r"sv, "KOI8-R", "\xF0\xD2"sv, "Пр"},
        {"unknown default", "Hello\r"sv, "EBCDIC", "\xF0\xD2"sv, "≡╥"},
        {"a kludge beats the default", "\x01""CHRS: CP437 2\r"sv, "CP866", "\xC9\xCD\xBB"sv, "╔═╗"},
        {"CP437 draws its controls", "\x01""CHRS: IBMPC 2\r"sv, nullptr, "\x1B[2J\x01\x07\x7F"sv,
         "←[2J☺•⌂"},
        {"CP866 controls as CP437 draws them", "\x01""CHRS: CP866 2\r"sv, nullptr, "\x1B[2J\x07\x7F\x8F"sv,
         "←[2J•⌂П"},
        {"UTF-8 controls as CP437 draws them", "\x01""CHRS: UTF-8 4\r"sv, nullptr, "\x1B[0m\x0D"sv,
         "←[0m♪"},
        {"C1 controls of Latin-1", "\x01""CHRS: LATIN-1 2\r"sv, nullptr, "a\x9B""1m\x85"sv,
         "a\uFFFD1m\uFFFD"},
        {"C1 controls in UTF-8", "\x01""CHRS: UTF-8 4\r"sv, nullptr, "a\xC2\x9B""1m\xC2\xA0"sv,
         "a\uFFFD1m\u00A0"},
    };
    for (const auto& c : cases) {
        // The default is given to the cache when it is made, so each setting needs a cache of its
        // own.
        platform::charset_cache cache(platform::default_charset(c.setting));
        EXPECT_EQ(decode(cache, platform::charset_of_msg_text(c.text, false), c.field), c.shown) << c.what;
    }
}

// A character that tells each charset from its neighbours, so that every one
// reaches the converter it names.
TEST(Charset, EveryCharsetDecodesAsItself)
{
    // Single bytes separate close relatives: A4 is a box corner in KOI8-R and a letter in KOI8-U,
    // while F0 is the same letter in both. 9B tells CP437 from CP850 and CP865, which share it; D5
    // and AF then tell those two apart.
    struct {
        charset set;
        std::string_view field;
        std::string_view shown;
    } cases[] = {
        {charset::cp437, "\x9B\xE0"sv, "¢α"},
        {charset::cp850, "\x9B\xD5"sv, "øı"},
        {charset::cp852, "\x9F\xA5"sv, "čą"},
        {charset::cp865, "\x9B\xAF"sv, "ø¤"},
        {charset::cp866, "\x8F\xF0"sv, "ПЁ"},
        {charset::cp1250, "\x8A\xB9"sv, "Šą"},
        {charset::cp1251, "\xCF\xB8"sv, "Пё"},
        {charset::cp1252, "\x80\x8A"sv, "€Š"},
        {charset::iso8859_1, "\xA9\xFF"sv, "©ÿ"},
        {charset::iso8859_5, "\xBF\xF0"sv, "П№"},
        {charset::koi8_r, "\xA4\xF0"sv, "╓П"},
        {charset::koi8_u, "\xA4\xF0"sv, "єП"},
        {charset::utf8, "\xC3\xA9"sv, "é"},
        // Bytes the charset leaves undefined.
        {charset::cp1252, "a\x81z"sv, "a\uFFFDz"},
        {charset::cp1251, "\x98"sv, "\uFFFD"},
        {charset::cp1250, "\x83\x88"sv, "\uFFFD\uFFFD"},
    };
    // One cache serves all rows, so the converters must work side by side, and the last three rows
    // come back to charsets already decoded from it.
    platform::charset_cache cache;
    for (const auto& c : cases)
        EXPECT_EQ(decode(cache, c.set, c.field), c.shown) << static_cast<int>(c.set);
}

// One U+FFFD for each broken piece: a byte that cannot start a character, or
// a start and the continuation bytes that fitted it. The count is of the
// characters shown, which the console line pads by.
TEST(Charset, InvalidUtf8ShowsOneReplacementPerBrokenPiece)
{
    // A continuation byte joins a piece only if it is allowed after that lead. E2 82 z has one
    // broken piece, as 82 fits E2, and with the z shows 2 characters. E0 needs A0 to BF next, so
    // in E0 80 AF nothing joins and each byte is replaced, 3 in all. ED A0 and F4 90 break in the
    // same way.
    struct {
        const char* what;
        std::string_view field;
        std::string_view shown;
        // Code points, not bytes: the first row has 10 bytes and 4 characters.
        std::size_t characters;
    } cases[] = {
        {"valid, 1 to 4 bytes", "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"sv, "aé€😀", 4},
        {"lone continuation", "\x80z"sv, "\uFFFDz", 2},
        {"overlong slash", "\xC0\xAF"sv, "\uFFFD\uFFFD", 2},
        {"overlong three bytes", "\xE0\x80\xAF"sv, "\uFFFD\uFFFD\uFFFD", 3},
        {"surrogate", "\xED\xA0\x80"sv, "\uFFFD\uFFFD\uFFFD", 3},
        {"past U+10FFFF", "\xF4\x90\x80\x80"sv, "\uFFFD\uFFFD\uFFFD\uFFFD", 4},
        {"never a lead", "\xF5\xFF"sv, "\uFFFD\uFFFD", 2},
        {"cut three-byte", "\xE2\x82z"sv, "\uFFFDz", 2},
        {"cut four-byte at the end", "z\xF0\x9F\x98"sv, "z\uFFFD", 2},
        {"lead before a lead", "\xC3\xC3\xA9"sv, "\uFFFDé", 2},
    };
    platform::charset_cache cache;
    for (const auto& c : cases) {
        std::size_t characters = 0;
        // Must run before the count is compared, since decode fills it in.
        EXPECT_EQ(decode(cache, charset::utf8, c.field, &characters), c.shown) << c.what;
        EXPECT_EQ(characters, c.characters) << c.what;
    }
}

TEST(Charset, CharactersAreCountedForPadding)
{
    platform::charset_cache cache;
    std::size_t characters = 0;
    EXPECT_EQ(decode(cache, charset::cp866, "\x8F\xE0\xA8\xA2\xA5\xE2 \x1B", &characters), "Привет ←");
    // Six letters, the blank and the arrow drawn for 1B; in UTF-8 they take 16 bytes, which would
    // be wrong for padding.
    EXPECT_EQ(characters, 8u);
    EXPECT_EQ(decode(cache, charset::cp437, "\xC9\xCD\xBB", &characters), "╔═╗");
    EXPECT_EQ(characters, 3u);
}

// A charset the C library cannot convert decodes as the default, and a
// default that it cannot as CP437.
TEST(Charset, AnUnavailableCharsetFallsBackWithoutAWord)
{
    using slot = platform::charset_cache::slot;
    // "Привет" in KOI8-R. The same bytes start with ≡ in CP437 but with Ё in CP866, so the first
    // character shows which charset was really used.
    std::string_view koi8 = "\xF0\xD2\xC9\xD7\xC5\xD4";
    {
        platform::charset_cache cache(charset::koi8_r);
        // Slots are indexed by the number of the charset. Marking one before the first decode puts
        // the cache in the state of a converter that could not be had, whatever the C library here
        // offers.
        cache.slots[static_cast<std::size_t>(charset::cp866)] = slot::unavailable;
        EXPECT_EQ(decode(cache, charset::cp866, koi8), "Привет");
    }
    {
        platform::charset_cache cache(charset::koi8_r);
        cache.slots[static_cast<std::size_t>(charset::cp866)] = slot::unavailable;
        cache.slots[static_cast<std::size_t>(charset::koi8_r)] = slot::unavailable;
        // Two steps back: CP866 gives way to the default KOI8-R, and that to CP437. The next check
        // starts at the default and ends at the same place.
        EXPECT_EQ(decode(cache, charset::cp866, koi8), "≡╥╔╫┼╘");
        EXPECT_EQ(decode(cache, std::nullopt, koi8), "≡╥╔╫┼╘");
    }
    {
        // A UTF-8 default takes over in the same way: the field, valid UTF-8 already, comes out
        // unchanged.
        platform::charset_cache cache(charset::utf8);
        cache.slots[static_cast<std::size_t>(charset::cp1251)] = slot::unavailable;
        EXPECT_EQ(decode(cache, charset::cp1251, "Привет"), "Привет");
    }
}

} // namespace
