// The switches after the two names: /n and /f at positions 3 and 4 by their
// second character, /a:name and /c[:path] anywhere without a position, and
// every other argument noted as ignored.
#include "druvo/switches.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

const char* format_name(msgbase::format f)
{
    switch (f) {
    case msgbase::format::ftsc: return "ftsc";
    case msgbase::format::squish: return "squish";
    case msgbase::format::jam: return "jam";
    }
    return "?";
}

// The switches as one line, each part only when there is something to say:
// "net POS@INDEX FORMAT PATH; toss POS LOG; aliases A,B; config PATH;
// ignored INDEX:TEXT ...". A path is shown in brackets.
std::string describe(const druvo::switches& s)
{
    std::string out;
    auto part = [&](const std::string& p) { out += (out.empty() ? "" : "; ") + p; };
    if (s.net_arg != 0)
        part("net " + std::to_string(s.net_arg) + "@" + std::to_string(s.net_index) + " " +
             format_name(s.net_format) + " [" + s.net_area + "]");
    if (s.toss_arg != 0)
        part("toss " + std::to_string(s.toss_arg) + " [" + s.toss_log + "]");
    if (!s.aliases.empty()) {
        std::string names;
        for (const std::string& a : s.aliases)
            names += (names.empty() ? "" : ",") + a;
        part("aliases " + names);
    }
    if (s.use_config)
        part("config [" + s.config_path + "]");
    if (!s.ignored.empty()) {
        std::string args;
        for (const druvo::ignored_argument& a : s.ignored)
            args += (args.empty() ? "" : " ") + std::to_string(a.index) + ":" + a.text;
        part("ignored " + args);
    }
    return out;
}

std::string read(const std::vector<std::string>& after_names)
{
    std::vector<const char*> argv = {"druvo", "John", "Smith"};
    for (const std::string& a : after_names)
        argv.push_back(a.c_str());
    argv.push_back(nullptr);
    return describe(druvo::read_switches(static_cast<int>(argv.size() - 1), argv.data()));
}

TEST(Switches, ByPositionByNameAndIgnored)
{
    struct {
        const char* what;
        std::vector<std::string> args; // after the two names
        std::string read;
    } cases[] = {
        {"no switch", {}, ""},
        {"an FTSC net area", {"/n:C:\\MSG\\NET"}, "net 3@3 ftsc [C:\\MSG\\NET]"},
        {"its backslash dropped, the letter in upper case, '-'", {"-N:C:\\MSG\\NET\\"}, "net 3@3 ftsc [C:\\MSG\\NET]"},
        {"a Squish net area", {"/n$:C:\\MSG\\NET"}, "net 3@3 squish [C:\\MSG\\NET]"},
        {"a JAM net area", {"/n!:/srv/net"}, "net 3@3 jam [/srv/net]"},
        {"neither the first character nor the one before the path is tested", {"xn=NET"}, "net 3@3 ftsc [NET]"},
        {"a net switch without its path", {"/n"}, "net 3@3 ftsc []"},
        {"a Squish marker without its path", {"/n$"}, "net 3@3 squish []"},
        {"a backslash alone is dropped", {"/n\\"}, "net 3@3 ftsc []"},
        {"the backslash goes before the marker is read", {"/n$\\"}, "net 3@3 squish []"},
        {"a toss log", {"/f:C:\\SQUISH\\ECHOTOSS.LOG"}, "toss 3 [C:\\SQUISH\\ECHOTOSS.LOG]"},
        {"a toss log keeps its backslash", {"/F:LOGS\\"}, "toss 3 [LOGS\\]"},
        {"a toss switch without its path", {"/f"}, "toss 3 []"},
        {"either order", {"/f:LOG", "/n:NET"}, "net 4@4 ftsc [NET]; toss 3 [LOG]"},
        {"the first net area wins", {"/n:A", "/n:B"}, "net 3@3 ftsc [A]; ignored 4:/n:B"},
        {"the first toss log wins", {"/f:A", "/f:B"}, "toss 3 [A]; ignored 4:/f:B"},
        {"position 5 and later", {"/n:NET", "/x:ignored", "/f:position5"},
         "net 3@3 ftsc [NET]; ignored 4:/x:ignored 5:/f:position5"},
        {"a third name word", {"Junior"}, "ignored 3:Junior"},
        {"a third name word is a switch by its second letter", {"Anne"}, "net 3@3 ftsc [e]"},
        {"an ignored argument takes its position", {"Junior", "/n:NET"}, "net 4@4 ftsc [NET]; ignored 3:Junior"},
        {"two of them leave no position", {"Junior", "Senior", "/n:NET"},
         "ignored 3:Junior 4:Senior 5:/n:NET"},
        {"arguments too short for a switch", {"x", ""}, "ignored 3:x 4:"},
        {"aliases, the letter in either case, '-'", {"/a:Sysop", "-A:Moderator"}, "aliases Sysop,Moderator"},
        {"aliases take no position", {"/a:Sysop", "/a:Point", "/n:NET", "/f:LOG"},
         "net 3@5 ftsc [NET]; toss 4 [LOG]; aliases Sysop,Point"},
        {"an alias after the positions", {"/n:NET", "/f:LOG", "Junior", "/a:Sysop"},
         "net 3@3 ftsc [NET]; toss 4 [LOG]; aliases Sysop; ignored 5:Junior"},
        {"an alias keeps its case and its blanks", {"/a:John Q. Smith"}, "aliases John Q. Smith"},
        {"an empty alias is ignored without a word", {"/a:"}, ""},
        {"an alias needs its colon", {"/a", "/aSysop", "xa:Sysop"}, "ignored 3:/a 4:/aSysop 5:xa:Sysop"},
        {"the fidoconfig of FIDOCONFIG", {"/c"}, "config []"},
        {"the same with the colon", {"-C:"}, "config []"},
        {"a fidoconfig by its path", {"/c:/etc/fido/config"}, "config [/etc/fido/config]"},
        {"the fidoconfig takes no position", {"/c:CFG", "/n:NET", "/f:LOG"},
         "net 3@4 ftsc [NET]; toss 4 [LOG]; config [CFG]"},
        {"the first fidoconfig wins", {"/c:A", "/c"}, "config [A]; ignored 4:/c"},
        {"/c needs its colon or its end", {"/cx", "/config"}, "ignored 3:/cx 4:/config"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(read(c.args), c.read) << c.what;
}

} // namespace
