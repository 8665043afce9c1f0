/*
 * Looks up TROX event names in each source's runs of ids and shortens a name for display by
 * cutting its placeholder tail.
 */
#include "commands/pcie/pcie_trox_events.h"

const char* trox_event_name(uint32_t source, uint32_t event_id) {
    if (source >= k_trox_source_count) return nullptr;
    for (const trox_run_s& run : k_trox_sources[source].runs) {
        // A run covers ids first down to first - size + 1; with first 10 and three names, id 8
        // maps to names[2].
        if (event_id > run.first || run.first - event_id >= run.names.size()) continue;
        const char* name = run.names[run.first - event_id];
        return name && *name ? name : nullptr;
    }
    return nullptr;
}

const char* trox_source_label(uint32_t source) {
    return source < k_trox_source_count ? k_trox_sources[source].label : "";
}

std::string trox_event_display_name(std::string_view name) {
    size_t cut = std::string_view::npos;
    for (size_t i = 0; i + 1 < name.size(); i++) {
        // Later matches overwrite cut, so the last "_<" or "_$" wins.
        if (name[i] == '_' && (name[i + 1] == '<' || name[i + 1] == '$')) cut = i;
    }
    std::string_view shown = name.substr(0, cut);
    while (!shown.empty() && shown.back() == '_') shown.remove_suffix(1);
    if (shown.empty() || shown.size() > 63) return std::string(name);
    return std::string(shown);
}
