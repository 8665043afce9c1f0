#include "commands/qos/qos_run.h"

#include <cctype>
#include <cstdio>

#include "api/jvx_common.h"
#include "api/jvx_port.h"
#include "app/card_select.h"
#include "app/runtime.h"
#include "nic_ipc/nic_ipc_pci.h"

namespace {

// A port UUID as the cards write them: lower-case hexadecimal digits only.
bool port_uuid_ok(const std::string& text) {
    if (!is_uuid_valid(text)) return false;
    for (const char c : text) {
        if (isupper(static_cast<unsigned char>(c))) return false;
    }
    return true;
}

}  // namespace

int32_t qos_card_port_select(const std::string& card, const std::string& bdf, const std::string& port,
                             std::vector<jvx_card_handle_s>* handles, qos_port_map_t* ports) {
    if (!port.empty() && !port_uuid_ok(port)) {
        fprintf(stderr, "ERROR - Invalid UUID \"%s\"\n", port.c_str());
        return -1;
    }
    std::string uuids = card;
    std::string bdfs = bdf;
    std::vector<jvx_card_handle_s> selected;
    if (card_select_jvx(uuids, bdfs, &selected) != 0) return -1;
    nic_ipc_scan_scope scan;  // one look at the bus for every card's inventory
    for (const auto& handle : selected) {
        jvx_port_inventory_get_req_s req{handle};
        jvx_port_inventory_get_rsp_s rsp;
        if (jvx_port_inventory_get(&req, &rsp) != JVX_STATUS_OK) {
            fputs("ERROR - ", stderr);
            fwrite(rsp.error.data(), 1, rsp.error.size(), stderr);
            return -1;
        }
        if (port.empty()) {
            (*ports)[handle.uuid] = std::move(rsp.port_uuids);
            handles->push_back(handle);
            continue;
        }
        for (const auto& uuid : rsp.port_uuids) {
            if (uuid != port) continue;
            handles->push_back(handle);
            (*ports)[handle.uuid].push_back(port);
            return 0;
        }
    }
    return 0;
}

int32_t qos_show_select(Cobalt::detail::CommandObject command, std::vector<jvx_card_handle_s>* handles,
                        qos_port_map_t* ports) {
    return qos_card_port_select(Cobalt::detail::FlagValue(command, "card"), Cobalt::detail::FlagValue(command, "bdf"),
                                Cobalt::detail::FlagValue(command, "port"), handles, ports);
}

const std::vector<std::string>& qos_ports_of(const qos_port_map_t& ports, const std::string& uuid) {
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
    for (uint32_t bit = 0; bit < 5; bit++) {
        if (!(purpose & (1u << bit))) continue;
        if (!text.empty()) text += ", ";
        text += names[bit];
    }
    return text.empty() ? "none" : text;
}

std::string qos_join(const std::vector<uint32_t>& values) {
    std::string text;
    for (const uint32_t v : values) {
        if (!text.empty()) text += ",";
        text += std::to_string(v);
    }
    return text;
}
