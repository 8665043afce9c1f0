/*
 * Resolves ports named by their UUIDs to cards, names ports from their ifindex, and starts each
 * per-card port worker. port_uuid_list_resolve parses each port UUID into a card MAC and an
 * ifindex, finds the card by that MAC and files the ifindex under the card's UUID in card_ports.
 * port_cmd_select uses it when a port list was given and the card flags otherwise, and workers
 * read their ports back with port_cmd_ports_of. port_worker_begin opens the card's IPC channel,
 * reads the card's FRU MAC as the port UUID prefix and, only when no ports were preset, asks the
 * card for its ifindex list. Failures leave card-prefixed text in the context's error and a -1
 * status.
 */
#include "app/port_cmd.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "api/jvx_common.h"
#include "app/card_info.h"
#include "app/card_select.h"
#include "app/entry.h"
#include "base/card_prefix.h"
#include "cardmsg/jvx_device_msg.h"
#include "cardmsg/jvx_port_msg.h"
#include "nic_ipc/nic_ipc_pci.h"
#include "sdk/include/sdk/sdk_ret.h"

namespace {

// Indexed by the type field of an ifindex (port_ifindex_type); entries 0, 14 and 15 read none.
const char* const k_port_type_names[16] = {
    "none",  "eth",  "eth-pc",   "tunnel",        "uplink", "uplink-pc", "l3",   "lif",
    "loopback", "control", "host", "internal-mgmt", "dpa",    "crypto",    "none", "none",
};

// One exchange whose failure texts the caller words itself.
struct port_xchg_s {
    int64_t len = -1;
    uint32_t card_err = 0;
    int send_errno = 0;
};

port_xchg_s port_xchg(card_ipc_channel_s* ch, uint32_t endpoint, uint32_t opcode, void* buf, size_t req_len,
                      size_t rsp_len) {
    port_xchg_s x;
    x.len = nic_ipc_req_rsp(&ch->ipc, endpoint, opcode, buf, req_len, rsp_len, &x.card_err);
    // errno is read right after the exchange, before another call can change it; the callers use
    // it only when len is negative.
    x.send_errno = errno;
    return x;
}

// E.g. ("DEVICE_INFO", 12, 64) gives "ERROR - DEVICE_INFO IPC response size 12 doesn't match
// expected size 64" and a line feed.
std::string size_text(const char* name, int64_t len, size_t expected) {
    return std::string("ERROR - ") + name + " IPC response size " + std::to_string(len) +
           " doesn't match expected size " + std::to_string(expected) + "\n";
}

bool has_upper(const std::string& s) {
    // isupper gets an unsigned char value, as it requires for bytes above 127.
    return std::any_of(s.begin(), s.end(), [](unsigned char c) { return isupper(c); });
}

}  // namespace

// E.g. type 1, slot 1, parent 3 gives eth1/3, and with child 2 it gives eth1/3/2; ifindex 0 is
// "-".
std::string port_ifindex_to_name(uint32_t ifindex) {
    if (ifindex == 0) return "-";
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

// Needs ctxt.port_uuid_prefix, which port_worker_begin fills from the card.
std::string port_uuid_text(const port_cmd_ctxt_s& ctxt, uint32_t ifindex) {
    std::string text;
    port_uuid_to_str(ctxt.port_uuid_prefix, ifindex, &text);
    return text;
}

void register_port_uuid_flag(Cobalt::detail::CommandObject object, std::string* port) {
    Cobalt::detail::Command::AddFlag(object, port, "port",
                                     {.shorthand = "p", .usage = k_port_flag_usage, .value_name = k_port_flag_value_name});
}

// The list is taken by value because its blanks are erased. Each card lands once in cards, in the
// order first named, and its ifindexes go into card_ports in the order given; duplicate pieces are
// skipped. The first bad piece returns -1 with earlier pieces already filed.
int32_t port_uuid_list_resolve(std::string list, port_card_map_t* card_ports, std::vector<card_s>* cards) {
    if (list.empty()) return 0;
    nic_ipc_scan_scope scan;  // every card's functions from one look at the bus
    char slots[NIC_IPC_MAX_CARDS][NIC_IPC_BDF_SLOT];
    const size_t count = jvx_count_clamp(nic_ipc_card_list(slots, NIC_IPC_MAX_CARDS), NIC_IPC_MAX_CARDS);
    std::vector<std::string> bdfs;
    for (size_t i = 0; i < count; i++) bdfs.push_back(jvx_text_field(slots[i]));

    std::erase(list, ' ');
    std::vector<std::string> seen;
    card_mac_cache_s macs;
    // Cards found so far by their prefix: a second port of a card needs no
    // second look at the card.
    std::vector<std::pair<std::array<uint8_t, 6>, card_s>> found;
    for (const std::string& piece : card_list_split(list)) {
        // Card UUIDs may come in either case; the port UUIDs the program
        // shows are lower case, and only those name a port.
        if (has_upper(piece)) {
            fprintf(stderr, "ERROR - Invalid UUID \"%s\"\n", piece.c_str());
            return -1;
        }
        if (!card_uuid_validate(piece, true)) return -1;
        if (std::find(seen.begin(), seen.end(), piece) != seen.end()) continue;
        std::array<uint8_t, 6> mac;
        uint32_t ifindex = 0;
        // E.g. 0a1b2c3d-4e5f-4242-4242-000011010001 gives the MAC 0a:1b:2c:3d:4e:5f and ifindex
        // 0x11010001; a piece matching fewer than all seven fields is no port UUID.
        if (sscanf(piece.c_str(), "%2hhx%2hhx%2hhx%2hhx-%2hhx%2hhx-4242-4242-0000%x", &mac[0], &mac[1], &mac[2],
                   &mac[3], &mac[4], &mac[5], &ifindex) < 7) {
            fprintf(stderr, "ERROR - Failed to find port %s\n", piece.c_str());
            return -1;
        }
        auto known = std::find_if(found.begin(), found.end(), [&](const auto& f) { return f.first == mac; });
        if (known == found.end()) {
            card_s card;
            // Looked up only for a MAC not yet in found, among the BDFs of the single bus scan
            // above.
            if (card_find_by_mac(&card, mac.data(), bdfs, &macs) != 0) {
                fprintf(stderr, "ERROR - Failed to find port %s\n", piece.c_str());
                return -1;
            }
            known = found.insert(found.end(), {mac, std::move(card)});
        }
        const card_s& card = known->second;
        // A card joins cards just before its first port is filed, so cards and card_ports stay in
        // step.
        if (!card_ports->contains(card.uuid)) cards->push_back(card);
        (*card_ports)[card.uuid].push_back(ifindex);
        seen.push_back(piece);
    }
    return 0;
}

int32_t port_cmd_select(Cobalt::detail::CommandObject command, const std::string& port, std::vector<card_s>* cards,
                        port_card_map_t* card_ports, std::vector<std::string>* failed) {
    // A port list overrides the card flags, and failed is then left untouched.
    if (!port.empty()) return port_uuid_list_resolve(port, card_ports, cards) < 0 ? -1 : 0;
    return card_select_from_flags(command, cards, failed);
}

const std::vector<uint32_t>& port_cmd_ports_of(const port_card_map_t& card_ports, const std::string& uuid) {
    // A static empty list keeps the returned reference valid for a card without ports.
    static const std::vector<uint32_t> none;
    auto it = card_ports.find(uuid);
    return it == card_ports.end() ? none : it->second;
}

int32_t port_uuid_prefix_get(card_ipc_channel_s* ch, const card_s& card, uint8_t prefix[6], std::string* err) {
    device_info_get_rsp_s rsp;
    memset(&rsp, 0, sizeof(rsp));
    // The request has no payload, and the zeroed rsp takes the reply.
    const port_xchg_s x = port_xchg(ch, JVX_EP_DEVICE, DEVICE_INFO_GET_OPCODE, &rsp, 0, sizeof(rsp));
    std::string text;
    // Checked in order: the card's error, a failed send, a short reply. With g_ignore_ipc_err only
    // a failed exchange counts, and a short reply leaves the rest of rsp zero, so the prefix may
    // read as zeros.
    if (!g_ignore_ipc_err) {
        if (x.card_err != 0) {
            text = "ERROR - Failed to get NIC info, err : " + std::to_string(x.card_err) + "\n";
        } else if (x.len < 0) {
            char sys[128];
            text = std::string("ERROR - Failed to send DEVICE_INFO, err : ") +
                   strerror_r(x.send_errno, sys, sizeof(sys)) + "\n";
        } else if (x.len < static_cast<int64_t>(sizeof(rsp))) {
            text = size_text("DEVICE_INFO", x.len, sizeof(rsp));
        }
    } else if (x.len < 0) {
        // IGNORE_IPC_ERR takes a short reply as it came, but an exchange that
        // brought nothing back is no answer.
        text = size_text("DEVICE_INFO", x.len, sizeof(rsp));
    }
    if (!text.empty()) {
        *err = nic_msg_format(card, text);
        return -1;
    }
    // prefix must hold six bytes.
    memcpy(prefix, rsp.info.fru_mac, 6);
    return 0;
}

int32_t port_ifindex_list_get(card_ipc_channel_s* ch, const card_s& card, std::vector<uint32_t>* ifindexes,
                              std::string* err) {
    port_ifindex_get_rsp_s rsp;
    memset(&rsp, 0, sizeof(rsp));
    const port_xchg_s x =
        port_xchg(ch, JVX_EP_PORT, PORT_IFINDEX_GET_OPCODE, &rsp, sizeof(port_ifindex_get_req_s), sizeof(rsp));
    std::string text;
    if (!g_ignore_ipc_err && x.card_err != 0) {
        text = "ERROR - Failed to get port ifindex, err : " + std::to_string(x.card_err) + "\n";
    } else if (!g_ignore_ipc_err && x.len < 0) {
        text = "ERROR - Failed to get send PORT_IFINDEX_GET IPC, err : " + std::to_string(x.card_err) + "\n";
    } else if (x.len < static_cast<int64_t>(sizeof(rsp))) {
        text = size_text("PORT_IFINDEX_GET", x.len, sizeof(rsp));
    } else if (rsp.status != sdk::SDK_RET_OK) {
        text = "ERROR - Failed to get port ifindex, status : " + std::to_string(rsp.status) + "\n";
    }
    if (!text.empty()) {
        *err = nic_msg_format(card, text);
        return -1;
    }
    // The count is clamped to the array's size, so a larger count from the card never reads past
    // rsp.ifindexes; the list replaces any earlier contents.
    const size_t count = jvx_count_clamp(rsp.count, PORT_IFINDEX_GET_MAX_PORTS);
    ifindexes->assign(rsp.ifindexes, rsp.ifindexes + count);
    return 0;
}

bool port_channel_open(card_ipc_channel_s* ch, port_cmd_ctxt_s& ctxt) {
    ctxt.error = card_ipc_open(ch, ctxt.card);
    // status is 0 exactly when card_ipc_open returned no error text.
    ctxt.status = ctxt.error.empty() ? 0 : -1;
    return ctxt.status == 0;
}

bool port_worker_begin(card_ipc_channel_s* ch, port_cmd_ctxt_s& ctxt) {
    // The steps stop at the first failure, leaving its text in ctxt.error; the ifindex list is
    // asked for only when none was preset from the port list.
    if (port_channel_open(ch, ctxt) && port_uuid_prefix_get(ch, ctxt.card, ctxt.port_uuid_prefix, &ctxt.error) == 0 &&
        (!ctxt.ifindexes.empty() || port_ifindex_list_get(ch, ctxt.card, &ctxt.ifindexes, &ctxt.error) == 0)) {
        ctxt.status = 0;
        return true;
    }
    ctxt.status = -1;
    return false;
}
