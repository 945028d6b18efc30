// druvo-mkboard: writes a board for DRUVO to scan. Without size options it
// writes the small sample board of the README; with them, a generated board
// of any size, the same for the same seed. With --cost it writes nothing and
// prints the least that a scan of an existing board can cost.
#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <mutex>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <thread>
#include <vector>

#include "board.h"
#include "cost_model.h"
#include "jam_board.h"

namespace {

// Parses the command line into one options value and takes one of three routes from main: print
// the cost of a board, write the fixed sample, or generate a board. For a generated board,
// plan_areas first settles the kind, place and size of each area; write_generated then makes the
// parent directories and builds the listing from those plans, and threads write the areas. Each
// thread has its own writer buffers, and each area its own random generator, so the plans and
// options are shared but only read. AREAS.BBS is written after the threads have been joined.
struct options {
    // With --native, main replaces it by the absolute path before any listing is built from it.
    std::string out;
    // Set by --areas, --messages and --total. A share, a seed or a text size given without one of
    // these still leads to the sample board.
    bool generated = false;
    bool cost = false;
    long areas = 10;
    long messages = 100;       // per area
    // Negative means not given; 0 is a valid total and makes every area empty.
    long total = -1;           // in all, spread over the areas (overrides messages)
    double read_share = 0.5;   // of each area's messages, already read
    double to_user_share = 0.01;
    double squish_share = 0;   // of the areas, Squish bases
    double jam_share = 0;      // of the areas, JAM bases
    double no_lastread_share = 0; // of the areas, without a lastread file
    bool spread = false;       // areas in nested parent directories
    bool upper = false;        // AREAS.BBS in upper case, the disk in lower case
    bool upper_lastread = false; // FTSC lastread files named LASTREAD on disk
    bool native = false;       // AREAS.BBS with the board's absolute paths
    long text_bytes = 64;      // of each message's text
    long jobs = 0;             // writer threads; 0: as many as the machine has, at most 8
    std::string first = "John";
    std::string last = "Smith";
    std::uint64_t seed = 1;
};

// A small deterministic generator (splitmix64), the same on every machine.
struct random_source {
    // write_area sets it from the seed and the area number before the first draw.
    std::uint64_t state;
    std::uint64_t next()
    {
        // Only this addition changes the state; the steps below mix a copy. The state therefore
        // depends on the starting value and the number of draws so far.
        std::uint64_t z = (state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // The top 53 bits, scaled by 2 to the power -53, give a number from 0 up to but not including
    // 1, so a share of 0 never hits and a share of 1 always does. One draw is used up whatever the
    // share is.
    bool chance(double share) { return static_cast<double>(next() >> 11) * 0x1.0p-53 < share; }
};

void usage()
{
    std::fputs("usage: druvo-mkboard DIR [--areas N] [--messages N | --total N] [--read SHARE]\n"
               "                         [--to-user SHARE] [--squish SHARE] [--jam SHARE]\n"
               "                         [--no-lastread SHARE]\n"
               "                         [--spread] [--upper] [--upper-lastread] [--native]\n"
               "                         [--text-bytes N] [--jobs N]\n"
               "                         [--user FIRST LAST] [--seed N]\n"
               "       druvo-mkboard --cost DIR [--user FIRST LAST]\n"
               "Without --areas, --messages or --total: the sample board.\n"
               "--messages is per area, --total in all; --read is the share of each area\n"
               "already read (its lastread), --to-user the share of messages to the user,\n"
               "--squish the share of areas that are Squish bases, --jam the share that\n"
               "are JAM bases, --no-lastread the share of areas without a lastread file.\n"
               "--spread puts the areas in nested parent\n"
               "directories instead of one; --upper writes the names on disk in lower case\n"
               "and AREAS.BBS in upper case; --upper-lastread names the FTSC lastread files\n"
               "LASTREAD. --native lists the areas by their absolute paths, as Husky's\n"
               "fconf2areasbbs does, instead of by DOS paths on drive C:, and writes the\n"
               "board's fidoconfig in DIR/fido (for druvo's /c). --cost prints the\n"
               "least that a scan of the board DIR costs.\n",
               stdout);
}

// The area lines of the sample board: DOS paths on drive C:, or with
// native the board's own absolute paths, as fconf2areasbbs lists a Husky
// board ('$' before a Squish base, '!' before a JAM base).
std::string sample_areas(const std::string& dir, bool native)
{
    // The two paths of an area may differ in case: the DOS form is in upper case, while on_disk
    // must match the names that write_sample_bases gives its files.
    struct area {
        const char* marker;
        const char* dos;
        const char* on_disk;
        const char* tag;
    };
    static constexpr area areas[] = {
        {"", "C:\\MSG\\NETMAIL", "MSG/NETMAIL", "NETMAIL"},
        {"", "C:\\MSG\\LOCAL", "MSG/LOCAL", "LOCAL"},
        {"", "C:\\MSG\\ECHO", "MSG/ECHO", "ECHO"},
        {"$", "C:\\MSG\\SQUISH\\FIDONEWS", "MSG/SQUISH/fidonews", "FIDONEWS"},
        {"!", "C:\\MSG\\JAM\\LINUX", "MSG/JAM/linux", "LINUX"},
    };
    std::string text = native ? "; AREAS.BBS of the sample board, with native paths\r\n"
                              : "; AREAS.BBS of the sample board\r\n";
    // The marker stands directly before the path, and the tag follows after a space.
    for (const area& a : areas)
        text += std::string(a.marker) + (native ? dir + "/" + a.on_disk : a.dos) + " " + a.tag + "\r\n";
    return text;
}

void write_sample_ftsc(const std::string& dir)
{
    const std::string local = dir + "/MSG/LOCAL";
    // Last read is 2, so messages 3 to 5 are new. Of these, 3 and 5 are to the user, once in
    // capitals and once with the last name first; message 1 is to the user too but already read.
    board::write_ftsc_lastread(local, 2);
    board::write_ftsc_message(local, 1, {"Sysop", "John Smith", "Welcome", "01 Dec 26  10:00:00", 0, "Hi\r"});
    board::write_ftsc_message(local, 2, {"Sysop", "All", "Rules", "02 Dec 26  10:00:00", 0, "Be nice\r"});
    board::write_ftsc_message(local, 3, {"Ann Lee", "JOHN SMITH", "Re: hello", "20 Dec 26  09:12:44", 0, "Hello John\r"});
    board::write_ftsc_message(local, 4, {"Bob Hall", "Ann Lee", "Lunch", "21 Dec 26  12:00:00", 0, "Noon?\r"});
    board::write_ftsc_message(local, 5, {"Carol King", "Smith, John", "Your modem", "21 Dec 26  18:30:05", 0, "It works\r"});
    const std::string echo = dir + "/MSG/ECHO";
    // Nothing is read here, so both messages are new.
    board::write_ftsc_lastread(echo, 0);
    board::write_ftsc_message(echo, 1, {"Dave Young", "All", "Meeting", "19 Dec 26  08:00:00", 0, "Friday\r"});
    board::write_ftsc_message(echo, 2, {"Eve Stone", "John Smith", "Meeting", "20 Dec 26  08:30:00", 0, "See you\r"});
}

// A Squish and a JAM base, their files in lower case as a Linux board has
// them.
void write_sample_bases(const std::string& dir)
{
    board::squish_base news;
    news.messages = {{"Frank Moss", "All", "Weekly news", "News\r", 0},
                     {"Gina Wolf", "John Smith", "Your article", "Thanks\r", 0},
                     {"Hal Berg", "john smith", "Re: Your article", "Agreed\r", 0}};
    board::write_squish_base(dir + "/MSG/SQUISH/fidonews", news);
    // Leaves the second and third messages unread, both to the user but in different case.
    board::write_file(dir + "/MSG/SQUISH/fidonews.sql", board::squish_lastread_bytes(1));
    board::jam_base linux;
    const char* const messages[][4] = {{"Ivan Cole", "John Smith", "Kernel 6.12", "Out now\r"},
                                       {"Judy Park", "All", "Mirrors", "Two more\r"},
                                       {"Kurt Lowe", "John Smith", "Your patch", "Merged\r"},
                                       {"Lena Fox", "Ann Lee", "Your patch", "Not mine\r"},
                                       {"Mike Dunn", "SMITH, JOHN", "Re: Your patch", "Thanks\r"}};
    // The columns are sender, receiver, subject and text.
    for (const auto& m : messages) {
        board::jam_message& j = linux.messages.emplace_back();
        j.from = m[0];
        j.to = m[1];
        j.subject = m[2];
        j.text = m[3];
    }
    // The messages are numbered from 1 by default, so 2 to 5 are unread; 3 and 5 are to the user,
    // the latter with the last name first.
    linux.lastread = {board::jam_lastread_for("John Smith", 1)};
    board::write_jam_base(dir + "/MSG/JAM/linux", linux);
}

// The board's areas as Husky's tossers keep them, in a fidoconfig: the
// netmail area (which AREAS.BBS written from it leaves out), the echo areas
// in an included file, a variable for the board's directory, and the
// ImportLog that names the areas that got mail.
void write_sample_fidoconfig(const std::string& dir)
{
    board::make_dirs(dir + "/fido");
    board::write_file(dir + "/fido/config", "# The fidoconfig of the sample board\n"
                                            "set BOARD=" + dir + "\n"
                                            "NetmailArea NETMAIL [BOARD]/MSG/NETMAIL -b Msg\n"
                                            "include [BOARD]/fido/echoes\n"
                                            "ImportLog [BOARD]/fido/import.log\n");
    board::write_file(dir + "/fido/echoes", "EchoAreaDefaults -b Msg\n"
                                            "EchoArea LOCAL [BOARD]/MSG/LOCAL\n"
                                            "EchoArea ECHO [BOARD]/MSG/ECHO\n"
                                            "EchoArea FIDONEWS [BOARD]/MSG/SQUISH/fidonews -b Squish\n"
                                            "EchoArea LINUX [BOARD]/MSG/JAM/linux -b Jam\n"
                                            "EchoArea RU.LINUX passthrough\n");
    board::write_file(dir + "/fido/import.log", "FIDONEWS\nLINUX\n");
}

void write_sample(const std::string& dir, bool native)
{
    for (const char* area : {"/MSG/LOCAL", "/MSG/ECHO", "/MSG/NETMAIL", "/MSG/SQUISH", "/MSG/JAM"})
        board::make_dirs(dir + area);
    board::write_file(dir + "/AREAS.BBS", sample_areas(dir, native));
    write_sample_ftsc(dir);
    write_sample_bases(dir);
    if (native)
        write_sample_fidoconfig(dir);
}

// --- Generated boards ---------------------------------------------------

// Where one area lies: its parent directory below the board, its name, and
// whether it is a Squish base. Names on disk and in AREAS.BBS differ only
// in case.
struct area_plan {
    std::string parent_on_disk; // "MSG" or "MSG/G00/S00" (lower case with --upper)
    std::string parent_listed;  // "MSG" or "MSG\G00\S00", upper case
    std::string name;           // "AREA00001"
    long messages = 0;
    bool squish = false;
    bool jam = false;
};

std::string lowered(std::string s)
{
    // Changes ASCII letters alone, so the result does not depend on the locale.
    for (char& c : s)
        c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    return s;
}

// Exactly floor(count * share) of the areas, evenly spaced.
bool picked(long a, double share)
{
    // Area a is picked when the running total count * share passes a whole number at it. With a
    // share of 0.25 that happens at areas 3, 7, 11 and so on: for a of 3 the totals are 0.75
    // before and 1.0 after.
    return static_cast<long>(static_cast<double>(a + 1) * share) > static_cast<long>(static_cast<double>(a) * share);
}

std::vector<area_plan> plan_areas(const options& o)
{
    std::vector<area_plan> plans(static_cast<std::size_t>(o.areas));
    char buf[64];
    // Counts the areas that are not Squish bases. The && in the JAM choice below skips the
    // increment for Squish bases, so picked sees 0, 1, 2 and so on without gaps.
    long other_areas = 0;
    // Turns the JAM share of all areas into a share of those left over. With 10 areas, a Squish
    // share of 0.2 and a JAM share of 0.4, this is 0.5, and half of the 8 others gives 4 JAM
    // bases. A Squish share of 1 leaves none over and would divide by zero.
    const double jam_of_others = o.squish_share < 1 ? o.jam_share / (1 - o.squish_share) : 0;
    for (long a = 0; a < o.areas; a++) {
        area_plan& p = plans[static_cast<std::size_t>(a)];
        std::snprintf(buf, sizeof buf, "AREA%05ld", a);
        p.name = buf;
        if (o.spread) {
            // 25 areas to a directory, 20 directories to a group.
            std::snprintf(buf, sizeof buf, "G%02ld", a / 500);
            std::string group = buf;
            // Area 1234 goes to G02/S09: 1234 / 500 is 2, 1234 / 25 is 49, and 49 % 20 is 9.
            std::snprintf(buf, sizeof buf, "S%02ld", a / 25 % 20);
            p.parent_on_disk = "MSG/" + group + "/" + buf;
            p.parent_listed = "MSG\\" + group + "\\" + buf;
        } else {
            p.parent_on_disk = "MSG";
            p.parent_listed = "MSG";
        }
        // The listed parent keeps its upper case, which makes the difference in case that --upper
        // asks for.
        if (o.upper)
            p.parent_on_disk = lowered(p.parent_on_disk);
        // The remainder goes to the first areas, one message each: a total of 10 over 4 areas
        // gives 3, 3, 2 and 2.
        if (o.total >= 0)
            p.messages = o.total / o.areas + (a < o.total % o.areas ? 1 : 0);
        else
            p.messages = o.messages;
        // The Squish choice comes first, since the JAM choice is made among what it leaves.
        p.squish = picked(a, o.squish_share);
        // The JAM bases are spread evenly over the areas that are not
        // Squish bases.
        p.jam = !p.squish && picked(other_areas++, jam_of_others);
    }
    return plans;
}

// The buffers of one writer thread, kept from message to message.
struct writer {
    std::string file;
    std::string text;
    // Kept from one Squish area to the next, so each area has to begin it again with
    // squish_stream_start.
    board::squish_stream base;
    // draw_message fills these fields with snprintf, which cuts what does not fit: a user name
    // longer than 39 characters is shortened in to.
    char from[40];
    char to[40];
    char subject[40];
    char date[24];
    char name[32];
};

constexpr const char* month_names[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// The fields of message m of an area, drawn from the area's own generator so
// that the board does not depend on how the areas are shared among threads.
void draw_message(writer& w, random_source& rnd, const options& o, const std::string& user, long a, long m)
{
    // The number and order of draws are part of what a seed means. An added or moved draw changes
    // the rest of the area for every seed, and the messages of an area must be drawn in order from
    // 1.
    std::snprintf(w.from, sizeof w.from, "Sender %" PRIu64, rnd.next() % 1000);
    if (rnd.chance(o.to_user_share))
        std::snprintf(w.to, sizeof w.to, "%s", user.c_str());
    else
        std::snprintf(w.to, sizeof w.to, "Someone %" PRIu64, rnd.next() % 1000);
    std::snprintf(w.subject, sizeof w.subject, "Subject %ld of %ld", m, a);
    // Computed from m without a draw; message 1 gets "02 Feb 94  01:01:07". The day stays within 1
    // to 28, so it exists in every month.
    std::snprintf(w.date, sizeof w.date, "%02ld %s %02ld  %02ld:%02ld:%02ld", m % 28 + 1, month_names[m % 12],
                  93 + m % 7, m % 24, m % 60, (m * 7) % 60);
    char head[48];
    int n = std::snprintf(head, sizeof head, "Message %ld of area %ld.\r", m, a);
    w.text.assign(head, static_cast<std::size_t>(n));
    // Leaves one byte for the closing carriage return. With 64 bytes and the 21-byte head of
    // message 1 in area 0, room is 42, so one cut piece of filler brings the text to 63. The head
    // is never cut, so a smaller text_bytes still yields the head and the return.
    while (static_cast<long>(w.text.size()) + 1 < o.text_bytes) {
        std::size_t room = static_cast<std::size_t>(o.text_bytes) - 1 - w.text.size();
        static constexpr std::string_view filler = "The quick brown fox jumps over the lazy dog. ";
        w.text.append(filler.substr(0, std::min(room, filler.size())));
    }
    w.text += '\r';
}

// What every kind of area is written from: its generator, how many of its
// messages are read, and where its files go.
struct area_files {
    random_source rnd{0};
    // Serves as a count and as the last-read number, as the messages are numbered from 1.
    long read = 0;
    bool no_lastread = false;
    std::string on_disk; // its name on disk
    std::string parent;  // the directory that holds it
};

void write_squish_area(writer& w, const options& o, const std::string& user, const area_plan& p, long a,
                       area_files& f)
{
    board::squish_stream_start(w.base);
    for (long m = 1; m <= p.messages; m++) {
        draw_message(w, f.rnd, o, user, a, m);
        // The date that draw_message also fills in is not used for Squish messages.
        board::squish_stream_add(w.base, {w.from, w.to, w.subject, w.text, 0});
    }
    // Carries only the settings of the base; the messages are already in the stream.
    board::squish_base fields;
    fields.base_name = p.name;
    board::squish_stream_finish(w.base, fields);
    // The files below are named relative to this directory, which write_generated has made before
    // the threads start.
    int dir = board::open_directory(f.parent);
    board::write_file_at(dir, (f.on_disk + ".sqd").c_str(), w.base.sqd);
    board::write_file_at(dir, (f.on_disk + ".sqi").c_str(), w.base.sqi);
    if (!f.no_lastread)
        board::write_file_at(dir, (f.on_disk + ".sql").c_str(),
                             board::squish_lastread_bytes(static_cast<std::uint32_t>(f.read)));
    board::close_directory(dir);
}

// A JAM base; its lastread file holds a record of another user before the
// user's own.
void write_jam_area(writer& w, const options& o, const std::string& user, const area_plan& p, long a,
                    area_files& f)
{
    // The whole base is gathered in memory before its files are written, whereas an FTSC area is
    // written message by message.
    board::jam_base base;
    for (long m = 1; m <= p.messages; m++) {
        draw_message(w, f.rnd, o, user, a, m);
        board::jam_message& j = base.messages.emplace_back();
        j.from = w.from;
        j.to = w.to;
        j.subject = w.subject;
        j.text = w.text;
    }
    // The other user's record says that everything is read, so a reader that takes the first
    // record instead of matching the user's CRC finds no new messages.
    if (!f.no_lastread)
        base.lastread = {board::jam_lastread_for("Sysop", static_cast<std::uint32_t>(p.messages)),
                         board::jam_lastread_for(user, static_cast<std::uint32_t>(f.read))};
    const board::jam_files files = board::jam_base_bytes(base);
    int dir = board::open_directory(f.parent);
    board::write_file_at(dir, (f.on_disk + ".jhr").c_str(), files.jhr);
    board::write_file_at(dir, (f.on_disk + ".jdt").c_str(), files.jdt);
    board::write_file_at(dir, (f.on_disk + ".jdx").c_str(), files.jdx);
    if (!f.no_lastread)
        board::write_file_at(dir, (f.on_disk + ".jlr").c_str(), files.jlr);
    board::close_directory(dir);
}

void write_ftsc_area(writer& w, const options& o, const std::string& user, const area_plan& p, long a,
                     area_files& f)
{
    // An FTSC area is a directory of its own, unlike a Squish or JAM base, which is a set of files
    // in the parent.
    const std::string path = f.parent + "/" + f.on_disk;
    // A directory that already exists is accepted, so a board can be written again over an earlier
    // one.
    if (::mkdir(path.c_str(), 0777) != 0 && errno != EEXIST)
        throw std::runtime_error("mkdir " + path);
    int dir = board::open_directory(path);
    // The cast to 16 bits holds because write_generated refuses FTSC areas of more than 32767
    // messages, as long as the read share is at most 1.
    if (!f.no_lastread)
        board::write_file_at(dir, o.upper_lastread ? "LASTREAD" : "lastread",
                             board::ftsc_lastread_bytes(static_cast<std::int16_t>(f.read)));
    for (long m = 1; m <= p.messages; m++) {
        draw_message(w, f.rnd, o, user, a, m);
        board::ftsc_message_bytes_into(w.file, {w.from, w.to, w.subject, w.date, 0, w.text});
        // The file name is the message number without leading zeros.
        std::snprintf(w.name, sizeof w.name, "%ld.msg", m);
        board::write_file_at(dir, w.name, w.file);
    }
    board::close_directory(dir);
}

void write_area(writer& w, const options& o, const std::string& user, const area_plan& p, long a)
{
    area_files f;
    // Depends on the seed and the area number but not on the thread, so the number of jobs does
    // not change the board. The arithmetic wraps modulo 2 to the power 64.
    f.rnd.state = o.seed * 0x100000001B3ull + static_cast<std::uint64_t>(a);
    // Rounds down: 5 messages with a share of 0.5 give 2 read.
    f.read = static_cast<long>(static_cast<double>(p.messages) * o.read_share);
    // The area's first draw, taken even when the share is 0, so that changing --no-lastread leaves
    // the messages as they were.
    f.no_lastread = f.rnd.chance(o.no_lastread_share);
    f.on_disk = o.upper ? lowered(p.name) : p.name;
    f.parent = o.out + "/" + p.parent_on_disk;
    if (p.squish)
        write_squish_area(w, o, user, p, a, f);
    else if (p.jam)
        write_jam_area(w, o, user, p, a, f);
    else
        write_ftsc_area(w, o, user, p, a, f);
}

// An area's path in AREAS.BBS, from its path below the board: on drive C:,
// or native, below the board's absolute path.
std::string listed_path(const options& o, std::string below)
{
    // The path comes in with backslashes, so the DOS form needs only the drive in front.
    if (!o.native)
        return "C:\\" + below;
    // "MSG\G00\S00\AREA00001" becomes "/MSG/G00/S00/AREA00001" below the board. The case is kept
    // as listed, so with --upper it differs from the names on disk.
    std::replace(below.begin(), below.end(), '\\', '/');
    return o.out + "/" + below;
}

void write_generated(const options& o)
{
    const std::vector<area_plan> plans = plan_areas(o);
    // Checked for all areas before any is written. Only FTSC areas have this limit, as their
    // last-read number is stored in a signed 16-bit integer.
    for (const area_plan& p : plans)
        if (!p.squish && !p.jam && p.messages > 32767)
            throw std::runtime_error("an FTSC area holds at most 32767 numbered messages");
    std::string areas = "; AREAS.BBS generated by druvo-mkboard\r\n";
    // The last parent made. Areas with the same parent follow one another in the plans, so
    // comparing with this one is enough to make each directory once.
    std::string made;
    for (const area_plan& p : plans) {
        if (p.parent_on_disk != made) {
            board::make_dirs(o.out + "/" + p.parent_on_disk);
            made = p.parent_on_disk;
        }
        // Gives lines such as "$C:\MSG\AREA00004 AREA00004" for a Squish base.
        areas += std::string(p.squish ? "$" : p.jam ? "!" : "") + listed_path(o, p.parent_listed + "\\" + p.name) + " " + p.name + "\r\n";
    }
    // An empty netmail area comes on top of the planned ones, so --areas 10 gives 11 area lines.
    board::make_dirs(o.out + (o.upper ? "/msg/netmail" : "/MSG/NETMAIL"));
    areas += listed_path(o, "MSG\\NETMAIL") + " NETMAIL\r\n";

    // hardware_concurrency may return 0 when the number is unknown, hence the lower bound of 1.
    long jobs = o.jobs > 0 ? o.jobs : std::min<long>(8, std::max<unsigned>(1, std::thread::hardware_concurrency()));
    // More threads than areas would have nothing to do.
    jobs = std::max<long>(1, std::min(jobs, o.areas));
    const std::string user = o.first + " " + o.last;
    std::mutex failed_lock;
    std::string failed;
    std::vector<std::thread> threads;
    // t is captured by value because the loop goes on changing it. The rest is captured by
    // reference and outlives the threads, which are joined below.
    for (long t = 0; t < jobs; t++)
        threads.emplace_back([&, t] {
            writer w;
            try {
                // Each thread takes every jobs-th area: with 10 areas and 4 jobs, thread 1 writes
                // areas 1, 5 and 9. No two threads write the same area.
                for (long a = t; a < o.areas; a += jobs)
                    write_area(w, o, user, plans[static_cast<std::size_t>(a)], a);
            } catch (const std::exception& e) {
                // An exception that left the thread's function would end the program, so its text
                // is kept for the main thread. Only the first failure is kept; this thread stops,
                // while the others go on with their areas.
                std::lock_guard<std::mutex> hold(failed_lock);
                if (failed.empty())
                    failed = e.what();
            }
        });
    for (std::thread& th : threads)
        th.join();
    // Read without the lock, as the joins above have ended all the writers.
    if (!failed.empty())
        throw std::runtime_error(failed);
    // Comes last, so a run that failed in an area does not write a listing.
    board::write_file(o.out + "/AREAS.BBS", areas);
}

void print_cost(const std::string& dir, const std::string& user)
{
    // Only reads the board; the result is printed as one name and number per line.
    board::scan_cost k = board::minimum_scan_cost(dir, user);
    std::printf("areas %ld\nftsc_areas %ld\nsquish_areas %ld\njam_areas %ld\nmissing_areas %ld\n"
                "messages %ld\nnew_messages %ld\ndistinct_dirs %ld\n"
                "openat %ld\nread %ld\nclose %ld\nlseek %ld\npread64 %ld\ngetdents64 %ld\ndir_opens %ld\n"
                "calls %ld\nbytes_read %" PRIu64 "\n",
                k.areas, k.ftsc_areas, k.squish_areas, k.jam_areas, k.missing_areas, k.messages, k.new_messages,
                k.distinct_dirs, k.openat, k.read, k.close, k.lseek, k.pread, k.getdents64, k.dir_opens, k.calls(),
                k.bytes_read);
}

// The options without a value.
bool parse_flag(std::string_view a, options& o)
{
    // Stays null for an unknown argument; o is then unchanged and parse goes on to its other
    // cases.
    bool* flag = a == "--spread"           ? &o.spread
                 : a == "--upper"          ? &o.upper
                 : a == "--upper-lastread" ? &o.upper_lastread
                 : a == "--native"         ? &o.native
                 : a == "--cost"           ? &o.cost
                                           : nullptr;
    if (flag != nullptr)
        *flag = true;
    return flag != nullptr;
}

bool parse(int argc, char** argv, options& o)
{
    for (int i = 1; i < argc; i++) {
        std::string_view a = argv[i];
        // Takes the next argument and moves i past it. At the end of the line it returns null, so
        // the option's condition fails and the argument falls through to the final else, which
        // refuses it.
        auto value = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
        const char* v = nullptr;
        if (a == "--areas" && (v = value())) {
            // atol gives 0 for a word that is not a number, which the range check at the end
            // refuses for --areas.
            o.areas = std::atol(v);
            o.generated = true;
        } else if (a == "--messages" && (v = value())) {
            o.messages = std::atol(v);
            o.generated = true;
        } else if (a == "--total" && (v = value())) {
            o.total = std::atol(v);
            o.generated = true;
        } else if (a == "--read" && (v = value())) {
            o.read_share = std::atof(v);
        } else if (a == "--to-user" && (v = value())) {
            o.to_user_share = std::atof(v);
        } else if (a == "--squish" && (v = value())) {
            o.squish_share = std::atof(v);
        } else if (a == "--jam" && (v = value())) {
            o.jam_share = std::atof(v);
        } else if (a == "--no-lastread" && (v = value())) {
            o.no_lastread_share = std::atof(v);
        } else if (a == "--text-bytes" && (v = value())) {
            o.text_bytes = std::atol(v);
        } else if (a == "--jobs" && (v = value())) {
            o.jobs = std::atol(v);
        } else if (parse_flag(a, o)) {
            continue;
        } else if (a == "--seed" && (v = value())) {
            o.seed = std::strtoull(v, nullptr, 10);
        } else if (a == "--user" && i + 2 < argc) {
            o.first = argv[++i];
            o.last = argv[++i];
        } else if (!a.empty() && a[0] != '-' && o.out.empty()) {
            // Only the first plain argument is taken as the directory; a second one is refused.
            o.out = std::string(a);
        } else {
            return false;
        }
    }
    // An area is of one kind only, so Squish 0.7 with JAM 0.4 is refused. This also keeps the
    // share computed in plan_areas from exceeding 1.
    if (o.areas < 1 || o.messages < 0 || o.text_bytes < 0 || o.jam_share < 0 ||
        (o.jam_share > 0 && o.squish_share + o.jam_share > 1))
        return false;
    return !o.out.empty();
}

std::string absolute(const std::string& dir)
{
    // realpath fails for a path that does not exist, so the directory must be made first. Given a
    // null buffer it allocates the result, which is freed here after the copy.
    char* real = ::realpath(dir.c_str(), nullptr);
    if (real == nullptr)
        throw std::runtime_error("realpath " + dir);
    std::string out = real;
    std::free(real);
    return out;
}

} // namespace

int main(int argc, char** argv)
{
    options o;
    if (!parse(argc, argv, o)) {
        usage();
        return 2;
    }
    try {
        // Returns before make_dirs, so asking for the cost creates nothing.
        if (o.cost) {
            print_cost(o.out, o.first + " " + o.last);
            return 0;
        }
        // Must come before absolute, which needs an existing directory.
        board::make_dirs(o.out);
        if (o.native)
            o.out = absolute(o.out);
        if (o.generated)
            write_generated(o);
        else
            write_sample(o.out, o.native);
    } catch (const std::exception& e) {
        // Failures exit with 1, and a command line that cannot be parsed with 2.
        std::fprintf(stdout, "druvo-mkboard: %s\n", e.what());
        return 1;
    }
    return 0;
}
