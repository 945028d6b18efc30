// The exit codes that scripts test.
#pragma once

namespace druvo {

constexpr int exit_normal = 10;
constexpr int exit_information = 0; // --help, -h, --version
constexpr int exit_usage = 3;  // a name missing, or no AREAS.BBS
constexpr int exit_fatal = 1;

} // namespace druvo
