// The base of every per-card command: its selection flags and what its
// selection found. A per-card command class derives from card_cmd_s and adds
// only its own flags:
//
//   class ShowMultiplaneStatusCommand : public card_cmd_s {
//   public:
//       Cobalt::Talkback talkback;
//       static constexpr Cobalt::CommandInfo info{...};
//       void RegisterFlags() { register_card_flags(this, {.json = "Display output in JSON format"}); }
//       int Run(const std::vector<std::string>& args);   // card_view_run / card_action_run
//   };
//
// register_card_flags (app/card_flags.h) binds --card, --bdf and --json to
// the members of the same names, register_port_uuid_flag (app/port_cmd.h)
// --port. The per-card runners (app/card_run.h) select the cards with
// card_cmd_select, in the form the worker's context asks for, and fill the
// members below; a command reads them only after the runner's selection.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "api/jvx_card_handle.h"
#include "app/card.h"
#include "cli/cobalt.h"

// Per card UUID, the ifindexes --port named on that card, in the order given.
using port_card_map_t = std::unordered_map<std::string, std::vector<uint32_t>>;
// Per card UUID, the port UUIDs of that card to work on, in the card's order.
using qos_port_map_t = std::unordered_map<std::string, std::vector<std::string>>;

struct card_cmd_s {
    // The flags; a command below the node that registers --card and --bdf
    // gets their values here when its cards are selected.
    std::string card;  // --card: card UUIDs
    std::string bdf;   // --bdf: card PCIe BDFs
    bool json = false;  // --json, for a view that has it
    std::string port;  // --port: port UUIDs, for a port or QoS command

    // The selection.
    std::vector<card_s> cards;               // the card records (CARD_SELECT_RECORDS, CARD_SELECT_PORTS)
    std::vector<jvx_card_handle_s> handles;  // the API's card handles (CARD_SELECT_HANDLES, CARD_SELECT_QOS_PORTS)
    // Cards found on the host whose records could not be read: each was
    // reported, and makes the command's result -1 while the others are served.
    std::vector<std::string> failed_cards;
    port_card_map_t card_ports;  // CARD_SELECT_PORTS with --port: the ports it named per card
    qos_port_map_t ports;        // CARD_SELECT_QOS_PORTS: the ports to work on per card
};

// How a command's cards are chosen; every form reads --card and --bdf under
// the same rules (app/card_select.h), and fails after its message on stderr.
enum card_select_form_e {
    // The form the worker's context asks for (app/card_run.h): handles for a
    // context that holds a jvx_card_handle_s, CARD_SELECT_PORTS for a port
    // worker's (port_cmd_ctxt_s), else records.
    CARD_SELECT_AUTO,
    // card_select: the card records into cards, the unreadable cards into
    // failed_cards.
    CARD_SELECT_RECORDS,
    // card_select_jvx: one handle per card into handles.
    CARD_SELECT_HANDLES,
    // With --port, its port UUIDs alone decide the cards (no --card or --bdf,
    // no operational-set filter, count or version check, no default
    // configuration replay) and card_ports gets the ports named per card;
    // else CARD_SELECT_RECORDS.
    CARD_SELECT_PORTS,
    // CARD_SELECT_HANDLES, then each card's port UUIDs from the card (its
    // port inventory) into ports; with a --port UUID only the first card that
    // reports it, with that one port, and no card at all when none does.
    CARD_SELECT_QOS_PORTS,
};

struct card_select_opts_s {
    card_select_form_e form = CARD_SELECT_AUTO;
    uint32_t flags = 0;  // CARD_SELECT_NO_OPER_SET, CARD_SELECT_NO_REPLAY (records and ports forms)
};

// The one selection of a per-card command: the flag values of the command's
// node ("card", "bdf", and "port" for the two port forms) into the members,
// then the form's selection into the selection members (appended). 0, or -1
// after the messages on stderr. form must not be CARD_SELECT_AUTO.
int32_t card_cmd_select(Cobalt::detail::CommandObject command, card_cmd_s* cmd, const card_select_opts_s& opts);
template <class X>
int32_t card_cmd_select(X* command, const card_select_opts_s& opts) {
    return card_cmd_select(Cobalt::detail::CommandObject(command), static_cast<card_cmd_s*>(command), opts);
}
