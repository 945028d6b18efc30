// Toss log entries: upper case, at least three characters, used up by a hit.
#include "druvo/toss_filter.h"

#include <gtest/gtest.h>

namespace {

druvo::toss_filter filter_of(std::initializer_list<std::string_view> lines)
{
    druvo::toss_filter f;
    platform::console console;
    for (std::string_view l : lines)
        druvo::add_toss_line(console, f, l);
    return f;
}

TEST(TossFilter, EachEntryLetsOneAreaThrough)
{
    druvo::toss_filter f = filter_of({"net\n", "LOCAL\n"});
    EXPECT_TRUE(druvo::match_toss_log(f, "NETMAIL\n"));
    EXPECT_FALSE(druvo::match_toss_log(f, "INTERNET\n")); // NET is used up
    EXPECT_FALSE(druvo::match_toss_log(f, "local\n"));    // entries are upper case
    EXPECT_TRUE(druvo::match_toss_log(f, "LOCAL ; more\n"));
    EXPECT_FALSE(druvo::match_toss_log(f, "LOCAL\n"));
}

TEST(TossFilter, TwoEntriesForTwoLinesOfOneTag)
{
    druvo::toss_filter f = filter_of({"ECHO\n", "ECHO\n"});
    EXPECT_TRUE(druvo::match_toss_log(f, "ECHO\n"));
    EXPECT_TRUE(druvo::match_toss_log(f, "ECHO\n"));
    EXPECT_FALSE(druvo::match_toss_log(f, "ECHO\n"));
}

TEST(TossFilter, ShortEntriesAreDroppedAndBlankLinesGiveNothing)
{
    druvo::toss_filter f = filter_of({"\n", "AB\n", "ABC\n", "  \n"});
    EXPECT_EQ(f.starts.size(), 1u);
    EXPECT_FALSE(druvo::match_toss_log(f, "AB\n"));
    EXPECT_TRUE(druvo::match_toss_log(f, "XABCX\n"));
}

TEST(TossFilter, AnEntryEndsAtItsLineEndOrAfter79Characters)
{
    // The newline is not part of the entry, so a tag must hold the text alone.
    druvo::toss_filter f = filter_of({"TAG\n", std::string(79, 'Q')});
    EXPECT_EQ(std::string(f.text.c_str() + f.starts[0]), "TAG");
    EXPECT_EQ(std::string(f.text.c_str() + f.starts[1]), std::string(79, 'Q'));
}

} // namespace
