// The FTSC boards of the end-to-end tests: a message by its three names,
// the Scanning line of an area, and a board of two areas with mail for
// John Smith beside an empty net area.
#pragma once

#include <string>

#include "board.h"
#include "e2e.h"
#include "expected.h"

namespace support {

// A message to name, from a sender with a subject, its other fields the
// builder's.
inline board::ftsc_message mail_to(const std::string& name, const std::string& from = "Sysop",
                                   const std::string& subject = "Hi")
{
    board::ftsc_message m;
    m.to = name;
    m.from = from;
    m.subject = subject;
    return m;
}

// The Scanning line of an FTSC area at a path of the board.
inline std::string scanning_ftsc(const std::string& dir)
{
    return scanning_line("FTSC", dir);
}

// AREAS.BBS naming C:\MSG\LOCAL, C:\MSG\ECHO (its tag "ECHO ; more") and
// C:\MSG\NET: LOCAL at lastread 7 with 5 and 7 (old) and 12 (new) for
// John Smith and 8 for another; ECHO with 3, to "john smithers" (a
// match); NET empty.
struct two_area_board : e2e::board_dir {
    two_area_board()
    {
        board::make_dirs(*this / "msg/local");
        board::make_dirs(*this / "msg/echo");
        board::make_dirs(*this / "msg/net");
        board::write_file(*this / "AREAS.BBS", "; the first line is never an area\r\n"
                                               "C:\\MSG\\LOCAL LOCAL\r\n"
                                               "C:\\MSG\\ECHO ECHO ; more\r\n"
                                               "C:\\MSG\\NET NET\r\n");
        board::write_ftsc_lastread(*this / "msg/local", 7);
        board::write_ftsc_message(*this / "msg/local", 5, mail_to("John Smith")); // old
        board::write_ftsc_message(*this / "msg/local", 7, mail_to("John Smith")); // old: equal
        board::write_ftsc_message(*this / "msg/local", 8, mail_to("Ann Lee"));
        board::write_ftsc_message(*this / "msg/local", 12, mail_to("SMITH, JOHN", "Ann Lee", "Re: hello"));
        board::write_ftsc_message(*this / "msg/echo", 3, mail_to("john smithers", "Bob", "Modems"));
    }
};

} // namespace support
