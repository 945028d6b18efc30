#include "squish/save_squish.h"

namespace squish {

bool save_squish(report::summary_report&, std::string_view, const report::user_name&,
                 std::string_view, const std::tm&)
{
    return false;
}

} // namespace squish
