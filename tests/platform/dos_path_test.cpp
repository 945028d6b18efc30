// DOS paths onto POSIX directories, without a disk.
#include "platform/dos_path.h"

#include <gtest/gtest.h>

#include "platform/ascii_case.h"

namespace {

using platform::drive_map;
using platform::map_dos_path;

std::string joined(const platform::mapped_path& m)
{
    std::string s = m.root;
    for (const std::string& n : m.names)
        s += "|" + n;
    return s;
}

TEST(DosPath, MapsDrivesRootsAndRelativePaths)
{
    drive_map d;
    d.dirs['C' - 'A'] = "/srv/bbs/c";
    d.dirs['D' - 'A'] = "/srv/bbs/d";
    struct {
        const char* path;
        const char* cwd;
        const char* expect;
    } cases[] = {
        {"C:\\MAX\\MSG\\LOCAL", "/home", "/srv/bbs/c|MAX|MSG|LOCAL"},
        {"c:\\max", "/home", "/srv/bbs/c|max"},
        {"C:MSG\\A", "/home", "/srv/bbs/c|MSG|A"},
        {"E:\\X", "/home", "/|X"},                       // an unmapped drive is /
        {"\\MSG\\A", "/srv/bbs/d/max", "/srv/bbs/d|MSG|A"}, // the current drive
        {"\\MSG\\A", "/home", "/|MSG|A"},
        {"/srv/bbs/netmail", "/srv/bbs/c/x", "/|srv|bbs|netmail"}, // native
        {"MSG/A\\B", "/w", "/w|MSG|A|B"},                 // both slashes separate
        {"..\\MSG", "/w/x", "/w/x|..|MSG"},
        {"C:\\MAIL\\\\NET\\", "/", "/srv/bbs/c|MAIL|NET"},  // empty names vanish
        {"C:", "/", "/srv/bbs/c"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(joined(map_dos_path(c.path, d, c.cwd)), c.expect) << c.path;
}

TEST(DosPath, CurrentDriveIsTheLongestMappingThenTheFirstLetter)
{
    drive_map d;
    d.dirs['B' - 'A'] = "/srv";
    d.dirs['C' - 'A'] = "/srv/bbs";
    d.dirs['D' - 'A'] = "/srv/bbs";
    d.dirs['E' - 'A'] = "/srv/bb";
    EXPECT_EQ(platform::current_drive_dir(d, "/srv/bbs/msg"), "/srv/bbs"); // C before D
    EXPECT_EQ(platform::current_drive_dir(d, "/srv/bbsx"), "/srv");        // names, not prefixes
    EXPECT_EQ(platform::current_drive_dir(d, "/home"), "/");
    drive_map root;
    root.dirs['Z' - 'A'] = "/";
    EXPECT_EQ(platform::current_drive_dir(root, "/home"), "/");
}

TEST(DosPath, CurrentDriveIsFoundByItsResolvedDirectory)
{
    // C: is mapped through a link, D: with a "..", E: to no directory (its
    // resolved form stands as written); the current directory is resolved.
    drive_map d;
    d.dirs['C' - 'A'] = "/link/bbs";
    d.canonical['C' - 'A'] = "/srv/bbs";
    d.dirs['D' - 'A'] = "/srv/bbs/d/../d";
    d.canonical['D' - 'A'] = "/srv/bbs/d";
    d.dirs['E' - 'A'] = "/nowhere";
    d.canonical['E' - 'A'] = "/nowhere";
    struct {
        const char* cwd;
        const char* expect; // the mapping as written
    } cases[] = {
        {"/srv/bbs", "/link/bbs"},
        {"/srv/bbs/msg", "/link/bbs"},
        {"/srv/bbs/d/x", "/srv/bbs/d/../d"}, // the longer resolved mapping
        {"/link/bbs/msg", "/"},              // not a resolved path: held by none
        {"/home", "/"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(platform::current_drive_dir(d, c.cwd), c.expect) << c.cwd;
    EXPECT_EQ(joined(map_dos_path("\\MSG\\A", d, "/srv/bbs/msg")), "/link/bbs|MSG|A");
}

TEST(DosPath, FoldsOnlyAsciiLetters)
{
    EXPECT_TRUE(platform::equal_folded("AREAS.BBS", "areas.bbs"));
    EXPECT_FALSE(platform::equal_folded("\x80", "\x87")); // Ç and ç of code page 437
    EXPECT_FALSE(platform::equal_folded("[", "{"));
}

} // namespace
