#include "squish/scan_squish.h"

namespace squish {

report::scan_result scan_squish(report::summary_report&, std::string_view, std::string_view,
                                const report::user_name&, bool)
{
    return report::scan_result::none;
}

} // namespace squish
