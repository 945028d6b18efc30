// Toss log entries: upper case, at least three characters, bound before the
// walk to the areas whose tags they are, and used up by the area they let
// through.
#include "druvo/toss_filter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

druvo::toss_filter filter_of(std::initializer_list<std::string_view> lines)
{
    druvo::toss_filter f;
    platform::console console;
    for (std::string_view l : lines)
        druvo::add_toss_line(console, f, l);
    return f;
}

std::string entry(const druvo::toss_filter& f, std::size_t i)
{
    return std::string(druvo::entry_text(f, i));
}

// A walk as the driver makes it: every tag bound in the list's order, then
// matched in the same order. Scanned areas are 'y', the others '.'.
struct walk_result {
    std::string scanned;
    std::vector<std::string_view> unused;
};

walk_result walk(druvo::toss_filter& f, const std::vector<std::string>& tags)
{
    for (std::size_t i = 0; i < tags.size(); i++)
        druvo::bind_toss_entries(f, i, tags[i]);
    walk_result r;
    for (std::size_t i = 0; i < tags.size(); i++)
        r.scanned += druvo::match_toss_log(f, i, tags[i]) ? 'y' : '.';
    r.unused = druvo::unused_toss_entries(f);
    return r;
}

TEST(TossFilter, WholeTagsFirstThenThePartsOfTags)
{
    struct {
        const char* what;
        std::vector<std::string_view> log;
        std::vector<std::string> tags; // as the area list gives them
        std::string scanned;
        std::vector<std::string_view> unused;
    } cases[] = {
        {"a hierarchy, the shorter tag first", {"RU.LINUX\n", "RU.LINUX.CHAINIK\n"},
         {"RU.LINUX\n", "RU.LINUX.CHAINIK\n"}, "yy", {}},
        {"a hierarchy, the longer tag first", {"RU.LINUX\n", "RU.LINUX.CHAINIK\n"},
         {"RU.LINUX.CHAINIK\n", "RU.LINUX\n"}, "yy", {}},
        {"the shorter tag alone, its longer one first in the list", {"RU.LINUX\n"},
         {"RU.LINUX.CHAINIK\n", "RU.LINUX\n"}, ".y", {}},
        {"the longer tag alone, the log in the other order", {"RU.LINUX.CHAINIK\n"},
         {"RU.LINUX\n", "RU.LINUX.CHAINIK\n"}, ".y", {}},
        {"lower-case tags in the log and the list", {"ru.linux\n", "Ru.Linux.Chainik\n"},
         {"ru.linux.chainik 2:5020/1\n", "ru.linux\n"}, "yy", {}},
        {"the first word of a tag with more fields", {"LOCAL\n"}, {"LOCAL ; more\n"}, "y", {}},
        {"a tag without a newline", {"LOCAL\n"}, {"LOCAL"}, "y", {}},
        {"NET, a part of a tag, still lets NETMAIL through", {"NET\n"}, {"NETMAIL\n", "INTERNET\n"}, "y.", {}},
        {"NET a whole tag after NETMAIL", {"NET\n"}, {"NETMAIL\n", "NET\n"}, ".y", {}},
        {"a part of a tag compared exactly", {"NET\n"}, {"netmail\n"}, ".", {"NET"}},
        {"a whole tag never lets a line before it through", {"LOCAL\n"}, {"LOCALNEWS\n", "LOCAL\n"}, ".y", {}},
        {"a tag named twice lets two lines through", {"ECHO\n", "ECHO\n"}, {"ECHO\n", "ECHO\n", "ECHO\n"},
         "yy.", {}},
        {"the second of a twice-named tag with one line is a part of tags", {"ECHO\n", "echo\n"},
         {"ECHO\n", "ECHOES\n"}, "yy", {}},
        {"the second of a twice-named tag and no second line", {"ECHO\n", "ECHO\n"}, {"ECHO\n"}, "y", {"ECHO"}},
        {"a part of a tag never takes a line bound to another entry", {"LOCAL\n", "LOC\n"},
         {"LOCAL\n", "LOCALX\n"}, "yy", {}},
        {"entries that no area carries, in the log's order", {"ZEBRA\n", "LOCAL\n", "NETMAIL\n"}, {"LOCAL\n"},
         "y", {"ZEBRA", "NETMAIL"}},
        {"no areas at all", {"LOCAL\n"}, {}, "", {"LOCAL"}},
    };
    for (const auto& c : cases) {
        druvo::toss_filter f;
        platform::console console;
        for (std::string_view l : c.log)
            druvo::add_toss_line(console, f, l);
        walk_result r = walk(f, c.tags);
        EXPECT_EQ(r.scanned, c.scanned) << c.what;
        EXPECT_EQ(r.unused, c.unused) << c.what;
    }
}

TEST(TossFilter, AnAreaTakesOneEntryAndTheOrdinalsTellTheAreasApart)
{
    druvo::toss_filter f = filter_of({"ECHO\n", "ECHO\n"});
    druvo::bind_toss_entries(f, 0, "ECHO\n");
    druvo::bind_toss_entries(f, 0, "ECHO\n"); // the same area once more
    druvo::bind_toss_entries(f, 5, "ECHO\n");
    ASSERT_EQ(f.bindings.size(), 2u);
    EXPECT_EQ(f.bindings[0].ordinal, 0u);
    EXPECT_EQ(f.bindings[0].entry, 0u);
    EXPECT_EQ(f.bindings[1].ordinal, 5u);
    EXPECT_EQ(f.bindings[1].entry, 1u);
    EXPECT_FALSE(druvo::match_toss_log(f, 3, "OTHER\n"));
    EXPECT_TRUE(druvo::match_toss_log(f, 5, "ECHO\n"));
    EXPECT_EQ(druvo::unused_toss_entries(f), std::vector<std::string_view>{"ECHO"});
}

TEST(TossFilter, UnboundEntriesMatchAsTheyAlwaysHave)
{
    // Without a binding pass every entry is bound to none.
    druvo::toss_filter f = filter_of({"net\n", "LOCAL\n"});
    EXPECT_TRUE(druvo::match_toss_log(f, 0, "NETMAIL\n"));
    EXPECT_FALSE(druvo::match_toss_log(f, 1, "INTERNET\n")); // NET is used up
    EXPECT_FALSE(druvo::match_toss_log(f, 2, "local\n"));    // entries are upper case
    EXPECT_TRUE(druvo::match_toss_log(f, 3, "LOCAL ; more\n"));
    EXPECT_FALSE(druvo::match_toss_log(f, 4, "LOCAL\n"));
}

TEST(TossFilter, ShortEntriesAreDroppedAndBlankLinesGiveNothing)
{
    druvo::toss_filter f = filter_of({"\n", "AB\n", "ABC\n", "  \n"});
    ASSERT_EQ(f.starts.size(), 1u);
    EXPECT_FALSE(druvo::match_toss_log(f, 0, "AB\n"));
    EXPECT_TRUE(druvo::match_toss_log(f, 1, "XABCX\n"));
}

TEST(TossFilter, AnEntryEndsAtItsLineEndOrAfter79Characters)
{
    // The newline is not part of the entry, so a tag must hold the text alone.
    druvo::toss_filter f = filter_of({"TAG\n", std::string(79, 'Q')});
    ASSERT_EQ(f.starts.size(), 2u);
    EXPECT_EQ(entry(f, 0), "TAG");
    EXPECT_EQ(entry(f, 1), std::string(79, 'Q'));
}

TEST(TossFilter, TheFirstWordOfATag)
{
    EXPECT_EQ(druvo::tag_first_word("RU.LINUX 2:5020/1\n"), "RU.LINUX");
    EXPECT_EQ(druvo::tag_first_word("LOCAL\t; more\n"), "LOCAL");
    EXPECT_EQ(druvo::tag_first_word("LOCAL\r\n"), "LOCAL");
    EXPECT_EQ(druvo::tag_first_word("LOCAL"), "LOCAL");
    EXPECT_EQ(druvo::tag_first_word("\n"), "");
}

} // namespace
