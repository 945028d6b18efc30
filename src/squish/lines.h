// The lines that the Squish scanner and writer print, each named once (the
// writer's damaged base and held lock are msgbase's); every_line lists them
// for the manual page test. The writer's codes tell the step: DL a read (or
// a seek) that failed, DW a write, DM the memory.
#pragma once

#include <string_view>

namespace squish::lines {

// The scanner.
constexpr std::string_view sd1_lastread_read = "Error #SD1: reading .SQL file";
constexpr std::string_view sl3_index_read = "Error #SL3: during index file read";
constexpr std::string_view sl4_index_open = "Error #SL4: could not open index file";
constexpr std::string_view sl5_data_open = "Error #SL5: could not open message file";
constexpr std::string_view sl6_header_length = "Error #SL6: reading message file";
constexpr std::string_view sl7_data_seek = "Error #SL7: Could not read message file";
constexpr std::string_view sl8_header_read = "Error #SL8: reading message file";
constexpr std::string_view sm7_header_memory = "Error #SM7: fatal - Memory Allocation Error";
constexpr std::string_view sm9_window_memory = "Error #SM9: fatal - Memory Allocation Error";
constexpr std::string_view smm2_index_memory = "Error #SMM2: fatal - memory allocation error";
constexpr std::string_view ss10_frame_seek = "Error #SS10: Could not Seek in message file";
constexpr std::string_view ss11_frame_read = "Error #SS11: reading file during scan";

// The writer: looking up and opening the base.
constexpr std::string_view dl32_lookup = "Error #DL32: fatal - Could not look up message file";
constexpr std::string_view dw1_append_open = "Error #DW1: fatal - Could not open message file";
constexpr std::string_view dl18_first_open = "Error #DL18: fatal - Could not open message file";
constexpr std::string_view dl13_index_open = "Error #DL13: fatal - Could not open index file";
constexpr std::string_view dl24_first_index = "Error #DL24: fatal - Could not open index file";
constexpr std::string_view dw29_layout = "Error #DW29: fatal - Unsupported message base layout";
// An append: its header, its frames, the links and the trim.
constexpr std::string_view dl2_header_read = "Error #DL2: fatal - Could not read message file";
constexpr std::string_view dl4_trim_frame_read = "Error #DL4: fatal - Could not read message file";
constexpr std::string_view dl5_trim_link_seek = "Error #DL5: fatal - Could not read message file";
constexpr std::string_view dw6_trim_link_write = "Error #DW6: fatal - Could not write message file";
// This line has never carried its '#', and scripts that watch for it
// match it as it is.
constexpr std::string_view dl7_header_seek = "Error DL7: fatal - Could not read message file";
constexpr std::string_view dw8_header_write = "Error #DW8: fatal - Could not write message file";
constexpr std::string_view dl9_frame_read = "Error #DL9: fatal - Could not read message file";
constexpr std::string_view dw10_link_write = "Error #DW10: fatal - Could not write message file";
constexpr std::string_view dl11_frame_seek = "Error #DL11: fatal - Could not read message file";
constexpr std::string_view dw12_frame_write = "Error #DW12: fatal - Could not write message file";
// The index of an append: read once, a trim's copy written.
constexpr std::string_view dm14_memory = "Error #DM14: fatal - Memory Allocation Error";
constexpr std::string_view dl15_trim_index_read = "Error #DL15: fatal - Could not read index file";
constexpr std::string_view dw16_trim_index_write = "Error #DW16: fatal - Could not write index file";
constexpr std::string_view dl17_index_read = "Error #DL17: fatal - Could not read index file";
constexpr std::string_view dw28_index_write = "Error #DW28: fatal - Could not write index file";
// The first message of a base that holds its header alone.
constexpr std::string_view dl19_first_header_read = "Error #DL19: fatal - Could not read message file";
constexpr std::string_view dl20_first_header_seek = "Error #DL20: fatal - Could not read message file";
constexpr std::string_view dw21_first_header_write = "Error #DW21: fatal - Could not write message file";
constexpr std::string_view dl22_first_frame_seek = "Error #DL22: fatal - Could not read message file";
constexpr std::string_view dw23_first_frame_write = "Error #DW23: fatal - Could not write message file";
// A new base.
constexpr std::string_view dw25_create = "Error #DW25: fatal - Could not create message file";
constexpr std::string_view dw26_write = "Error #DW26: fatal - Could not write message file";
constexpr std::string_view dw27_index_create = "Error #DW27: fatal - Could not create index file";

constexpr std::string_view every_line[] = {
    sd1_lastread_read,   sl3_index_read,         sl4_index_open,        sl5_data_open,
    sl6_header_length,   sl7_data_seek,          sl8_header_read,       sm7_header_memory,
    sm9_window_memory,   smm2_index_memory,      ss10_frame_seek,       ss11_frame_read,
    dl32_lookup,         dw1_append_open,        dl18_first_open,       dl13_index_open,
    dl24_first_index,    dw29_layout,            dl2_header_read,       dl4_trim_frame_read,
    dl5_trim_link_seek,  dw6_trim_link_write,    dl7_header_seek,       dw8_header_write,
    dl9_frame_read,      dw10_link_write,        dl11_frame_seek,       dw12_frame_write,
    dm14_memory,         dl15_trim_index_read,   dw16_trim_index_write, dl17_index_read,
    dw28_index_write,    dl19_first_header_read, dl20_first_header_seek, dw21_first_header_write,
    dl22_first_frame_seek, dw23_first_frame_write, dw25_create,         dw26_write,
    dw27_index_create,
};

} // namespace squish::lines
