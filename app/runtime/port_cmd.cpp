/*
 * Implements port naming and the first steps of every port worker. port_uuid_list_resolve turns
 * each --port item into a card's FRU MAC and an ifindex, and collects the ifindexes per card. A
 * worker's port_worker_begin then opens the channel, reads the card's port UUID prefix with
 * DEVICE_INFO, and asks PORT_IFINDEX_GET for the port list only when no port was named. Each
 * failure leaves the context's status at -1 with its text in error.
 */
#include "app/runtime/port_cmd.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>
#include <cstring>

#include "api/jvx_common.h"
#include "app/runtime/card_info.h"
#include "app/runtime/card_select.h"
#include "base/card_prefix.h"
#include "cardmsg/jvx_device_msg.h"
#include "cardmsg/jvx_port_msg.h"
#include "nic_ipc/nic_ipc_pci.h"

namespace {

// Names looked up by port_ifindex_type of an ifindex; the last two entries repeat "none".
const char* const k_port_type_names[16] = {
    "none",  "eth",  "eth-pc",   "tunnel",        "uplink", "uplink-pc", "l3",   "lif",
    "loopback", "control", "host", "internal-mgmt", "dpa",    "crypto",    "none", "none",
};

// The port list's send failure, in words of its own.
std::string port_ifindex_wording(const card_msg_fail_s& f) {
    // Only a send failure gets this wording of its own; every other fault keeps the common command
    // wording.
    if (f.result.fault != CARD_MSG_SEND_ERR) return card_msg_wording_cmd(f);
    return nic_msg_format(f.uuid, f.bdf,
                          "ERROR - Failed to get send PORT_IFINDEX_GET IPC, err : " + std::to_string(f.result.card_err) +
                              "\n");
}

}  // namespace

bool port_uuid_validate(const std::string& uuid) { return shown_uuid_validate(uuid); }

std::string port_ifindex_to_name(uint32_t ifindex) {
    // A zero ifindex has no type or slot to show, so it prints as "-".
    if (ifindex == 0) return "-";
    // Built as type name, slot, '/', parent, and '/child' only when the child is nonzero: type
    // eth, slot 1, parent 1, child 0 gives "eth1/1".
    std::string name = k_port_type_names[port_ifindex_type(ifindex)];
    name += std::to_string(port_ifindex_slot(ifindex));
    name += '/';
    name += std::to_string(port_ifindex_parent(ifindex));
    if (port_ifindex_child(ifindex) != 0) {
        name += '/';
        name += std::to_string(port_ifindex_child(ifindex));
    }
    return name;
}

std::string port_uuid_text(const port_cmd_ctxt_s& ctxt, uint32_t ifindex) {
    std::string text;
    port_uuid_to_str(ctxt.port_uuid_prefix, ifindex, &text);
    return text;
}

void register_port_uuid_flag(Cobalt::detail::CommandObject object, std::string* port) {
    Cobalt::detail::Command::AddFlag(object, port, "port",
                                     {.shorthand = "p", .usage = k_port_flag_usage, .value_name = k_port_flag_value_name});
}

int32_t port_uuid_list_resolve(std::string list, port_card_map_t* card_ports, std::vector<card_s>* cards) {
    uint32_t ifindex = 0;  // of the item parse read last, which take gets next
    return card_uuid_list_resolve(
        std::move(list), "port",
        [&](const std::string& item, uint8_t mac[6]) {
            // All seven conversions must match: the six MAC bytes, the fixed 4242-4242-0000
            // middle, and the ifindex in hex, which take then files under the card.
            return sscanf(item.c_str(), "%2hhx%2hhx%2hhx%2hhx-%2hhx%2hhx-4242-4242-0000%x", &mac[0], &mac[1], &mac[2],
                          &mac[3], &mac[4], &mac[5], &ifindex) == 7;
        },
        [&](const std::string&, const card_s& card) { (*card_ports)[card.uuid].push_back(ifindex); }, cards);
}

const std::vector<uint32_t>& port_cmd_ports_of(const port_card_map_t& card_ports, const std::string& uuid) {
    // A static empty vector lets a card with no named ports get a reference back.
    static const std::vector<uint32_t> none;
    auto it = card_ports.find(uuid);
    return it == card_ports.end() ? none : it->second;
}

int32_t port_uuid_prefix_get(card_ipc_channel_s* ch, const card_s& card, uint8_t prefix[6], std::string* err) {
    device_info_get_rsp_s rsp;
    // Zeroed so that the bytes a short reply does not fill read as zero.
    memset(&rsp, 0, sizeof(rsp));
    // The status word is not read; IGNORE_IPC_ERR takes a short reply as it
    // came, but an exchange that brought nothing back is no answer.
    static constexpr auto k_msg = k_device_info_get_msg.worded("DEVICE_INFO", "get NIC info");
    card_msg_result_s r =
        card_msg_exchange(ch, k_msg, &rsp, {.rsp_min = g_ignore_ipc_err ? 0 : sizeof(rsp), .status_unchecked = true});
    if (!r.ok()) {
        // The failure text reports the full record size as what was expected.
        r.expected = sizeof(rsp);
        *err = card_msg_text(k_msg, r, card.uuid, card.bdf);
        return -1;
    }
    memcpy(prefix, rsp.info.fru_mac, 6);
    return 0;
}

int32_t port_ifindex_list_get(card_ipc_channel_s* ch, const card_s& card, std::vector<uint32_t>* ifindexes,
                              std::string* err) {
    port_ifindex_get_rsp_s rsp;
    memset(&rsp, 0, sizeof(rsp));
    const card_msg_result_s r = card_msg_exchange(ch, k_port_ifindex_get_msg, port_ifindex_get_req_s{}, &rsp);
    if (!r.ok()) {
        *err = card_msg_text(k_port_ifindex_get_msg, r, card.uuid, card.bdf, port_ifindex_wording);
        return -1;
    }
    // The card's count is clamped to PORT_IFINDEX_GET_MAX_PORTS so that the copy stays inside the
    // reply's array.
    const size_t count = jvx_count_clamp(rsp.count, PORT_IFINDEX_GET_MAX_PORTS);
    ifindexes->assign(rsp.ifindexes, rsp.ifindexes + count);
    return 0;
}

bool port_channel_open(card_ipc_channel_s* ch, port_cmd_ctxt_s& ctxt) {
    ctxt.error = card_ipc_open(ch, ctxt.card);
    // The status follows from whether the open produced any error text.
    ctxt.status = ctxt.error.empty() ? 0 : -1;
    return ctxt.status == 0;
}

bool port_worker_begin(card_ipc_channel_s* ch, port_cmd_ctxt_s& ctxt) {
    // Short-circuit order: the prefix is read only once the channel is open, and the port list is
    // fetched only when ifindexes is empty, so named ports are kept as given.
    if (port_channel_open(ch, ctxt) && port_uuid_prefix_get(ch, ctxt.card, ctxt.port_uuid_prefix, &ctxt.error) == 0 &&
        (!ctxt.ifindexes.empty() || port_ifindex_list_get(ch, ctxt.card, &ctxt.ifindexes, &ctxt.error) == 0)) {
        ctxt.status = 0;
        return true;
    }
    ctxt.status = -1;
    return false;
}
