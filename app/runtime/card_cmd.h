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
// register_card_flags (app/runtime/card_flags.h) binds --card, --bdf and --json to
// the members of the same names, register_port_uuid_flag (app/runtime/port_cmd.h)
// --port, register_lif_flags (app/runtime/card_flags.h) --lif. The per-card
// runners (app/runtime/card_run.h) select the cards with card_cmd_select, in
// the form the worker's context asks for or the command names, and fill the
// members below; a command reads them only after the runner's selection.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "api/jvx_card_handle.h"
#include "app/runtime/card.h"
#include "cli/cobalt.h"

// Per card UUID, the ifindexes --port named on that card, in the order given.
using port_card_map_t = std::unordered_map<std::string, std::vector<uint32_t>>;
// Per card UUID, the port UUIDs of that card to work on, in the card's order.
using qos_port_map_t = std::unordered_map<std::string, std::vector<std::string>>;
// Per card UUID, the LIF UUIDs --lif named on that card, in the order given.
using lif_card_map_t = std::unordered_map<std::string, std::vector<std::string>>;

struct card_cmd_s {
    // The flags; a command below the node that registers --card and --bdf
    // gets their values here when its cards are selected.
    std::string card;  // --card: card UUIDs
    std::string bdf;   // --bdf: card PCIe BDFs
    bool json = false;  // --json, for a view that has it
    std::string port;  // --port: port UUIDs, for a port or QoS command
    std::string lif;   // --lif: LIF UUIDs (one for CARD_SELECT_LIF), for a LIF command

    // The selection.
    std::vector<card_s> cards;               // the card records (CARD_SELECT_RECORDS, CARD_SELECT_PORTS)
    std::vector<jvx_card_handle_s> handles;  // the API's card handles (CARD_SELECT_HANDLES, CARD_SELECT_QOS_PORTS)
    // Cards found on the host whose records could not be read: each was
    // reported, and makes the command's result -1 while the others are served.
    std::vector<std::string> failed_cards;
    port_card_map_t card_ports;  // CARD_SELECT_PORTS with --port: the ports it named per card
    qos_port_map_t ports;        // CARD_SELECT_QOS_PORTS: the ports to work on per card
    lif_card_map_t lif_map;      // CARD_SELECT_LIFS with --lif: the LIFs it named per card
};

// How a command's cards are chosen; every form reads --card and --bdf under
// the same rules (app/runtime/card_select.h), and fails after its message on stderr.
enum card_select_form_e {
    // The form the worker's context asks for (app/runtime/card_run.h): handles for a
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
    // One LIF: with --lif (one LIF UUID), the card that holds it alone, found
    // by lif_card_find (app/runtime/lif_cmd.h: no operational-set filter,
    // count, version check or replay); else CARD_SELECT_RECORDS.
    CARD_SELECT_LIF,
    // LIF lists: with --lif (LIF UUIDs), the cards that hold them, each at
    // its first mention, and lif_map the LIFs named per card
    // (lif_card_list_find); else CARD_SELECT_RECORDS.
    CARD_SELECT_LIFS,
    // The cards whose IPC channel does not open, by their BDFs alone (a card
    // to recover): of --bdf ("ERROR - Invalid value <piece> specified for card
    // BDF" after the BDF's own refusal), or with every_card every function of
    // the maker's ASIC; at most 16.
    CARD_SELECT_UNREACHABLE,
    // No selection: the cards the command put into cards itself (a run on
    // cards another selection found).
    CARD_SELECT_GIVEN,
};

struct card_select_opts_s {
    card_select_form_e form = CARD_SELECT_AUTO;
    uint32_t flags = 0;  // CARD_SELECT_NO_OPER_SET, CARD_SELECT_NO_REPLAY (records and ports forms)
    // --card and --bdf are not read (a command that finds its cards
    // otherwise, or has no command line): every card of the host.
    bool every_card = false;
    // CARD_SELECT_HANDLES: when --card and --bdf name no card, the command's
    // own handles into cmd->handles in place of every card of the host (a
    // command that takes the cards of another inventory); 0, or -1 after its
    // message.
    int32_t (*unnamed)(card_cmd_s* cmd) = nullptr;
};

// The one selection of a per-card command: the flag values of the command's
// node ("card", "bdf", "port" for the two port forms, "lif" for the LIF
// forms; a flag the node lacks reads as not given) into the members, then
// the form's selection into the selection members (appended). Every wait on
// a card ends by the command's deadline. 0, or -1 after the messages on
// stderr. form must not be CARD_SELECT_AUTO.
int32_t card_cmd_select(Cobalt::detail::CommandObject command, card_cmd_s* cmd, const card_select_opts_s& opts);
template <class X>
int32_t card_cmd_select(X* command, const card_select_opts_s& opts) {
    return card_cmd_select(Cobalt::detail::CommandObject(command), static_cast<card_cmd_s*>(command), opts);
}
