// Writes the seed corpora of the fuzz targets, one directory per target,
// from the board builders: druvo-fuzz-seeds <directory>.
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include <sys/stat.h>

#include "board.h"
#include "framing.h"
#include "ftsc/msg_header.h"
#include "jam_board.h"
#include "platform/le.h"

namespace {

using part = std::optional<std::string>;

// One target's directory and the count of seeds written there. The count rises before each write,
// so the files run from seed-1, and a seed put in between renumbers those after it.
struct seeds {
    std::string dir;
    int n = 0;
    void add_text(const std::string& bytes)
    {
        board::write_file(dir + "/seed-" + std::to_string(++n), bytes);
    }
    // Joins the parts into the bytes of one file. A nullopt part is distinct from an empty string,
    // and it also holds the place of a part that a later one must follow.
    void add(const std::vector<part>& parts) { add_text(fuzz::join_parts(parts)); }
};

// The directory is made first, since add_text() writes straight into it. The count is left at its
// default, so each target starts again from 1.
seeds target(const std::string& out, const std::string& name)
{
    board::make_dirs(out + "/" + name);
    return {out + "/" + name};
}

// Overwrites two bytes in place. The string does not grow, so at + 2 must not pass its size.
void patch_u16(std::string& b, std::size_t at, std::uint16_t v)
{
    platform::put_u16(std::span(reinterpret_cast<std::uint8_t*>(b.data()), b.size()), at, v);
}

void patch_u32(std::string& b, std::size_t at, std::uint32_t v)
{
    platform::put_u32(std::span(reinterpret_cast<std::uint8_t*>(b.data()), b.size()), at, v);
}


void area_list(const std::string& out)
{
    seeds s = target(out, "fuzz_area_list");
    s.add_text("first line\nC:\\MAX\\MSG\\LOCAL LOCAL\n$C:\\MAX\\MSG\\ECHO1 ECHO1\n");
    // The '$' between blanks is a marker, but the one in C:\$TMP comes after the path has begun. A
    // backslash lies between 'A' and 'z', so .\LOCAL gives the path \LOCAL, without its dot.
    s.add_text("; comment\n  $   C:\\SQ\\ECHO2 ECHO2\r\nC:\\$TMP\\AREA TAG\n.\\LOCAL LOCAL\n..\\MSG\\A A\n");
    // The literal is split after \x1A because the C that follows is a hex digit and would be read
    // into the escape. What comes after that byte is past the end of the text.
    s.add_text("x\nC:\\MSG\\A\t\tTAG\nC:\\MSG\\A TAG ; note\nC:\\MSG\\ONLY\n\x1A" "C:\\AFTER\\EOF X\n");
    // The 100 letters outrun a read of 79: the first piece has no backslash and is no area, while
    // the other 21 begin a path of their own. The last line has no newline, so the read meets the
    // end of the file and gives no area.
    s.add_text("x\n" + std::string(100, 'C') + "\\A B\n12C:\\X X\nC:\\LAST LAST");
    // A line of exactly 79 characters fills the read, and its newline becomes a read of its own.
    // The 16384 letters take 207 full reads and leave 31 for the piece with the backslash.
    s.add_text(std::string(79, '\\') + "\n" + std::string(16384, 'a') + "\\\n");
    // A ';' stays in a native path, and a path alone serves as its own tag. The last line has a
    // backslash, so it is split the DOS way: '/' is skipped, the path is x and the tag starts at
    // y.
    s.add_text("$/var/spool/fido/echo/linux LINUX 2:5020/1159\n!/var/spool/fido/jam/local LOCAL\n"
               "/var/spool/fido/netmail NETMAIL\n\t !/a;b TAG\n/only/a/path\n/x y\\z Z\n");
}

void toss_log(const std::string& out)
{
    seeds s = target(out, "fuzz_toss_log");
    s.add({"LOCAL\nNET\necho1\n", "LOCAL\nNETMAIL\nINTERNET\nECHO1 ; note\n"});
    // 76 characters and a newline fit one read of 79; 90 do not, and split into 79 and 11. LAST
    // ends without a newline.
    s.add({"ab\n\nlocal\r\nLOCAL\n" + std::string(76, 'X') + "\n" + std::string(90, 'Y') + "\nLAST", "LOCAL\nLOCAL\n"});
    s.add({"", "LOCAL\n"});
    s.add({std::nullopt, "LOCAL\n"});
    s.add({"NET\x1A" "ECHO\n", "NET\nECHO\n"});
    // One name is the start of another, in mixed case and in the other order, and ECHO stands
    // twice in the first part against three times in the second.
    s.add({"RU.LINUX\nru.linux.chainik\nECHO\nECHO\nNET\n",
           "RU.LINUX.CHAINIK 2:5020/1\nru.linux\nNETMAIL\nECHO\nECHO\nECHO\nNET\n"});
}

void ftsc_header(const std::string& out)
{
    seeds s = target(out, "fuzz_ftsc_header");
    board::ftsc_message m;
    m.to = "John Smith";
    m.from = "Sysop";
    m.subject = "Welcome";
    s.add({board::ftsc_message_bytes(m), "john", "smith", "12.MSG", "LOCAL\n"});
    m.to = "Smith, John";
    // The message is reused from seed to seed, so this attribute stays set in all the later ones.
    m.attribute = 9;
    s.add({board::ftsc_message_bytes(m), "John", "Smith", "40000.MSG", "NETMAIL TAG\n"});
    m.to = std::string(36, 'J');
    m.from = std::string(36, 'F');
    m.subject = std::string(72, 'S');
    std::string full = board::ftsc_message_bytes(m);
    // The two names of 36 bytes and the subject of 72 fill the first 144 bytes. With each NUL
    // there replaced, no field has a terminator and a reader must stop at the field's width.
    for (std::size_t i = 0; i < 144; i++)
        if (full[i] == '\0')
            full[i] = 'Z';
    s.add({full, "jjj", "j", " -70000.msg", std::string(85, 'T')});
    // Fields in the charsets that kludges name, for a UTF-8 console.
    m.to = "John Smith";
    for (const char* chrs : {"CHRS: KOI8-R 2", "CHRS: UTF-8 4", "CODEPAGE: 866", "CHRS: LATIN-1 2"}) {
        // 0xF0 would lead a UTF-8 character of four bytes but 0xC5 cannot continue it, while C3 A9
        // is a valid pair. The subject adds an escape sequence and a newline, which a console must
        // not be handed unexamined.
        m.from = "\xF0\xC5\xD4\xD2 \xC3\xA9\x9B";
        m.subject = "\x8F\xE0\xA8\x1B[2J\x0A\xFF";
        m.text = "\x01MSGID: 2:5020/1 1a2b\r\x01" + std::string(chrs) + "\rHello\r";
        s.add({board::ftsc_message_bytes(m), "john", "smith", "7.msg", "LOCAL\n"});
    }
}

void ftsc_scan(const std::string& out)
{
    seeds s = target(out, "fuzz_ftsc_scan");
    board::ftsc_message mine, other;
    mine.to = "John Smith";
    mine.from = "Ann Lee";
    mine.subject = "Re: hello";
    other.to = "Someone Else";
    // After the lastread part come pairs of a file name and its contents. The numbers lie below,
    // at and above 7 and are out of order; the last file stops at 60 bytes, inside the header.
    s.add({board::ftsc_lastread_bytes(7), "5.MSG", board::ftsc_message_bytes(mine), "7.msg", board::ftsc_message_bytes(mine),
           "8.MSG", board::ftsc_message_bytes(mine), "12.MSG", board::ftsc_message_bytes(other), "10.msg",
           board::ftsc_message_bytes(mine).substr(0, 60)});
    s.add({std::nullopt, "1.MSG", board::ftsc_message_bytes(mine), "README.MSG", board::ftsc_message_bytes(mine),
           "40000.MSG", board::ftsc_message_bytes(mine), "3.msg", std::nullopt, ".9.msg", board::ftsc_message_bytes(mine)});
    s.add({std::string("\xFF\xFF\xFF\xFF", 4), "0.msg", board::ftsc_message_bytes(mine), "LASTREAD", "\0\0\5\0",
           "2.Msg", ""});
    // Kludges that name charsets, one cut by the read of 512 bytes.
    board::ftsc_message koi8 = mine, cut = mine;
    koi8.from = "\xF0\xC5\xD4\xD2";
    koi8.text = "\x01MSGID: 2:5020/1 1a2b\r\x01" "CHRS: KOI8-R 2\rHello\r";
    // 500 letters, a CR and the \x01 put the kludge's name at offset 502 of the text, so a read of
    // 512 bytes from its start ends after "CHRS: CP86".
    cut.text = std::string(500, 'x') + "\r\x01" "CHRS: CP866 2\rHello\r";
    s.add({std::nullopt, "1.msg", board::ftsc_message_bytes(koi8), "2.msg", board::ftsc_message_bytes(cut)});
}

void squish_scan(const std::string& out)
{
    seeds s = target(out, "fuzz_squish_scan");
    board::squish_files f = board::squish_base_bytes(board::five_messages());
    s.add({board::squish_lastread_bytes(0), f.sqi, f.sqd});
    s.add({board::squish_lastread_bytes(2), f.sqi, f.sqd});
    s.add({std::nullopt, f.sqi, f.sqd});
    // The length is given because the bytes hold NULs; without it the string would end at the
    // first one and be empty.
    s.add({board::squish_lastread_bytes(0), f.sqi, f.sqd, std::string("\x00\x00\x10\x00", 4)});
    // 80 KiB of zeros before the third frame.
    std::string gap(8, '\0');
    // The gap is two numbers of four bytes, its length and the offset where it goes: 80 << 10 is
    // 81920. The string must have its eight bytes before they are patched.
    patch_u32(gap, 0, 80u << 10);
    patch_u32(gap, 4, f.frames[2]);
    s.add({board::squish_lastread_bytes(0), f.sqi, f.sqd, std::nullopt, gap});
    board::squish_base b = board::five_messages();
    b.high_water = 3;
    b.next_uid = 0;
    board::squish_files g = board::squish_base_bytes(b);
    s.add({std::nullopt, g.sqi, g.sqd});
    // A header of 300 bytes, and entries that point into it.
    std::string sqd = f.sqd.substr(0, 256) + std::string(44, '\0') + f.sqd.substr(256);
    // The 256 bytes of the header and the 44 put in after them make 300, and each frame now starts
    // 44 bytes later.
    patch_u16(sqd, 0, 300);
    std::string sqi = f.sqi;
    // An index entry takes 12 bytes and starts with its frame's offset, so the five offsets are
    // moved along with the frames. The first is then set to 256, inside the longer header.
    for (std::size_t i = 0; i < 5; i++)
        patch_u32(sqi, 12 * i, f.frames[i] + 44);
    patch_u32(sqi, 0, 256);
    s.add({board::squish_lastread_bytes(0), sqi, sqd});
    std::string big = f.sqd;
    patch_u16(big, 130, 40);
    // 30 bytes of index are two entries of 12 and half of a third.
    s.add({board::squish_lastread_bytes(0), f.sqi.substr(0, 30), big});
    // Control information that names charsets, the last frame's read past
    // its headers.
    board::squish_base named = board::five_messages();
    // One string for each of the five messages, in their order. The third has none and the fourth
    // holds two kludges in a row.
    named.controls = {"\x01MSGID: 2:5020/1 1a2b", "\x01" "CHRS: KOI8-R 2", "", "\x01" "CODEPAGE: 866\x01" "CHRS: UTF-8 4",
                      "\x01" "CHRS: CP1251 2"};
    board::squish_files c = board::squish_base_bytes(named);
    s.add({std::nullopt, c.sqi, c.sqd});
}

void squish_save(const std::string& out)
{
    seeds s = target(out, "fuzz_squish_save");
    board::squish_files f = board::squish_base_bytes(board::five_messages());
    // Here the data file comes before the index, the reverse of the order in squish_scan().
    s.add({f.sqd, f.sqi});
    s.add({std::nullopt, std::nullopt});
    // 200 bytes end inside the header of 256.
    s.add({f.sqd.substr(0, 200), f.sqi});
    board::squish_base empty;
    empty.next_uid = 7;
    s.add({board::squish_base_bytes(empty).sqd, std::nullopt});
    board::squish_base trimmed = board::five_messages();
    // The base already holds as many messages as its limit allows, so one more would exceed it.
    // The limit stays in force for the seed with skip_msg below.
    trimmed.max_msgs = 5;
    board::squish_files t = board::squish_base_bytes(trimmed);
    s.add({t.sqd, t.sqi});
    trimmed.skip_msg = 2;
    t = board::squish_base_bytes(trimmed);
    s.add({t.sqd, t.sqi, std::string("You have received the following messages:\r\r\rAREA->ECHO\n\r")});
    board::squish_base one;
    one.messages.push_back({"Sysop", "John Smith", "Hi", "text\r", 0});
    one.max_msgs = 1;
    board::squish_files o = board::squish_base_bytes(one);
    s.add({o.sqd, o.sqi});
    s.add({o.sqd, ""}); // an append whose index was never written
    // An append that stopped after its header: the index lacks the entry.
    board::squish_files six = board::squish_base_bytes([] {
        board::squish_base b = board::five_messages();
        b.messages.push_back({"DRUVO 2.02", "john smith", "Mail Received", "x\r", 0});
        return b;
    }());
    s.add({six.sqd, f.sqi});
}

void jam_scan(const std::string& out)
{
    seeds s = target(out, "fuzz_jam_scan");
    board::jam_base b = board::five_jam_messages();
    const board::jam_files f = board::jam_base_bytes(b);
    s.add({std::nullopt, f.jdx, f.jhr});
    // Set after f was built, so only the lastread file is taken from a new build; the index and
    // the headers are still those of f.
    b.lastread = {board::jam_lastread_for("Ann Lee", 4), board::jam_lastread_for("john smith", 2)};
    s.add({board::jam_base_bytes(b).jlr, f.jdx, f.jhr});
    // Deleted by entry and by header, an unknown subfield first, a long
    // receiver, numbers that wrap.
    board::jam_base odd = board::five_jam_messages();
    // The five messages count up from here: 0xFFFFFFFE, 0xFFFFFFFF, then 0, 1 and 2.
    odd.base_msg_num = 0xFFFFFFFE;
    odd.messages[0].entry_deleted = true;
    odd.messages[1].attribute = 0x80000000;
    odd.messages[3].subfields = {{2000, 0, "x"}, {3, 0, "John Smith" + std::string(40, ' ')}, {2, 0, "From 4"}, {6, 0, "S"}};
    odd.messages[4].to = "SMITH, JOHN";
    const board::jam_files o = board::jam_base_bytes(odd);
    s.add({std::string(16, '\0'), o.jdx, o.jhr});
    // The index read in pieces; the headers far apart.
    s.add({std::nullopt, f.jdx, f.jhr, std::string("\x00\x30\x00\x00", 4)});
    std::string gap(8, '\0');
    patch_u32(gap, 0, 80u << 10);
    patch_u32(gap, 4, f.headers[2]);
    s.add({std::nullopt, f.jdx, f.jhr, std::nullopt, gap});
    s.add({std::nullopt, f.jdx, f.jhr.substr(0, 1000)});
    s.add({std::nullopt, std::nullopt, f.jhr});
}

void jam_save(const std::string& out)
{
    seeds s = target(out, "fuzz_jam_save");
    board::jam_base b = board::five_jam_messages();
    b.messages[2].entry_deleted = true;
    // The count disagrees with the base, which has five messages, one of them deleted.
    b.active_msgs = 9;
    const board::jam_files f = board::jam_base_bytes(b);
    s.add({f.jhr, f.jdt, f.jdx, std::nullopt});
    s.add({std::nullopt, std::nullopt, std::nullopt, std::nullopt});
    // Index, text and lastread files without a header file. The index has 12 bytes, one and a half
    // entries of 8.
    s.add({std::nullopt, "old text", std::string(12, 'x'), std::string(16, 'l')});
    s.add({board::jam_base_bytes({}).jhr, std::nullopt, std::nullopt, std::nullopt});
    s.add({f.jhr.substr(0, 1000), f.jdt, f.jdx, std::nullopt});
    s.add({f.jhr, std::nullopt, f.jdx, std::nullopt});
    // What a stopped append leaves: a piece of an entry; its own header no
    // entry names; a piece of a header.
    s.add({f.jhr, f.jdt, f.jdx + "\x33\xD4\x43", std::nullopt,
           std::string("You have received the following messages:\r\r\rAREA->ECHO\n\r")});
    // Copied after the changes to b, so the first five messages are those of f and the files
    // differ by what the sixth adds.
    board::jam_base six = b;
    six.messages.push_back({"DRUVO 2.02", "john smith", "Mail Received", "x\r", 0x14, {}, false, {}, {}});
    const board::jam_files g = board::jam_base_bytes(six);
    s.add({g.jhr, g.jdt, f.jdx, std::nullopt});
    // The sixth header begins where f's header file ends, and 40 bytes are less than its fixed
    // part of 76. This needs g's header file to begin with the same bytes as f's.
    s.add({f.jhr + g.jhr.substr(f.jhr.size(), 40), f.jdt, f.jdx, std::nullopt});
}

void fidoconfig(const std::string& out)
{
    seeds s = target(out, "fuzz_fidoconfig");
    s.add({"# Husky's areas\nNetmailArea NETMAIL /var/spool/fido/netmail -b Squish\n"
           "EchoAreaDefaults -b Jam -dupeCheck move\nEchoArea LINUX /var/spool/fido/linux 2:5020/1 -d \"Linux\"\n"
           "LocalArea LOCAL C:\\FIDO\\LOCAL -b msg\nBadArea BAD /bad\nImportLog /var/log/fido/import.log\n",
           std::nullopt, std::nullopt});
    s.add({"set DIR=/var/spool/fido\ninclude a\nif [module] == druvo\nEchoArea A [DIR]/a\nelseif x =~ y*\n"
           "EchoArea B /b\nelse\nEchoArea C /c\nendif\nifdef HOME\nifndef NOPE\nEchoArea D /d # c\nendif\nendif\n",
           "CommentChar ;\nEchoArea E /e ; note\ninclude b\ninclude config\n", "EchoArea F \"/f g\" -b jam\n"});
    s.add({"AreaGroup G ru.* ,fido.[a-z]#*\nAreaGroupDefaults G -b Msg\nEchoArea RU.X /ru\n"
           "EchoAreaDefaults passthrough\nEchoArea P /p\nEchoAreaDefaults OFF\nEchoArea Q /q -pass\n"
           "EchoArea R \\\n  /r -b \\\n  Jam\nEchoArea S /s`uname`[OS][configdir][#][[]\n",
           "if \"a == b\" != not\\\"x\nEchoArea T /t\nendif\n", std::nullopt});
    // The inner endif closes "if a", so the else belongs to "if 1 == 2". After it come an area
    // without a tag, one without a path, and an option alone on its line.
    s.add({"if 1 == 2\nif a\nendif\nset X\nelse\nendif\nEchoArea\nEchoArea T\n-b\n", std::nullopt, std::nullopt});
    // The include lines name a twice, then b, then a again, so following them goes round in a
    // circle.
    s.add({"include a\ninclude a\nEchoArea X /x -b bogus\n", "include b\n", "include a\nAreaGroupDefaults NONE\n"});
    // Each set doubles X, from a to aa to aaaa, before the area line uses it as a tag.
    s.add({"set X=a\nset X=[X][X]\nset X=[X][X]\nset Y=\"q\\\"r\" s\nEchoArea [X] /[Y]\r\n\x1A" "EchoArea Z /z\n",
           std::nullopt, std::nullopt});
}

} // namespace

// A wrong argument count returns 2 before anything is written. The calls can go in any order, as
// each fills its own directory and shares only the path.
int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: druvo-fuzz-seeds <directory>\n");
        return 2;
    }
    std::string out = argv[1];
    area_list(out);
    toss_log(out);
    ftsc_header(out);
    ftsc_scan(out);
    squish_scan(out);
    squish_save(out);
    jam_scan(out);
    jam_save(out);
    fidoconfig(out);
    return 0;
}
