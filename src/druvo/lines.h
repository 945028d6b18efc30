// The lines that the driver prints about a run that cannot go on, each named
// once; every_line lists them for the manual page test.
#pragma once

#include <string_view>

namespace druvo::lines {

constexpr std::string_view usage =
    "DRUVO <first_name> <last_name> [/n[$|!]:path to net area] [/f:echotoss.log]";
constexpr std::string_view name_required = "Require Name to be scanned for as parameter";
constexpr std::string_view no_area_list = "Cannot open AREAS.BBS file";
constexpr std::string_view no_toss_log = "Could not find echotoss log file";
constexpr std::string_view no_toss_log_meaning = "DRUVO assumes that no mail has been TOSSED";
constexpr std::string_view toss_line_overrun = "OVERUN";

constexpr std::string_view ar1_area_list_read = "Error #AR1: fatal - Could not read AREAS.BBS file";
constexpr std::string_view cd1_current_dir = "Error #CD1: fatal - Could not read current directory";
constexpr std::string_view cd2_start_dir = "Error #CD2: fatal - Could not return to start directory";
constexpr std::string_view mm1_memory = "Error #MM1: fatal - Cannot allocate the memory";
constexpr std::string_view rw7_enter_net_area = "Error #RW7: fatal - Could not enter net area";
constexpr std::string_view tl1_toss_log_read = "Error #TL1: fatal - Could not read echotoss log file";

// The fidoconfig. FC1 and FC2: the line, a space and the path as written;
// FC3: the line, a space, the file as written, fc_at_line and the line's
// number from 1.
constexpr std::string_view fc1_config_open = "Error #FC1: fatal - Could not open fidoconfig file";
constexpr std::string_view fc2_config_read = "Error #FC2: fatal - Could not read fidoconfig file";
constexpr std::string_view fc3_config_line = "Error #FC3: fatal - Error in fidoconfig";
constexpr std::string_view fc4_no_import_log = "Error #FC4: fatal - The fidoconfig names no ImportLog";
constexpr std::string_view fc_at_line = " line ";

// The warnings, after the console's "druvo: warning: ". A drive without its
// variable: no_mapping_before, the letter, no_mapping_middle, the letter,
// no_mapping_after.
constexpr std::string_view no_mapping_before = "drive ";
constexpr std::string_view no_mapping_middle = ": has no mapping (DRUVO_DRIVE_";
constexpr std::string_view no_mapping_after = " is not set)";
constexpr std::string_view no_area_found = "no area of AREAS.BBS was found";
constexpr std::string_view no_area_named = "AREAS.BBS names no area";
constexpr std::string_view no_config_area_found = "no area of the fidoconfig was found";
// The net area: net_area_before, the area as the command line gives it,
// net_area_after, the system's reason.
constexpr std::string_view net_area_before = "the net area ";
constexpr std::string_view net_area_after = " cannot be used: ";
// An FTSC area's directory: cannot_enter, the path, ": ", the reason.
constexpr std::string_view cannot_enter = "cannot enter ";
// After an area's error line: scan_failed_before, the area as its
// "Scanning" line shows it, scan_failed_after.
constexpr std::string_view scan_failed_before = "the scan of ";
constexpr std::string_view scan_failed_after = " ended with an error";
// An argument from the third on that had no effect: before, the argument as
// given, after.
constexpr std::string_view ignored_argument_before = "argument ";
constexpr std::string_view ignored_argument_after = " is not understood and was ignored";
// An entry of the toss log that let no area through: before, the entry as
// loaded (upper case), after.
constexpr std::string_view unused_toss_entry_before = "no area carries the tag ";
constexpr std::string_view unused_toss_entry_after = " of the toss log";
// Of a line of the fidoconfig: fc_warning_before, the file as written,
// fc_at_line, the line's number, then backquote_not_run, or ": ", the path
// of an include as written and already_being_read.
constexpr std::string_view fc_warning_before = "fidoconfig ";
constexpr std::string_view backquote_not_run = ": a command in backquotes was not run";
constexpr std::string_view already_being_read = " is already being read";
constexpr std::string_view config_names_no_area = "the fidoconfig names no area";

constexpr std::string_view every_line[] = {
    usage, name_required, no_area_list, no_toss_log, no_toss_log_meaning, toss_line_overrun,
    ar1_area_list_read, cd1_current_dir, cd2_start_dir, mm1_memory, rw7_enter_net_area, tl1_toss_log_read,
    no_mapping_middle, no_area_found, no_area_named, no_config_area_found, net_area_after, cannot_enter, scan_failed_after,
    ignored_argument_before, ignored_argument_after, unused_toss_entry_before, unused_toss_entry_after,
    fc1_config_open, fc2_config_read, fc3_config_line, fc4_no_import_log,
    backquote_not_run, already_being_read, config_names_no_area,
};

} // namespace druvo::lines
