/*
 * Formats the results of QoS commands: it finds a card's ports by UUID, prints the result table's
 * header and per-port rows in the same 140-column layout, and turns classification types, purpose
 * bit masks and number lists into text.
 */
#include "commands/qos/qos_run.h"

#include <cctype>
#include <cstdio>

#include "api/jvx_common.h"
#include "app/runtime.h"

const std::vector<std::string>& qos_ports_of(const qos_port_map_t& ports, const std::string& uuid) {
    // An absent UUID returns this static empty list, so the returned reference outlives the call.
    static const std::vector<std::string> none;
    auto it = ports.find(uuid);
    return it == ports.end() ? none : it->second;
}

void qos_result_table_header_print() {
    print_separator(140, stdout);
    printf("%-40s%-15s%-40s%-15s\n", "NIC", "PCIe BDF", "Port", "Status");
    print_separator(140, stdout);
}

std::string qos_result_rows(const jvx_card_handle_s& handle, int32_t status,
                            const std::vector<qos_port_rec_s<>>& results) {
    std::string rows;
    char line[256];
    for (const auto& r : results) {
        // A row reads Unsuccessful only when both the card's status and the port's own status are
        // nonzero.
        snprintf(line, sizeof(line), "%-40s%-15s%-40s%-15s\n", handle.uuid.c_str(), handle.bdf.c_str(),
                 r.port.c_str(), status != 0 && r.status != 0 ? "Unsuccessful" : "Successful");
        rows += line;
    }
    return rows;
}

const char* qos_classification_type_str(uint32_t type) {
    switch (type) {
        case 1: return "DSCP";
        case 2: return "PCP";
        default: return "none";
    }
}

std::string qos_purpose_to_str(uint32_t purpose) {
    static const char* const names[] = {"rdma-ack", "xccl-cts", "data", "rdma-drop", "rexmit-data"};
    std::string text;
    // Bits above 4 are ignored. For example, purpose 5 (bits 0 and 2) gives "rdma-ack, data".
    for (uint32_t bit = 0; bit < 5; bit++) {
        if (!(purpose & (1u << bit))) continue;
        if (!text.empty()) text += ", ";
        text += names[bit];
    }
    return text.empty() ? "none" : text;
}

// Values are joined by a comma with no space; an empty list gives an empty string.
std::string qos_join(const std::vector<uint32_t>& values) {
    std::string text;
    for (const uint32_t v : values) {
        if (!text.empty()) text += ",";
        text += std::to_string(v);
    }
    return text;
}
