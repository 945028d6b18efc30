// Message numbers from file names, and the names the writer makes.
#include "ftsc/file_names.h"

#include <cstdio>

namespace ftsc {

std::int16_t msg_number_of(std::string_view name)
{
    std::size_t i = 0;
    while (i < name.size() && (name[i] == ' ' || (name[i] >= '\t' && name[i] <= '\r')))
        i++;
    bool negative = false;
    // Steps past one sign at most, so "+-5" has no digits where they are expected and gives 0.
    if (i < name.size() && (name[i] == '+' || name[i] == '-'))
        negative = name[i++] == '-';
    std::uint16_t value = 0; // only the low 16 bits of the run matter
    // The cast wraps at each digit, so a run of any length is defined: 70000 ends as 4464.
    for (; i < name.size() && name[i] >= '0' && name[i] <= '9'; i++)
        value = static_cast<std::uint16_t>(value * 10u + static_cast<unsigned>(name[i] - '0'));
    // Negates modulo 65536: for "-1", 1 becomes 65535, which the return reads as -1.
    if (negative)
        value = static_cast<std::uint16_t>(0u - value);
    return static_cast<std::int16_t>(value);
}

std::string msg_file_name(std::int16_t number)
{
    return std::to_string(number) + ".msg";
}

std::string work_file_name(std::uint64_t run_stamp)
{
    // Sixteen digits and the NUL; the zero padding gives every stamp the same length.
    char digits[17];
    std::snprintf(digits, sizeof digits, "%016llx", static_cast<unsigned long long>(run_stamp));
    return std::string(work_prefix) + digits + std::string(work_suffix);
}

bool is_work_file_name(std::string_view name)
{
    // The strict comparison demands at least one character between prefix and suffix.
    return name.size() > work_prefix.size() + work_suffix.size() && name.starts_with(work_prefix) &&
           name.ends_with(work_suffix);
}

} // namespace ftsc
