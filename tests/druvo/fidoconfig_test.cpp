// The fidoconfig reader on configs written in a temporary directory: every
// directive, the defaults and groups, the error lines and warnings with
// their exact text, and commands in backquotes that are never run. The
// patterns and conditions are also tried on their own.
#include "druvo/fidoconfig.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "board.h"
#include "druvo/fidoconfig_text.h"
#include "in_process.h"
#include "support.h"

namespace {

using namespace std::string_literals;
using druvo::area_read;
using druvo::fidoconfig_voice;

// Writes small configs into a temporary directory, reads them with open_fidoconfig and
// next_fidoconfig_area, and compares what comes back as text. read_config is the centre: it
// gathers the areas, both output streams, the import log and the final status into a read_result.
// check_cases runs tables of configs that must reach their end, while the tests of errors, paths
// and voices call read_config themselves. env_var holds an environment variable for the length of
// a scope, and it must be made before the read that depends on it. The last two tests call the
// pattern and condition functions directly, without a file.
struct file {
    std::string name;
    std::string text;
};

// Everything one read produced, flattened so that a test can compare it with plain strings.
struct read_result {
    std::string areas; // one line an area: format, path, tag, file:line
    std::string out;   // standard output
    std::string err;   // standard error
    // The "-" stands for a config that set no import log, which keeps that apart from an empty
    // path.
    std::string import_log = "-";
    // Only a starting value: the loop in read_config goes on while the status is area, so a
    // finished read leaves end or fatal here.
    area_read last = area_read::area;
};

// Gives the word that starts an area's line in the expected text. A value outside the three
// formats gives "?", which matches no expected line.
std::string format_name(msgbase::format f)
{
    switch (f) {
    case msgbase::format::ftsc: return "msg";
    case msgbase::format::squish: return "squish";
    case msgbase::format::jam: return "jam";
    }
    return "?";
}

std::string describe(const druvo::area_record& a)
{
    EXPECT_TRUE(a.shown_as_written);
    EXPECT_TRUE(!a.tag.empty() && a.tag.back() == '\n') << a.tag;
    // Cuts the tag's newline. The check above does not stop the test, and with an empty tag the
    // length wraps to the largest value, so substr still gives an empty string and does not throw.
    return format_name(a.format) + " " + a.path + " " + a.tag.substr(0, a.tag.size() - 1) + " " +
           std::string(a.file) + ":" + std::to_string(a.line) + "\n";
}

// Writes each file under d. A name with a slash, such as "sub/inc", has its directory made first;
// a name without one goes straight into d.
void write_files(const support::temp_dir& d, const std::vector<file>& files)
{
    for (const file& f : files) {
        const std::size_t slash = f.name.rfind('/');
        if (slash != std::string::npos)
            board::make_dirs(d / f.name.substr(0, slash));
        board::write_file(d / f.name, f.text);
    }
}

// Reads the config at path from the directory d to its end; a read that
// ended at an error gives nothing more after it.
read_result read_config(const support::temp_dir& d, const std::string& path = "config",
                        fidoconfig_voice voice = fidoconfig_voice::warnings_and_errors)
{
    read_result res;
    // Makes d the current directory for the whole read, so that "config" and the relative paths in
    // include lines are found there.
    support::scoped_cwd here(d.path);
    // The two captures are nested: the outer one returns standard error, the inner one what the
    // console printed. The lambdas work on res by reference, so areas, last and import_log are
    // filled on the way.
    res.err = support::stderr_of([&] {
        res.out = support::captured([&](platform::console& console) {
            report::run_context run{console, here.disk};
            druvo::fidoconfig_reader r;
            druvo::area_record a;
            area_read got = druvo::open_fidoconfig(r, run, path, voice);
            // A successful open also returns area, which lets the loop start. Each pass stores the
            // next status in got before testing it, so got ends as the status that stopped the
            // read, even when the open itself failed.
            while (got == area_read::area && (got = druvo::next_fidoconfig_area(r, run, a)) == area_read::area)
                res.areas += describe(a);
            res.last = got;
            // The final status must be lasting: one more call gives the same end or fatal.
            EXPECT_EQ(druvo::next_fidoconfig_area(r, run, a), got);
            if (r.import_log)
                res.import_log = *r.import_log;
        });
    });
    return res;
}

// Builds the whole line as it appears on standard error, with prefix and newline, so that several
// expected warnings can be joined with +.
std::string warning(const std::string& text)
{
    return "druvo: warning: " + text + "\n";
}

// Expected when a read reaches its end without giving one area. Passthrough areas do not count, so
// a config that holds nothing else gets this warning too. A read that ends in an error does not
// print it.
const std::string no_area = warning("the fidoconfig names no area");

// Sets an environment variable for the life of the object, and so for the reads made in the same
// scope.
struct env_var {
    std::string name;
    // A null value removes the variable, while "" sets it to empty text. The test of the empty
    // path needs both.
    env_var(const std::string& n, const char* value) : name(n)
    {
        if (value != nullptr)
            ::setenv(n.c_str(), value, 1);
        else
            ::unsetenv(n.c_str());
    }
    // Removes the variable whatever it held before the object was made; an earlier value is not
    // put back.
    ~env_var() { ::unsetenv(name.c_str()); }
};

// One config that must be read to its end, with the areas and warnings it gives.
struct config_case {
    const char* what;
    std::vector<file> files; // the first is opened as "config"
    std::string areas;
    // Left out in most tables, which then demands that no warning at all is printed.
    std::string err = "";
};

// Runs each case in a directory of its own, so no file of one case can be included by the next.
// Beside the areas and warnings it demands an empty standard output, where the error lines would
// go, and a read that ended normally.
void check_cases(const std::vector<config_case>& cases)
{
    for (const config_case& c : cases) {
        support::temp_dir d;
        write_files(d, c.files);
        const read_result r = read_config(d, c.files[0].name);
        EXPECT_EQ(r.areas, c.areas) << c.what;
        EXPECT_EQ(r.out, "") << c.what;
        EXPECT_EQ(r.err, c.err) << c.what;
        EXPECT_EQ(r.last, area_read::end) << c.what;
    }
}

// Squish is the format of an area without -b. Lines that are passed over still count, so the area
// after seven other lines is reported at config:8. A passthrough area may carry a bad value such
// as "-b bogus" without an error, because it is dropped before its format matters.
TEST(Fidoconfig, AreasAndTheLinesPassedOver)
{
    // In the quoted words, a tag loses its quotes but a path keeps them. A quote in the middle of
    // a word, as in Q"MID, is an ordinary character. In -d "x"-b jam the closing quote ends the
    // word, so the -b is read and gives jam. The unclosed quote of -d "open swallows the rest of
    // the line, and the area stays Squish.
    check_cases({
        {"each kind of area, -b and its value in any case, the last -b winning",
         {{"config", "NetmailArea NETMAIL /fido/netmail\n"
                     "netarea NET2 C:\\FIDO\\NET2 -b msg\n"
                     "LOCALAREA LOCAL /fido/local -b JAM -d \"local\"\n"
                     "EchoArea LINUX /fido/linux 2:5020/1 2:5020/2\n"
                     "echoarea LINUX2 /fido/linux2 -B sQuIsH -b Msg\n"}},
         "squish /fido/netmail NETMAIL config:1\n"
         "msg C:\\FIDO\\NET2 NET2 config:2\n"
         "jam /fido/local LOCAL config:3\n"
         "squish /fido/linux LINUX config:4\n"
         "msg /fido/linux2 LINUX2 config:5\n"},
        {"other lines, BadArea and DupeArea among them, and blank lines",
         {{"config", "BadArea BAD /fido/bad\nDupeArea DUPES /fido/dupes -b Jam\nAddress 2:5020/1\n"
                     "FileArea F /fido/f\n \t \n\nEchoAreas X /x\n  EchoArea E /e  \n"}},
         "squish /e E config:8\n"},
        {"passthrough areas are passed over, and their -b is not read",
         {{"config", "EchoArea P1 passthrough\nEchoArea P2 PassThrough -b Jam\nEchoArea P3 /fido/p3 -pass\n"
                     "EchoArea P4 -PASS\nEchoArea P5 /fido/p5 -b bogus -pass\nNetmailArea P6 passthrough\n"
                     "LocalArea P7 /l -pass\nEchoArea REAL /fido/real -b Jam\n"}},
         "jam /fido/real REAL config:8\n"},
        {"quoted words",
         {{"config", "EchoArea \"QUOTED\" /q\n"
                     "EchoArea \"TWO WORDS\" /t -d \"a -b Jam -pass description\" -b msg\n"
                     "EchoArea Q\"MID /m\n"
                     "EchoArea D /d -d \"x\"-b jam\n"
                     "EchoArea E \"/quoted path\" -d \"open -b jam\n"}},
         "squish /q QUOTED config:1\n"
         "msg /t TWO WORDS config:2\n"
         "squish /m Q\"MID config:3\n"
         "jam /d D config:4\n"
         "squish \"/quoted path\" E config:5\n"},
        {"no area with a base",
         {{"config", "EchoArea P passthrough\n# EchoArea X /x\n"}}, "", no_area},
        {"an empty config", {{"config", ""}}, "", no_area},
    });
}

// A comment character inside a word belongs to the word, so "/b#not" is a whole path. A continued
// line carries the number of its last physical line: area A, spread over three lines, is reported
// at config:3. The backslash must follow a blank to continue the line; in "/b\" it is part of the
// path. A comment goes on in the same way and hides the line below it.
TEST(Fidoconfig, CommentsAndContinuations)
{
    // In the last case the s suffix keeps the text behind the NUL in the string. The literal is
    // split after \x1A because the E of EchoArea would otherwise be read as another hexadecimal
    // digit. Area E, written behind the Ctrl-Z, must not appear.
    check_cases({
        {"comments",
         {{"config", "# a comment\n"
                     "EchoArea A /a # the rest is a comment\n"
                     "EchoArea B /b#not #jam\n"
                     "EchoArea C /c -d \"x #\" -b Jam\n"
                     "EchoArea D /d\t#\ttab -b jam\n"
                     "   # indented\n"
                     "EchoArea E /e -b jam #\n"
                     "#EchoArea F /f\n"}},
         "squish /a A config:2\nsquish /b#not B config:3\njam /c C config:4\nsquish /d D config:5\n"
         "jam /e E config:7\n"},
        {"CommentChar, in the files read after it",
         {{"config", "CommentChar ;\n"
                     "include inc\n"
                     "EchoArea A /a ; comment\n"
                     "commentchar   %  the rest\n"
                     "EchoArea B /b %\n"
                     "; EchoArea NOT /x\n"
                     "CommentChar X\n"
                     "% EchoArea HIDDEN /x\n"},
          {"inc", "; EchoArea HIDDEN /x\nEchoArea C /c#x # not a comment\n"}},
         "squish /c#x C inc:2\nsquish /a A config:3\nsquish /b B config:5\n"},
        {"a line that ends in a blank and a backslash goes on",
         {{"config", "EchoArea A \\\n  /a -b \\\nJam\n"
                     "EchoArea B /b\\\n"
                     "EchoArea T\t\\\n/t\n"
                     "# a comment \\\nEchoArea HIDDEN /x\n"
                     "EchoArea C /c -b Msg \\\n"}},
         "jam /a A config:3\nsquish /b\\ B config:4\nsquish /t T config:6\nmsg /c C config:9\n"},
        {"carriage returns, a NUL byte and a Ctrl-Z",
         {{"config", "EchoArea A /a\r\nEchoArea B /b\r -b \rjam\r\nEchoArea C /c -b msg\0 -b jam\n"
                     "EchoArea D /d\x1A" "EchoArea E /e\n"s}},
         "squish /a A config:1\njam /b B config:2\nmsg /c C config:3\nsquish /d D config:4\n"},
    });
}

// Names given by set match in any case, while names from the environment must match exactly. So
// [fc_test_format] is empty until a set line defines FC_TEST_FORMAT, and after that it gives Msg.
TEST(Fidoconfig, Variables)
{
    // Must stand before check_cases, since the first case reads the value from the environment.
    env_var format("FC_TEST_FORMAT", "Jam");
    // Expansion comes before the line is split into words: the value "/with space" gives only the
    // path /with. It is done once: [[] stands for a bracket, so A holds "[B]" and the path is /[B]
    // and not /bad. Had the include built from a variable been obeyed, the missing file would have
    // ended the read with an error.
    check_cases({
        {"set, the environment, and the empty text",
         {{"config", "set Path=/fido\n"
                     "set  tag = Echo1 \n"
                     "EchoArea [TAG] [path]/echo1 -b [FC_TEST_FORMAT]\n"
                     "EchoArea E2 /e2[fc_test_format]\n"
                     "set quoted = \"/with space\" tail\n"
                     "EchoArea E3 [quoted]\n"
                     "set Path=\n"
                     "EchoArea E4 /p[path]\n"
                     "set FC_TEST_FORMAT=Msg\n"
                     "EchoArea E5 /e5 -b [fc_test_format]\n"
                     "set escaped=\"a\\\"b\" c\"\n"
                     "EchoArea E6 /[escaped]\n"}},
         "jam /fido/echo1 Echo1 config:3\n"
         "squish /e2 E2 config:4\n"
         "squish /with E3 config:6\n"
         "squish /p E4 config:8\n"
         "msg /e5 E5 config:10\n"
         "squish /a\\\"b E6 config:12\n"},
        {"the predefined names and the escapes",
         {{"config", "EchoArea E1 /[OS]/[Module]/[configdir]x\n"
                     "EchoArea E2 /x[#][[][`][\"]['] -d \"[#]\"\n"
                     "EchoArea E3 /y[unclosed\n"
                     "EchoArea E4 /z[a]b]\n"
                     "set os=DOS\n"
                     "EchoArea E5 /[OS]\n"}},
         "squish /UNIX/druvo/./x E1 config:1\n"
         "squish /x#[`\"' E2 config:2\n"
         "squish /y[unclosed E3 config:3\n"
         "squish /zb] E4 config:4\n"
         "squish /DOS E5 config:6\n"},
        {"a value is not expanded again",
         {{"config", "set B=bad\nset A=[[]B]\nEchoArea E /[A]\n"}}, "squish /[B] E config:3\n"},
        {"after CommentChar, [C] stands for C and [#] still for #",
         {{"config", "CommentChar ;\nEchoArea E /[;][#][!] -b jam ; x\nCommentChar !\nEchoArea F /[;][!]\n"}},
         "jam /;# E config:2\nsquish /! F config:4\n"},
        {"the keyword may come from a variable",
         {{"config", "set KIND=EchoArea\n[KIND] E /e\n"}}, "squish /e E config:2\n"},
        {"a directive may not",
         {{"config", "set KIND=include\n[KIND] missing\nEchoArea E /e\n"}}, "squish /e E config:3\n"},
    });
}

// The directory is taken from the path given to the reader and keeps its spelling, separator
// included. An included file sees the main file's directory and not its own.
TEST(Fidoconfig, ConfigdirIsTheMainFilesDirectoryAsWritten)
{
    support::temp_dir d;
    // Both files lie in sub and use [configdir], the main file also for finding inc.
    write_files(d, {{"sub/config", "EchoArea E [configdir]e\ninclude [configdir]inc\n"},
                    {"sub/inc", "EchoArea F [configdir]f\n"}});
    EXPECT_EQ(read_config(d, d / "sub/config").areas,
              "squish " + d.path + "/sub/e E " + d.path + "/sub/config:1\n" + "squish " + d.path + "/sub/f F " +
                  d.path + "/sub/inc:1\n");
    // With a backslash path the prefix becomes "sub\", and the reported file names keep the
    // backslash as well.
    EXPECT_EQ(read_config(d, "sub\\config").areas, "squish sub\\e E sub\\config:1\nsquish sub\\f F sub\\inc:1\n");
    // Maps drive C to the temporary directory, so that "C:sub\config" can be opened. The results
    // still show the drive as written and not the directory behind it.
    env_var drive("DRUVO_DRIVE_C", d.path.c_str());
    EXPECT_EQ(read_config(d, "C:sub\\config").areas,
              "squish C:sub\\e E C:sub\\config:1\nsquish C:sub\\f F C:sub\\inc:1\n");
}

// In a chain only the first true branch is read. In the second block "druvo" != "DRUVO" is false,
// since case is ignored, and 1 == 2 is false, so X == x gives area B and the later 1 == 1 is
// passed over.
TEST(Fidoconfig, Conditions)
{
    env_var format("FC_TEST_FORMAT", "Jam");
    // In a false branch the include of a missing file must have no effect, or the read would end
    // there with an error. The set and CommentChar lines are likewise ignored, which the later
    // ifdef and the "# x" comment depend on. Open conditions belong to the whole read and not to
    // one file: the if opened in inc hides a line of config until config's own endif.
    check_cases({
        {"if, elseif, elif, else, ifdef, ifndef, not",
         {{"config", "if [OS] == unix\nEchoArea A /a\nelse\nEchoArea NOT /x\nendif\n"
                     "If \"[module]\" != \"DRUVO\"\nEchoArea NOT /x\nelseif 1 == 2\nEchoArea NOT /x\n"
                     "ELIF X == x\nEchoArea B /b\nelseif 1==1\nEchoArea NOT /x\nelse\nEchoArea NOT /x\nendif\n"
                     "ifdef OS\nEchoArea C /c\nendif\n"
                     "ifndef FC_UNDEFINED_NAME\nEchoArea D /d\nendif\n"
                     "ifdef FC_TEST_FORMAT\nEchoArea E /e\nendif\n"
                     "ifndef fc_test_format\nEchoArea F /f\nendif\n"
                     "if not a == b\nEchoArea G /g\nendif\n"
                     "if \"a == b\" == x\nEchoArea NOT /x\nelse\nEchoArea H /h\nendif\n"
                     "if \"a\\\"==\" != x\nEchoArea I /i\nendif\n"}},
         "squish /a A config:2\nsquish /b B config:11\nsquish /c C config:18\nsquish /d D config:21\n"
         "squish /e E config:24\nsquish /f F config:27\nsquish /g G config:30\nsquish /h H config:35\n"
         "squish /i I config:38\n"},
        {"nested, and only the conditions count in a false branch",
         {{"config", "if 1 == 2\n  if 1 == 1\n  EchoArea NOT /x\n  else\n  EchoArea NOT /x\n  endif\n"
                     "  set hidden=1\n  include missing-file\n  CommentChar ;\n  EchoArea NOT /x\n  ImportLog /x\n"
                     "else\n  if 1 == 1\n  EchoArea G /g # x\n  endif\nendif\n"
                     "ifdef hidden\nEchoArea NOT /x\nendif\n"}},
         "squish /g G config:14\n"},
        {"=~ is true when the text does not match, !~ when it does",
         {{"config", "if LINUX.SUB =~ linux.*\nEchoArea NOT /x\nelse\nEchoArea A /a\nendif\n"
                     "if LINUX.SUB !~ LIN?X.*\nEchoArea B /b\nendif\n"
                     "if abc =~ x*\nEchoArea C /c\nendif\n"
                     "if [module] !~ dr[[]a-z]vo\nEchoArea D /d\nendif\n"}},
         "squish /a A config:4\nsquish /b B config:7\nsquish /c C config:10\nsquish /d D config:13\n"},
        {"an if still open at the end closes there, and one opened in an include goes on after it",
         {{"config", "include inc\nEchoArea NOT /x\nendif\nEchoArea A /a\nif 1 == 2\nEchoArea NOT /x\n"},
          {"inc", "if 1 == 2\n"}},
         "squish /a A config:4\n"},
    });
}

// After an include the outer file goes on at its next line with its own line count. In the chain
// config, a, b each include that leads back to an open file gives a warning with the path as
// written, and reading continues below it, so area B still comes from b:4. The path ./A is
// recognised as a in spite of its prefix and its case.
TEST(Fidoconfig, IncludesAndTheirGuard)
{
    check_cases({
        {"an included file's areas in its place, its last line without a newline",
         {{"config", "EchoArea A /a\ninclude inc1\nEchoArea C /c\ninclude   [configdir]sub/inc2  \n"},
          {"inc1", "EchoArea B /b"},
          {"sub/inc2", "\nEchoArea D /d\n"}},
         "squish /a A config:1\nsquish /b B inc1:1\nsquish /c C config:3\nsquish /d D ./sub/inc2:2\n"},
        {"a file in the chain of includes is not read again",
         {{"config", "include a\nEchoArea END /end\n"},
          {"a", "EchoArea A /a\ninclude b\n"},
          {"b", "include config\ninclude ./A\ninclude a\nEchoArea B /b\n"}},
         "squish /a A a:1\nsquish /b B b:4\nsquish /end END config:2\n",
         warning("fidoconfig b line 1: config is already being read") +
             warning("fidoconfig b line 2: ./A is already being read") +
             warning("fidoconfig b line 3: a is already being read")},
        {"a file that includes itself",
         {{"config", "EchoArea A /a\ninclude config\nEchoArea B /b\n"}},
         "squish /a A config:1\nsquish /b B config:3\n",
         warning("fidoconfig config line 2: config is already being read")},
    });
}

// A symbolic link and a hard link lead back to config under other names. A hard link has no target
// path to follow, so comparing names or resolved paths would miss it and config would be entered
// again.
TEST(Fidoconfig, TheGuardKnowsAFileByWhatItIsNotByItsName)
{
    support::temp_dir d;
    write_files(d, {{"config", "include inc\nEchoArea A /a\n"}, {"inc", "include link\ninclude dir/hard\n"}});
    // The hard link is made in this directory, so it must exist first.
    board::make_dirs(d / "dir");
    ::symlink((d / "config").c_str(), (d / "link").c_str());
    ::link((d / "config").c_str(), (d / "dir/hard").c_str());
    const read_result r = read_config(d);
    EXPECT_EQ(r.areas, "squish /a A config:2\n");
    // Each warning shows the name from the include line and not the name under which the file was
    // opened first.
    EXPECT_EQ(r.err, warning("fidoconfig inc line 1: link is already being read") +
                         warning("fidoconfig inc line 2: dir/hard is already being read"));
}

// Before an EchoAreaDefaults line, echo areas are Squish. Each such line replaces the one before
// it completely: after "-b Jam", a line with only "-g A" brings the format to msg and not back to
// Jam. An area's own -b wins over the default format, but it does not undo a default passthrough.
TEST(Fidoconfig, EchoDefaultsAndGroups)
{
    // Group defaults go before EchoAreaDefaults, and what the group leaves open falls through:
    // RU.FIDO.X finds only a -d in its group and takes jam from the echo defaults. A second
    // AreaGroup line with the same name adds patterns, so LINUX.KERNEL now belongs to FIDO as
    // well, whose passthrough drops it. After "off" the LINUX group no longer decides, and
    // LINUX.OFF becomes jam.
    check_cases({
        {"EchoAreaDefaults: -b, none, passthrough, -pass, OFF; netmail and local areas keep Squish",
         {{"config", "EchoArea A /a\n"
                     "EchoAreaDefaults -b Jam -d \"x\"\n"
                     "EchoArea B /b\nEchoArea B2 /b2 -b squish\nNetmailArea N /n\nLocalArea L /l\n"
                     "EchoAreaDefaults -g A\nEchoArea C /c\n"
                     "EchoAreaDefaults -b Jam passthrough\nEchoArea PASS /p\nEchoArea PASS2 /p -b Jam\n"
                     "EchoAreaDefaults -pass\nEchoArea PASS3 /p\n"
                     "EchoAreaDefaults off -b jam\nEchoArea D /d\n"
                     "EchoAreaDefaults\nEchoArea E /e\n"}},
         "squish /a A config:1\njam /b B config:3\nsquish /b2 B2 config:4\nsquish /n N config:5\n"
         "squish /l L config:6\nmsg /c C config:8\nmsg /d D config:15\nmsg /e E config:17\n"},
        {"AreaGroup and AreaGroupDefaults",
         {{"config", "AreaGroup FIDO FIDO.* ,RU.FIDO*\n"
                     "AreaGroup LINUX linux.*\n"
                     "AreaGroupDefaults linux -b Msg\n"
                     "EchoArea LINUX.GENERAL /lg\n"
                     "EchoArea FIDO.X /fx\n"
                     "EchoAreaDefaults -b Jam\n"
                     "AreaGroupDefaults FIDO -d \"fido\"\n"
                     "EchoArea RU.FIDO.X /rf\n"
                     "EchoArea LINUX.X /lx -b Squish\n"
                     "EchoArea OTHER /o\n"
                     "AreaGroup fido linux.kernel\n"
                     "AreaGroupDefaults FIDO passthrough\n"
                     "EchoArea LINUX.KERNEL /lk\n"
                     "EchoArea LINUX.NET /ln\n"
                     "NetmailArea LINUX.NET2 /n\n"
                     "AreaGroupDefaults LINUX off\n"
                     "EchoArea LINUX.OFF /lo\n"
                     "AreaGroup EMPTY\n"}},
         "msg /lg LINUX.GENERAL config:4\nsquish /fx FIDO.X config:5\njam /rf RU.FIDO.X config:8\n"
         "squish /lx LINUX.X config:9\njam /o OTHER config:10\nmsg /ln LINUX.NET config:14\n"
         "squish /n LINUX.NET2 config:15\njam /lo LINUX.OFF config:17\n"},
    });
}

// The last line that names a path wins, with its quotes removed and [module] expanded. The bare
// ImportLog does not clear it, and the one in the false branch is not taken.
TEST(Fidoconfig, ImportLog)
{
    support::temp_dir d;
    write_files(d, {{"config", "ImportLog /var/log/first.log\nImportLog  \"/var/log/[module].log\"\nImportLog\n"
                               "if 1 == 2\nImportLog /never\nendif\n"}});
    const read_result r = read_config(d);
    EXPECT_EQ(r.import_log, "/var/log/druvo.log");
    // An import log alone does not make a config useful: the warning about missing areas still
    // comes.
    EXPECT_EQ(r.err, no_area);
    write_files(d, {{"config", "EchoArea A /a\n"}});
    // Without an ImportLog line the value stays unset, which read_config shows as "-".
    EXPECT_EQ(read_config(d).import_log, "-");
}

// The quoted command is cut out and the text around it joined, so the path in the first line
// becomes /ab. The rest of the line still works as usual, and that is how conditions built on such
// text are decided.
TEST(Fidoconfig, CommandsInBackquotesAreNeverRun)
{
    support::temp_dir d;
    write_files(d, {{"config", "EchoArea A /a`touch ran-a`b\n"
                               "set X=`touch ran-b`\n"
                               "EchoArea B /b[X]\n"
                               "if `touch ran-c` == \nEchoArea C /c`x\nendif\n"
                               "if 1 == 2\nelseif `touch ran-d`x == x\nEchoArea D /d `touch ran-e` `touch ran-f`\n"
                               "endif\n"}});
    const read_result r = read_config(d);
    EXPECT_EQ(r.areas, "squish /ab A config:1\nsquish /b B config:3\nsquish /c`x C config:5\n"
                       "squish /d D config:9\n");
    EXPECT_EQ(r.err, warning("fidoconfig config line 1: a command in backquotes was not run") +
                         warning("fidoconfig config line 2: a command in backquotes was not run") +
                         warning("fidoconfig config line 4: a command in backquotes was not run") +
                         warning("fidoconfig config line 8: a command in backquotes was not run") +
                         warning("fidoconfig config line 9: a command in backquotes was not run"));
    // The read ran with d as its current directory, so a touch that had been run would have left
    // its file here.
    for (const char* ran : {"ran-a", "ran-b", "ran-c", "ran-d", "ran-e", "ran-f"})
        EXPECT_NE(::access((d / ran).c_str(), F_OK), 0) << ran;
}

// An error ends the read at once. FC1 is for a file that cannot be opened, FC2 for one that opens
// but fails while being read, and FC3 for a line that cannot be accepted, named by file and
// number.
TEST(Fidoconfig, ErrorLines)
{
    struct {
        const char* what;
        std::vector<file> files;
        // Error lines are expected on standard output; warnings go to standard error.
        std::string out;
        // The areas given before the error. They are kept, so a caller has already received them
        // when the read fails.
        std::string areas = "";
    } cases[] = {
        {"no main file", {{"other", ""}}, "Error #FC1: fatal - Could not open fidoconfig file config\n"},
        {"an include that does not open",
         {{"config", "EchoArea A /a\ninclude sub/missing\nEchoArea B /b\n"}},
         "Error #FC1: fatal - Could not open fidoconfig file sub/missing\n",
         "squish /a A config:1\n"},
        {"an include of a directory", {{"config", "include .\n"}},
         "Error #FC1: fatal - Could not open fidoconfig file .\n"},
        {"an include without a path", {{"config", "include\n"}},
         "Error #FC1: fatal - Could not open fidoconfig file \n"},
        {"a read that fails", {{"config", "include /proc/self/mem\n"}},
         "Error #FC2: fatal - Could not read fidoconfig file /proc/self/mem\n"},
        {"a file read a second time", {{"config", "include a\ninclude a\n"}, {"a", "\n"}},
         "Error #FC3: fatal - Error in fidoconfig config line 2\n"},
        {"if without an operator", {{"config", "\nif abc\n"}}, "Error #FC3: fatal - Error in fidoconfig config line 2\n"},
        {"if without anything", {{"config", "if\n"}}, "Error #FC3: fatal - Error in fidoconfig config line 1\n"},
        {"if without an operator in a false branch", {{"config", "if 1 == 2\nif a = b\nendif\nendif\n"}},
         "Error #FC3: fatal - Error in fidoconfig config line 2\n"},
        {"elseif without an operator", {{"config", "if 1 == 2\nelseif x\n"}},
         "Error #FC3: fatal - Error in fidoconfig config line 2\n"},
        {"ifdef without a name", {{"config", "ifdef\n"}}, "Error #FC3: fatal - Error in fidoconfig config line 1\n"},
        {"set without =", {{"config", "EchoArea A /a\nset X\n"}},
         "Error #FC3: fatal - Error in fidoconfig config line 2\n", "squish /a A config:1\n"},
        {"else without if", {{"config", "else\n"}}, "Error #FC3: fatal - Error in fidoconfig config line 1\n"},
        {"elseif without if", {{"config", "elseif 1 == 1\n"}}, "Error #FC3: fatal - Error in fidoconfig config line 1\n"},
        {"elif without if", {{"config", "elif 1 == 1\n"}}, "Error #FC3: fatal - Error in fidoconfig config line 1\n"},
        {"endif without if", {{"config", "if 1 == 1\nendif\nendif\n"}},
         "Error #FC3: fatal - Error in fidoconfig config line 3\n"},
        {"else after else", {{"config", "if 1 == 1\nelse\nelse\n"}},
         "Error #FC3: fatal - Error in fidoconfig config line 3\n"},
        {"elseif after else", {{"config", "if 1 == 1\nelse\nelseif 1 == 1\n"}},
         "Error #FC3: fatal - Error in fidoconfig config line 3\n"},
        {"an area without a tag", {{"config", "EchoArea\n"}}, "Error #FC3: fatal - Error in fidoconfig config line 1\n"},
        {"an area with an empty tag", {{"config", "NetmailArea \"\" /n\n"}},
         "Error #FC3: fatal - Error in fidoconfig config line 1\n"},
        {"an area without a path", {{"config", "EchoArea TAG\n"}}, "Error #FC3: fatal - Error in fidoconfig config line 1\n"},
        {"an option where the path goes", {{"config", "LocalArea TAG -b Jam\n"}},
         "Error #FC3: fatal - Error in fidoconfig config line 1\n"},
        {"a quoted tag without its closing quote", {{"config", "EchoArea \"UNTERMINATED /u\n"}},
         "Error #FC3: fatal - Error in fidoconfig config line 1\n"},
        {"-b with another value", {{"config", "EchoArea T /t -b Hudson\n"}},
         "Error #FC3: fatal - Error in fidoconfig config line 1\n"},
        {"-b without a value", {{"config", "EchoArea T /t -b\n"}}, "Error #FC3: fatal - Error in fidoconfig config line 1\n"},
        {"an EchoAreaDefaults -b with another value", {{"config", "EchoAreaDefaults -b Hudson\n"}},
         "Error #FC3: fatal - Error in fidoconfig config line 1\n"},
        {"defaults of a group not named yet", {{"config", "AreaGroupDefaults G -b Jam\nAreaGroup G *\n"}},
         "Error #FC3: fatal - Error in fidoconfig config line 1\n"},
        {"group defaults with another -b value", {{"config", "AreaGroup G *\nAreaGroupDefaults G -b x\n"}},
         "Error #FC3: fatal - Error in fidoconfig config line 2\n"},
        {"in an included file: that file, its line",
         {{"config", "EchoArea A /a\ninclude sub/inc\n"}, {"sub/inc", "\n\nEchoArea\n"}},
         "Error #FC3: fatal - Error in fidoconfig sub/inc line 3\n", "squish /a A config:1\n"},
        {"a continued line: the number of its last line", {{"config", "\nEchoArea \\\n  TAG \\\n\n"}},
         "Error #FC3: fatal - Error in fidoconfig config line 4\n"},
    };
    for (const auto& c : cases) {
        support::temp_dir d;
        write_files(d, c.files);
        // The name "config" is opened in each case, and the first case writes only a file called
        // "other" to make that fail.
        const read_result r = read_config(d);
        EXPECT_EQ(r.out, c.out) << c.what;
        EXPECT_EQ(r.areas, c.areas) << c.what;
        // Also shows that a failed read does not add the warning about a config without areas.
        EXPECT_EQ(r.err, "") << c.what;
        EXPECT_EQ(r.last, area_read::fatal) << c.what;
    }
}

// With an empty path the reader takes the file named in FIDOCONFIG, and its name is then shown in
// the areas and errors like a path given by the caller.
TEST(Fidoconfig, TheEmptyPathIsFidoconfigElseTheSystemsFile)
{
    support::temp_dir d;
    write_files(d, {{"named", "EchoArea A /a\n"}});
    {
        // The inner block ends the variable's life before the next value is tried.
        env_var named("FIDOCONFIG", "named");
        EXPECT_EQ(read_config(d, "").areas, "squish /a A named:1\n");
    }
    {
        // A FIDOCONFIG that names a missing file is an error; the system's file is not tried in
        // its place.
        env_var missing("FIDOCONFIG", "missing");
        EXPECT_EQ(read_config(d, "").out, "Error #FC1: fatal - Could not open fidoconfig file missing\n");
    }
    struct stat st;
    // The checks below expect the system's file to be absent. Where it exists they are skipped,
    // and the two checks above have already run.
    if (::stat("/etc/fido/config", &st) == 0)
        GTEST_SKIP() << "this machine has a /etc/fido/config";
    // An unset variable and an empty one must both lead to the system's file.
    for (const char* unset : {static_cast<const char*>(nullptr), ""}) {
        env_var none("FIDOCONFIG", unset);
        EXPECT_EQ(read_config(d, "").out, "Error #FC1: fatal - Could not open fidoconfig file /etc/fido/config\n");
    }
}

// The voice decides only what is printed. At warnings_and_errors both kinds appear, at errors only
// the error lines, and when silent neither.
TEST(Fidoconfig, EachVoicePrintsItsShare)
{
    support::temp_dir d;
    // The file config earns both kinds: its first line includes itself, and its second loses the
    // backquoted word and so has no path. The file none earns only warnings, for including itself
    // and for naming no area, so at errors it must print nothing.
    write_files(d, {{"config", "include config\nEchoArea X `x`\n"}, {"good", "include good\nEchoArea A /a\n"},
                    {"none", "include none\n"}});
    struct {
        fidoconfig_voice voice;
        const char* config;
        std::string out, err;
    } cases[] = {
        {fidoconfig_voice::warnings_and_errors, "config", "Error #FC3: fatal - Error in fidoconfig config line 2\n",
         warning("fidoconfig config line 1: config is already being read") +
             warning("fidoconfig config line 2: a command in backquotes was not run")},
        {fidoconfig_voice::errors, "config", "Error #FC3: fatal - Error in fidoconfig config line 2\n", ""},
        {fidoconfig_voice::silent, "config", "", ""},
        {fidoconfig_voice::errors, "none", "", ""},
        {fidoconfig_voice::silent, "missing", "", ""},
        {fidoconfig_voice::errors, "missing", "Error #FC1: fatal - Could not open fidoconfig file missing\n", ""},
    };
    for (const auto& c : cases) {
        const read_result r = read_config(d, c.config, c.voice);
        // A scoped enumeration has no stream output of its own, so the voice is shown as a number.
        EXPECT_EQ(r.out, c.out) << c.config << " " << static_cast<int>(c.voice);
        EXPECT_EQ(r.err, c.err) << c.config << " " << static_cast<int>(c.voice);
    }
    // Silent or not, the same areas.
    EXPECT_EQ(read_config(d, "good", fidoconfig_voice::silent).areas, "squish /a A good:2\n");
}

// Opening the same reader again must drop the comment character, variables and defaults of the
// first pass. With ';' still active, "-b msg" in the first line would be a comment and area Z
// would not be msg.
TEST(Fidoconfig, AReaderOpenedAgainStartsAfreshAndKeepsItsNames)
{
    support::temp_dir d;
    // Whatever the first pass left would change the first line's area.
    write_files(d, {{"config", "EchoArea Z /z ; -b msg\nCommentChar ;\nset X=x\nEchoAreaDefaults -b Jam\ninclude inc\n"
                               "EchoArea A /a[X] # x\n"},
                    {"inc", "EchoArea B /b\n"}});
    support::scoped_cwd here(d.path);
    support::captured([&](platform::console& console) {
        report::run_context run{console, here.disk};
        druvo::fidoconfig_reader r;
        // Both passes use the one reader r; a reader made inside the loop would have nothing left
        // over to test.
        for (int pass = 0; pass < 2; pass++) {
            // The last element is always the slot for the next area. It starts as one empty
            // record, and each area that is read adds a new slot behind it.
            std::vector<druvo::area_record> areas(1);
            ASSERT_EQ(druvo::open_fidoconfig(r, run, "config", fidoconfig_voice::silent), area_read::area);
            while (druvo::next_fidoconfig_area(r, run, areas.back()) == area_read::area)
                areas.emplace_back();
            // Drops the slot that the final call, which returned no area, left unused.
            areas.pop_back();
            // The names that the records view stay as long as the reader.
            std::string all;
            // The records are described only after the read has ended, when inc is long finished.
            // That is the point where a file name that did not outlive its file would show.
            for (const druvo::area_record& a : areas)
                all += describe(a);
            EXPECT_EQ(all, "msg /z Z config:1\njam /b B inc:1\njam /ax A config:6\n") << pass;
        }
    });
}

// The patterns of AreaGroup lines and of the =~ and !~ conditions, matched against the whole text:
// "linu" does not match "linux".
TEST(FidoconfigPatterns, MatchWithoutRegardToCase)
{
    // A '#' matches one digit. A ']' directly behind '[' or '[!' is a member of the set, so "[!]"
    // is unclosed and its '[' is an ordinary character, as is a backslash at the end. The long
    // rows of 'a' can be divided among the stars in a vast number of ways, and a matcher that
    // tried them all would not finish. Letters beyond ASCII are not folded: \xE4 and \xC4 differ.
    struct {
        const char* text;
        const char* pattern;
        bool matches;
    } cases[] = {
        {"", "", true},
        {"", "*", true},
        {"", "**", true},
        {"a", "", false},
        {"LINUX.SUB", "linux.*", true},
        {"linux", "LINUX", true},
        {"linux", "linu", false},
        {"linux", "?inux", true},
        {"inux", "?inux", false},
        {"ru.fido7", "ru.fido#", true},
        {"ru.fidox", "ru.fido#", false},
        {"abcbcd", "*bcd", true},
        {"abcbce", "*bc*e", true},
        {"abcbce", "*bc*d", false},
        {"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaab", "*a*a*a*a*a*a*a*a*a*a*a*b", true},
        {"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", "*a*a*a*a*a*a*a*a*a*a*a*b", false},
        {"b", "[abc]", true},
        {"B", "[abc]", true},
        {"d", "[abc]", false},
        {"d", "[!abc]", true},
        {"a", "[!abc]", false},
        {"m", "[a-z]", true},
        {"M", "[a-z]", true},
        {"5", "[a-z]", false},
        {"-", "[a-]", true},
        {"]", "[]a]", true},
        {"a", "[]a]", true},
        {"]", "[!]a]", false},
        {"x", "[!]a]", true},
        {"]", "[\\]]", true},
        {"[", "[", true},
        {"[a", "[a", true},
        {"[ab", "[a*", true},
        {"x]", "[!]", false},
        {"*", "\\*", true},
        {"a", "\\*", false},
        {"A", "\\a", true},
        {"\\", "\\", true},
        {"a\\", "a\\", true},
        {"ab", "a\\", false},
        {"#", "\\#", true},
        {"FIDO.X", "[f]ido.[!y]", true},
        {"\xE4", "\xC4", false},
        {"\xE4", "?", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(druvo::fc::pattern_matches(c.text, c.pattern), c.matches) << c.text << " ~ " << c.pattern;
}

// Evaluates the text behind an if. Blanks around both sides are ignored, and the operators =~ and
// !~ work the opposite way round from what they look like: "abc =~ a*" is false because the text
// matches.
TEST(FidoconfigPatterns, ConditionsAndTheirOperator)
{
    struct {
        const char* expression;
        // Empty when no operator is found, which is separate from false; in a config such an if is
        // an error line. An operator inside quotes does not count, so "a == b" in quotes alone has
        // no value. The word not must stand apart: "nota == nota" compares two equal words and is
        // true. With nothing on either side, "== " is true.
        std::optional<bool> value;
    } cases[] = {
        {"a == A", true},
        {"  a   ==   a  ", true},
        {"a==b", false},
        {"a != b", true},
        {"a != A", false},
        {"not a == a", false},
        {"NOT\ta != a", true},
        {"nota == nota", true},
        {"abc =~ a*", false},
        {"abc =~ b*", true},
        {"abc !~ A?C", true},
        {"abc !~ x", false},
        {"\"a == b\" == \"a == b\"", true},
        {"a\\\"b == a\\\"b", true},
        {"== ", true},
        {"x =", std::nullopt},
        {"abc", std::nullopt},
        {"\"a == b\"", std::nullopt},
        {"", std::nullopt},
        {"a =! b", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(druvo::fc::evaluate_condition(c.expression), c.value) << c.expression;
}

} // namespace
