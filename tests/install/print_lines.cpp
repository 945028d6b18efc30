// Prints every line of every module's table, one a line: what the manual
// page test checks against the DIAGNOSTICS of the page.
#include <cstdio>
#include <span>
#include <string_view>

#include "druvo/lines.h"
#include "ftsc/lines.h"
#include "jam/lines.h"
#include "msgbase/lines.h"
#include "platform/console.h"
#include "report/lines.h"
#include "squish/lines.h"

namespace {

void print_all(std::span<const std::string_view> lines)
{
    for (std::string_view line : lines)
        std::printf("%.*s\n", static_cast<int>(line.size()), line.data());
}

} // namespace

int main()
{
    print_all(druvo::lines::every_line);
    print_all(report::lines::every_line);
    print_all(ftsc::lines::every_line);
    print_all(squish::lines::every_line);
    print_all(jam::lines::every_line);
    print_all(msgbase::lines::every_line);
    const std::string_view warning[] = {platform::warning_prefix};
    print_all(warning);
    return 0;
}
