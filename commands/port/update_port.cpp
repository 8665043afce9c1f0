/*
 * Updates port settings by reading each port's current record from the card and writing back a
 * merged settings block. Run turns the flags into a settings block plus a mask of the fields asked
 * for, and card_action_run hands both to update_port_cb through the fill lambda. The callback
 * opens the card channel and lists the card's ports when none were named. For each port,
 * port_update_one does the PORT_INFO read, port_settings_merge and the PORT_UPDATE write. The flag
 * rules require exactly one of --port and --all, allow --card and --bdf only with --all, and need
 * at least one setting.
 */
#include "commands/port/update_port.h"

#include <cstdio>

#include "app/card_ipc.h"
#include "app/card_run.h"
#include "commands/port/port_breakout.h"
#include "commands/port/port_stats.h"
#include "commands/port/update_port_xcvr.h"

using Cobalt::detail::Command;
using Cobalt::detail::Convert;

namespace {

// The usage's later lines line up under its first in the flag listing.
const std::string& loopback_usage() {
    // The 72 spaces indent each continuation line to the usage column. The string is built once on
    // the first call; being static, the returned reference stays valid for the program's life.
    static const std::string usage = "Specify port loopback mode - phy, pcs,\n" + std::string(72, ' ') +
                                     "xcvr-host-input, xcvr-host-output,\n" + std::string(72, ' ') +
                                     "xcvr-media-input, xcvr-media-output, none";
    return usage;
}

constexpr std::string_view k_up_down[] = {"up", "down"};
constexpr std::string_view k_enable_disable[] = {"enable", "disable"};
constexpr std::string_view k_loopback_modes[] = {"phy",
                                                 "pcs",
                                                 "xcvr-host-input",
                                                 "xcvr-host-output",
                                                 "xcvr-media-input",
                                                 "xcvr-media-output",
                                                 "none"};
constexpr std::string_view k_pause_types[] = {"link", "pfc", "none"};
// Naming any one of these flags satisfies the OneRequired rule below; --port, --all, --card or
// --bdf alone do not.
constexpr std::string_view k_settings[] = {"admin-state", "auto-neg",  "loopback-mode", "pause-type",
                                           "rx-pause",    "tx-pause", "mtu"};
// One message serves both refusals, since --card and --bdf are refused under the same condition.
constexpr char k_port_with_card[] = "ERROR - \"--card\" or \"--bdf\" cannot be specified without \"--all\"\n\n";

// The rules check that --port and --all are not combined and one of them is given, that --card and
// --bdf come only with --all, that each choice flag holds one of its listed words, that at least
// one setting is named, and that mtu lies in 64-9216.
constexpr Cobalt::FlagRule k_update_port_rules[] = {
    Cobalt::Exclusive("port", "all", "ERROR - Cannot specify both \"--port\" and \"--all\"\n"),
    Cobalt::Refused("card", k_port_with_card).When("port").Help(),
    Cobalt::Refused("bdf", k_port_with_card).When("port").Help(),
    Cobalt::OneRequired("port", "all", "ERROR - \"--port\" or \"--all\" is mandatory\n\n").Help(),
    Cobalt::Choice("admin-state", k_up_down, "ERROR - Invalid value specified for \"--admin-state\"\n\n").Help(),
    Cobalt::OneRequired(k_settings, "ERROR - No modifiable parameter specified to update the port\n\n").Help(),
    Cobalt::Choice("auto-neg", k_enable_disable, "ERROR - Invalid value specified for \"--auto-neg\"\n\n").Help(),
    Cobalt::Choice("loopback-mode", k_loopback_modes,
                   "ERROR - Invalid value specified for \"--loopback-mode, refer to help\"\n\n")
        .Help(),
    Cobalt::Choice("pause-type", k_pause_types, "ERROR - Invalid value specified for \"--pause-type\"\n\n").Help(),
    Cobalt::Choice("rx-pause", k_enable_disable, "ERROR - Invalid value specified for \"--rx-pause\"\n\n").Help(),
    Cobalt::Choice("tx-pause", k_enable_disable, "ERROR - Invalid value specified for \"--tx-pause\"\n\n").Help(),
    Cobalt::Range("mtu", 64, 9216,
                  "ERROR - Invalid value specified for \" --mtu\", value must be in the range 64-9216\n\n")
        .Help(),
};

// A port record's reply: its own texts name the port, and only status 0 will do.
std::string port_info_wording(const card_msg_fail_s& f) {
    // A card-side error gets the generic command wording; every other fault gets the port-change
    // wording shared with the update step.
    return f.result.fault == CARD_MSG_CARD_ERR ? card_msg_wording_cmd(f) : port_change_wording(f);
}

// One port: its record read, its settings written back. "" or the failure text.
std::string port_update_one(card_ipc_channel_s* ch, const port_update_ctxt_s& ctxt, uint32_t ifindex) {
    // 32 bytes hold the suffix for any 32-bit ifindex: ", ifindex 0x" is 12 characters, plus at
    // most 8 hex digits and the terminator, 21 in all.
    char port[32];
    snprintf(port, sizeof(port), ", ifindex 0x%x", ifindex);
    // Both verbs carry the port's ifindex, so a failure text says which port and which step
    // failed.
    const std::string info_verb = std::string("get port information") + port;
    const std::string update_verb = std::string("update port") + port;

    auto info_msg = k_port_info_get_msg.worded("PORT_INFO", info_verb.c_str());
    // Only a status of 0 passes this exchange; any other status becomes an error text.
    info_msg.flags |= CARD_MSG_STATUS_ZERO_ONLY;
    port_info_get_rsp_s info{};
    // The request names only the ifindex, and the reply fills info. A failure is worded by
    // port_info_wording.
    std::string err = card_ipc_exchange(ch, ctxt.card, info_msg, port_info_get_req_s{ifindex, 0, {}}, &info,
                                        {.strict = true, .wording = port_info_wording});
    // No write is attempted when the read fails, so that port keeps its settings untouched.
    if (!err.empty()) return err;

    // Starting from the record just read means every setting the user did not name is sent back as
    // the card reported it.
    const port_settings_s settings = port_settings_merge(port_settings_of(info), ctxt.settings, ctxt.update_mask);
    port_status_rsp_s rsp{};
    // The reply lands in rsp, but only the returned text is used: "" means the port was updated.
    return card_ipc_exchange(ch, ctxt.card, k_port_update_msg.worded("PORT_UPDATE", update_verb.c_str()), settings,
                             &rsp, {.strict = true, .wording = port_change_wording});
}

}  // namespace

// Copies read, then overwrites each field whose bit is set in mask with the one from want. cfg and
// cfg_flags are packed, so single subfields are moved with port_bits_get and port_bits_set instead
// of whole-word copies. Example: mask = PORT_UPDATE_MTU | PORT_UPDATE_RX_PAUSE takes mtu and the
// rx-pause bit from want and everything else from read. A mask of 0 returns read unchanged.
port_settings_s port_settings_merge(const port_settings_s& read, const port_settings_s& want, uint16_t mask) {
    struct bits_s {
        uint16_t bit;
        port_bits_s field;
    };
    // Subfields of cfg, each paired with the mask bit that selects it.
    static constexpr bits_s k_cfg[] = {{PORT_UPDATE_ADMIN_STATE, PORT_CFG_ADMIN_STATE},
                                       {PORT_UPDATE_LOOPBACK_SHORT, PORT_CFG_LOOPBACK},
                                       {PORT_UPDATE_PAUSE_TYPE, PORT_CFG_PAUSE}};
    // Subfields of the 8-bit cfg_flags. The cast on each write keeps the result within uint8_t.
    static constexpr bits_s k_flags[] = {{PORT_UPDATE_AUTONEG, PORT_CFG_AUTONEG},
                                         {PORT_UPDATE_RX_PAUSE, PORT_CFG_RX_PAUSE},
                                         {PORT_UPDATE_TX_PAUSE, PORT_CFG_TX_PAUSE}};
    port_settings_s out = read;
    for (const bits_s& b : k_cfg) {
        if (mask & b.bit) out.cfg = port_bits_set(out.cfg, b.field, port_bits_get(want.cfg, b.field));
    }
    for (const bits_s& b : k_flags) {
        if (mask & b.bit) {
            out.cfg_flags = static_cast<uint8_t>(port_bits_set(out.cfg_flags, b.field, port_bits_get(want.cfg_flags, b.field)));
        }
    }
    // mtu and loopback are whole fields, copied directly. PORT_UPDATE_LOOPBACK selects the
    // separate loopback byte, while PORT_UPDATE_LOOPBACK_SHORT selects the loopback subfield of
    // cfg.
    if (mask & PORT_UPDATE_MTU) out.mtu = want.mtu;
    if (mask & PORT_UPDATE_LOOPBACK) out.loopback = want.loopback;
    return out;
}

void update_port_cb(port_update_ctxt_s& ctxt) {
    card_ipc_channel_s ch;
    // When the channel cannot be opened, the callback returns at once and leaves status and error
    // as port_channel_open set them.
    if (!port_channel_open(&ch, ctxt)) return;
    // Without --port the ifindex list is empty, so it is filled with the card's own ports. If the
    // listing fails, the card ends with status -1 and the error text that call wrote.
    if (ctxt.ifindexes.empty() && port_ifindex_list_get(&ch, ctxt.card, &ctxt.ifindexes, &ctxt.error) != 0) {
        ctxt.status = -1;
        return;
    }
    // Status stays 0 unless some port fails below. A card that lists no ports ends with status 0
    // and no exchanges.
    ctxt.status = 0;
    for (uint32_t ifindex : ctxt.ifindexes) {
        std::string err = port_update_one(&ch, ctxt, ifindex);
        if (!err.empty()) {
            // The later ports are still changed; the text names the last port that failed.
            ctxt.status = -1;
            ctxt.error = std::move(err);
        }
    }
}

void UpdatePortCommand::RegisterFlags() {
    register_port_uuid_flag(this);
    Command::AddFlag(this, &admin_state, "admin-state",
                     {.shorthand = "a", .usage = "Set port admin state - up or down ", .value_name = "admin-state up|down"});
    Command::AddFlag(this, &auto_neg, "auto-neg",
                     {.usage = "Enable/Disable auto-neg using enable | disable", .value_name = "auto-neg enable|disable"});
    Command::AddFlag(this, &loopback_mode, "loopback-mode", {.usage = loopback_usage(), .value_name = "loopback-mode"});
    Command::AddFlag(this, &mtu, "mtu",
                     {.usage = "Specify port MTU",
                      .value_name = "mtu-in-bytes",
                      .default_value = 0,
                      .unset = Cobalt::Unset::kDefault});
    Command::AddFlag(this, &pause_type, "pause-type",
                     {.usage = "Specify pause-type - link, pfc, none ", .value_name = "pause-type link|pfc|none"});
    Command::AddFlag(this, &rx_pause, "rx-pause",
                     {.usage = "Enable or disable rx pause using enable | disable", .value_name = "rx-pause enable|disable"});
    Command::AddFlag(this, &tx_pause, "tx-pause",
                     {.usage = "Enable or disable tx pause using enable | disable", .value_name = "tx_pause enable|disable"});
    Command::AddFlag(this, &all, "all", {.usage = "Update all ports"});
    Command::AddFlag(this, &card, "card",
                     {.shorthand = "c",
                      .usage = "Specify NIC UUIDs as comma separated list; can only be used with \"--all\" option",
                      .value_name = "card-uuid1, card-uuid2, ..."});
    Command::AddFlag(this, &bdf, "bdf",
                     {.shorthand = "b",
                      .usage = "Specify NIC PCIe BDFs as comma separated list; can only be used with \"--all\" option",
                      .value_name = "card-bdf1, card-bdf2, ..."});
    // The rules are attached after every flag they name has been registered.
    Command::AddFlagRules(this, k_update_port_rules);
}

// Adds the breakout and transceiver subcommands under this node.
void UpdatePortCommand::CreateChildren(std::shared_ptr<Command> node) {
    node->AddCommand(Convert<UpdatePortBreakoutCommand>{}());
    node->AddCommand(Convert<UpdatePortTransceiverCommand>{}());
}

int UpdatePortCommand::Run(const std::vector<std::string>& args) {
    port_settings_s settings{};
    uint16_t mask = 0;
    // Each helper writes one subfield of the local block and sets its bit in mask, so
    // port_settings_merge later takes just that subfield from it.
    const auto set_cfg = [&](port_update_mask_e bit, port_bits_s field, uint32_t v) {
        settings.cfg = port_bits_set(settings.cfg, field, v);
        mask |= bit;
    };
    const auto set_flag = [&](port_update_mask_e bit, port_bits_s field, const std::string& v) {
        // Any value other than "enable" writes 0; the Choice rules admit only enable or disable.
        settings.cfg_flags = static_cast<uint8_t>(port_bits_set(settings.cfg_flags, field, v == "enable"));
        mask |= bit;
    };
    // "up" writes 1 and "down" writes 2 into the admin-state subfield.
    if (!admin_state.empty()) set_cfg(PORT_UPDATE_ADMIN_STATE, PORT_CFG_ADMIN_STATE, admin_state == "up" ? 1 : 2);
    if (!auto_neg.empty()) set_flag(PORT_UPDATE_AUTONEG, PORT_CFG_AUTONEG, auto_neg);
    // Transceiver modes go to the separate loopback byte with codes 4 to 7 under
    // PORT_UPDATE_LOOPBACK. phy, pcs and none go to the cfg subfield instead.
    if (!loopback_mode.empty()) {
        static constexpr struct {
            const char* name;
            uint8_t code;
        } k_xcvr[] = {{"xcvr-host-input", 4}, {"xcvr-host-output", 5}, {"xcvr-media-input", 6}, {"xcvr-media-output", 7}};
        bool xcvr = false;
        // The loop checks every entry without stopping; the names are distinct, so at most one
        // matches.
        for (const auto& m : k_xcvr) {
            if (loopback_mode == m.name) {
                settings.loopback = m.code;
                mask |= PORT_UPDATE_LOOPBACK;
                xcvr = true;
            }
        }
        if (!xcvr) {
            // "none" clears both forms; "phy" and "pcs" leave the transceiver's byte as it is.
            set_cfg(PORT_UPDATE_LOOPBACK_SHORT, PORT_CFG_LOOPBACK, loopback_mode == "phy" ? 2 : loopback_mode == "pcs" ? 3 : 0);
            if (loopback_mode == "none") {
                settings.loopback = 0;
                mask |= PORT_UPDATE_LOOPBACK;
            }
        }
    }
    // 0 is the value when --mtu is not given. A given value is held by the Range rule to 64-9216,
    // which fits the 16-bit field.
    if (mtu != 0) {
        settings.mtu = static_cast<uint16_t>(mtu);
        mask |= PORT_UPDATE_MTU;
    }
    if (!pause_type.empty()) {
        // link writes 1, pfc writes 2 and none writes 0 into the pause subfield.
        set_cfg(PORT_UPDATE_PAUSE_TYPE, PORT_CFG_PAUSE, pause_type == "link" ? 1 : pause_type == "pfc" ? 2 : 0);
    }
    if (!rx_pause.empty()) set_flag(PORT_UPDATE_RX_PAUSE, PORT_CFG_RX_PAUSE, rx_pause);
    if (!tx_pause.empty()) set_flag(PORT_UPDATE_TX_PAUSE, PORT_CFG_TX_PAUSE, tx_pause);

    // settings and mask are captured by value, so every context the fill lambda fills gets the
    // same copy of the block and mask built above.
    return card_action_run<port_update_ctxt_s>(this, {.work = {.cb = update_port_cb,
                                                               .timeout_s = 45,
                                                               .fill = [settings, mask](port_update_ctxt_s& c) {
                                                                   c.settings = settings;
                                                                   c.update_mask = mask;
                                                               }}});
}
