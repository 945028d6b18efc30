// What a text-mode reader must make of a file, worked out in memory: every
// CR dropped, the first Ctrl-Z ends the file, reads of at most 79
// characters that stop after a newline. The area list and the toss log
// targets compare the readers with it.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace fuzz {

struct model_line {
    std::string text;
    bool at_end = false; // the read ran into the end of the file: never used
};

// Every read up to and including the one that meets the end of the file.
inline std::vector<model_line> text_lines(std::string_view file, std::size_t max = 79)
{
    std::string data;
    for (char c : file) {
        if (c == '\x1A')
            break;
        if (c != '\r')
            data += c;
    }
    std::vector<model_line> lines;
    std::size_t at = 0;
    for (;;) {
        model_line l;
        while (l.text.size() < max && at < data.size()) {
            l.text += data[at++];
            if (l.text.back() == '\n')
                break;
        }
        bool newline = !l.text.empty() && l.text.back() == '\n';
        l.at_end = !newline && l.text.size() < max;
        lines.push_back(l);
        if (l.at_end)
            return lines;
    }
}

} // namespace fuzz
