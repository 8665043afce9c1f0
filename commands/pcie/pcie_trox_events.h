// The names of the TROX performance counters' events, by source (the
// counter block and clock domain the counter belongs to) and event id, and
// the shorter form the TROX view shows in its Event column.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

// Ids that count down from first: names[i] names id first - i.
struct trox_run_s {
    uint8_t first;
    std::span<const char* const> names;
};

struct trox_source_s {
    const char* label;                 // the view's Source column
    const char* list;                  // the firmware's name of the source's event list
    std::span<const trox_run_s> runs;  // empty: the source names no event
};

inline constexpr uint32_t k_trox_source_count = 12;
extern const trox_source_s k_trox_sources[k_trox_source_count];

// The event's name, or null: a source above 11, a source without names, an
// id the source does not name, or an empty name.
const char* trox_event_name(uint32_t source, uint32_t event_id);

// The source's label, "" for a source above 11.
const char* trox_source_label(uint32_t source);

// The name without its placeholder part (from the last "_<" or "_$" on) and
// its trailing '_', to fit the Event column; the whole name when that leaves
// nothing or more than 63 characters.
std::string trox_event_display_name(std::string_view name);
