// Splitting area lines into path, tag and format.
#include "druvo/area_list.h"

#include <gtest/gtest.h>

namespace {

using druvo::line_kind;
using namespace std::literals;

TEST(AreaLine, SplitsPathTagAndFormat)
{
    struct {
        std::string_view line;
        line_kind kind;
        const char* path;
        const char* tag;
        bool squish;
    } cases[] = {
        {"C:\\MAX\\MSG\\LOCAL LOCAL\n"sv, line_kind::area, "C:\\MAX\\MSG\\LOCAL", "LOCAL\n", false},
        {"$C:\\MAX\\MSG\\ECHO1 ECHO1\n"sv, line_kind::area, "C:\\MAX\\MSG\\ECHO1", "ECHO1\n", true},
        {"  $   C:\\SQ\\ECHO2 ECHO2\n"sv, line_kind::area, "C:\\SQ\\ECHO2", "ECHO2\n", true},
        {"C:\\$TMP\\AREA TAG\n"sv, line_kind::area, "C:\\$TMP\\AREA", "TAG\n", false},
        {".\\LOCAL LOCAL\n"sv, line_kind::area, "\\LOCAL", "LOCAL\n", false},
        {"..\\MSG\\A A\n"sv, line_kind::area, "\\MSG\\A", "A\n", false},
        {"12C:\\X X\n"sv, line_kind::area, "C:\\X", "X\n", false},
        {"C:\\MSG\\A\t\tTAG\n"sv, line_kind::area, "C:\\MSG\\A", "TAG\n", false},
        {"C:\\MSG\\A\t  TAG\n"sv, line_kind::area, "C:\\MSG\\A", "TAG\n", false},
        {"C:\\MSG\\A TAG ; note\n"sv, line_kind::area, "C:\\MSG\\A", "TAG ; note\n", false},
        {"C:\\X   \n"sv, line_kind::area, "C:\\X", "\n", false},     // the newline is not a blank
        {"C:\\MSG\\ONLY\n"sv, line_kind::area, "C:\\MSG\\ONLY\n", "C:\\MSG\\ONLY\n", false},
        {"C:\\X"sv, line_kind::area, "C:\\X", "C:\\X", false},
        {"; C:\\MSG\\A A\n"sv, line_kind::other, "", "", false},
        {"X;Y\\Z\n"sv, line_kind::other, "", "", false},
        {"\n"sv, line_kind::other, "", "", false},
        {"no backslash here\n"sv, line_kind::other, "", "", false},
        {"C:\\MSG\0\\A B\n"sv, line_kind::area, "C:\\MSG", "C:\\MSG", false}, // a NUL ends the line
    };
    for (const auto& c : cases) {
        druvo::area_line a;
        EXPECT_EQ(druvo::split_area_line(c.line, a), c.kind) << c.line;
        if (c.kind != line_kind::area)
            continue;
        EXPECT_EQ(a.path, c.path) << c.line;
        EXPECT_EQ(a.tag, c.tag) << c.line;
        EXPECT_EQ(a.squish, c.squish) << c.line;
        EXPECT_EQ(a.squish_data_name, c.squish ? a.path + ".sqd" : "") << c.line;
    }
}

} // namespace
