// The ground of every port command (port, serdes and PRBS views and
// updates): how a port is named, how --port selects cards and their ports,
// the head of a port worker's context, and the two queries each port worker
// begins with.
//
// A port is the 32-bit ifindex the card's port service uses on the wire, and
// to users a port UUID: the card's port UUID prefix (its FRU MAC address),
// 4242-4242-0000, and the ifindex as 8 digits. A port command class is a
// card_cmd_s (app/runtime/card_cmd.h) that registers --port
// (register_port_uuid_flag); the per-card runners (app/runtime/card_run.h) select its
// cards in the ports form (CARD_SELECT_PORTS) and hand each card's named
// ports to its context's ifindexes. Its worker:
//
//   struct port_temp_ctxt_s : port_cmd_ctxt_s { ... };
//   void port_temp_get_cb(port_temp_ctxt_s& ctxt) {
//       card_ipc_channel_s ch;
//       if (!port_worker_begin(&ch, ctxt)) return;   // prefix, and every port when none was named
//       for (uint32_t ifindex : ctxt.ifindexes) ...
//   }
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "app/runtime/card.h"
#include "app/runtime/card_cmd.h"
#include "app/runtime/card_ipc.h"
#include "cardmsg/jvx_port_msg.h"
#include "cardmsg/jvx_serdes_msg.h"
#include "cli/cobalt.h"

// Head of the per-card context of every port worker.
struct port_cmd_ctxt_s : card_thread_ctxt_s {
    uint8_t port_uuid_prefix[6] = {};  // the card's, read by the worker
    std::vector<uint32_t> ifindexes;   // ports to work on; empty: every port (the worker fills it)
};

// "eth1/1", "eth1/1/2" (a breakout child), "crypto2/3/4"; "-" for 0.
std::string port_ifindex_to_name(uint32_t ifindex);
// The port UUID text of a port of the worker's card.
std::string port_uuid_text(const port_cmd_ctxt_s& ctxt, uint32_t ifindex);

inline constexpr std::string_view k_port_flag_usage = "Specify port UUIDs as comma separated list";
inline constexpr std::string_view k_port_flag_value_name = "port-uuid1, port-uuid2, ...";

// The own string flag --port/-p, bound to port.
void register_port_uuid_flag(Cobalt::detail::CommandObject object, std::string* port);
template <class X>
void register_port_uuid_flag(X* object) {
    register_port_uuid_flag(object, &object->port);
}

// True when uuid is one port UUID text (lower case); else false after
// "ERROR - Invalid UUID "<uuid>"" on stderr.
bool port_uuid_validate(const std::string& uuid);

// Resolves a comma-separated list of port UUIDs (blanks ignored; a UUID given
// twice counts once): each card that owns one is appended to *cards at its
// first mention, and the ifindex to its entry of *card_ports. Port UUIDs are
// lower case. Each card is asked for its FRU MAC address at most once. 0, or
// -1 after a message on stderr (the lists are then not to be used).
int32_t port_uuid_list_resolve(std::string list, port_card_map_t* card_ports, std::vector<card_s>* cards);

// The ports --port named on a card (none: empty, meaning every port).
const std::vector<uint32_t>& port_cmd_ports_of(const port_card_map_t& card_ports, const std::string& uuid);

// DEVICE_INFO on the worker's channel: the card's 6-byte port UUID prefix.
// 0, or -1 with *err set (card prefix, line feed).
int32_t port_uuid_prefix_get(card_ipc_channel_s* ch, const card_s& card, uint8_t prefix[6], std::string* err);
// PORT_IFINDEX_GET on the worker's channel: *ifindexes replaced by the card's
// ports, at most the 11 the reply holds. 0, or -1 with *err set.
int32_t port_ifindex_list_get(card_ipc_channel_s* ch, const card_s& card, std::vector<uint32_t>* ifindexes,
                              std::string* err);

// Opens the worker's channel: status 0, or -1 with the open failure text.
bool port_channel_open(card_ipc_channel_s* ch, port_cmd_ctxt_s& ctxt);

// The start of every port worker: opens the channel, reads the prefix, and
// the card's ports when none were named. false with the context's status -1
// and its error set.
bool port_worker_begin(card_ipc_channel_s* ch, port_cmd_ctxt_s& ctxt);

// A port worker's whole run for a message asked per port with the ifindex
// alone: port_worker_begin, then per port one exchange into a zeroed reply
// record, handed to keep(ifindex, reply). The first failure ends the card
// (status -1, its text in error); the ports kept before it stay.
template <class Rsp, class Ctx, class Keep>
void port_worker_each(Ctx& ctxt, const card_msg_def_s<port_ifindex_req_s, Rsp>& msg, Keep&& keep) {
    card_ipc_channel_s ch;
    if (!port_worker_begin(&ch, ctxt)) return;
    for (uint32_t ifindex : ctxt.ifindexes) {
        Rsp rsp{};
        ctxt.error = card_ipc_exchange(&ch, ctxt.card, msg, port_ifindex_req_s{ifindex}, &rsp);
        if (!ctxt.error.empty()) {
            ctxt.status = -1;
            return;
        }
        keep(ifindex, rsp);
    }
}
