// Standard output, fully buffered. A failed write is remembered, not acted
// on: the driver checks console_failed() at points where stopping leaves no
// file half-written.
#pragma once

#include <string_view>

namespace platform {

void console_init();
void print(std::string_view bytes);
void print_line(std::string_view bytes); // the bytes and a newline
bool console_flush();
bool console_failed();

} // namespace platform
