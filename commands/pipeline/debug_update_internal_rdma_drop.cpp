/*
 * Turns the card's RDMA packet drop test on or off from the command's flags. Run checks the card
 * selection and the --enable/--disable rules. rdma_drop_params_from then turns the remaining flags
 * into one rdma_drop_params_s, stopping at the first value out of range. That struct is copied
 * into every selected card's context, and rdma_drop_upd_cb sends it as one RDMA_DROP_UPDATE
 * request per card. Each card's line reports Successful or Unsuccessful.
 */
#include "commands/pipeline/debug_update_internal_rdma_drop.h"

#include <cstdio>

#include "app/runtime/card_flags.h"
#include "app/runtime/card_ipc.h"
#include "app/runtime/card_run.h"

using Cobalt::detail::Command;

namespace {

// The card's counters behind these values are 24 bits wide.
constexpr uint32_t k_p4_limit = 0xFFFFFF;

// Builds the refusal for a value over the 24-bit limit; frequency 16777216, for example, gives
// "ERROR - --frequency 16777216 exceeds 24-bit P4 limit (16777215)".
std::string limit_text(const char* flag, uint32_t value, uint32_t max) {
    char b[160];
    snprintf(b, sizeof(b), "ERROR - --%s %u exceeds 24-bit P4 limit (%u)\n", flag, value, max);
    return b;
}

// Checked after the card selection, before the values.
constexpr Cobalt::FlagRule k_switch_rules[] = {
    Cobalt::Exclusive("enable", "disable", "ERROR - Specify only either --enable or --disable\n"),
    Cobalt::OneRequired("enable", "disable", "ERROR - Specify either --enable or --disable\n"),
};

}  // namespace

void DebugUpdateInternalRdmaDropCommand::RegisterFlags() {
    register_card_flags(this);
    Command::AddFlag(this, &enable, "enable", {.usage = "Enable RDMA drop test"});
    Command::AddFlag(this, &disable, "disable", {.usage = "Disable RDMA drop test"});
    Command::AddFlag(this, &drop_type, "drop-type",
                     {.usage = "Drop mode: 'rand' (random frequency) or 'cont' "
                               "(continuous burst)"});
    Command::AddFlag(this, &frequency, "frequency",
                     {.usage = "Drop frequency (1 in N packets, required for --drop-type rand)",
                      .value_name = "rdma-drop-frequency"});
    // 0x3FF sets bits 0 to 9, every type listed; the field's initial value in the class is the
    // same.
    Command::AddFlag(this, &packet_types, "packet-types",
                     {.usage = "Packet type bitmap (bit0:ACK bit1:REL_SACK "
                               "bit2:REL_NACK bit3:REL_PROBE "
                               "bit4:WRITE_FIRST bit5:WRITE_ONLY "
                               "bit6:WRITE_ONLY_WITH_IMM bit7:WRITE_MIDDLE "
                               "bit8:WRITE_LAST bit9:WRITE_LAST_WITH_IMM, 0=all "
                               "types, default 0x3ff)",
                      .value_name = "rdma-drop-packet-types",
                      .default_value = 0x3FF});
    Command::AddFlag(
        this, &cont_drop_count, "cont-drop-count",
        {.usage = "Continuous drop count (packets to drop consecutively)", .value_name = "rdma-drop-cont-count"});
    Command::AddFlag(this, &drop_after, "drop-after",
                     {.usage = "Number of initial packets to pass through before "
                               "drop rules take effect, "
                               "0=drop immediately",
                      .value_name = "rdma-drop-after"});
    Command::AddFlag(this, &ignore_retx, "ignore-retx",
                     {.usage = "Ignore retransmission packets when dropping "
                               "(0=drop retx, 1=skip retx)",
                      .value_name = "drop-ignore-retx"});
}

// Starts from a zeroed struct, so a refusal or --disable leaves enable at 0. Only the --enable
// path checks values; with --disable they are copied as given. Traced: --enable --drop-type rand
// --frequency 100 gives drop_type RAND, enable 1, frequency 100 and pkt_type_mask 0x3FF, the
// default.
std::string rdma_drop_params_from(const DebugUpdateInternalRdmaDropCommand& cmd, rdma_drop_params_s* params) {
    *params = rdma_drop_params_s{};
    if (cmd.enable) {
        if (cmd.drop_type.empty()) return "ERROR - Specify --drop-type ('rand' or 'cont') when enabling\n";
        if (cmd.drop_type == "rand") {
            params->drop_type = RDMA_DROP_TYPE_RAND;
            // Each drop type requires only its own count to be nonzero; the other count is still
            // limit-checked and sent.
            if (cmd.frequency == 0) return "ERROR - --frequency must be > 0 for --drop-type rand\n";
        } else if (cmd.drop_type == "cont") {
            params->drop_type = RDMA_DROP_TYPE_CONT;
            if (cmd.cont_drop_count == 0) return "ERROR - --cont-drop-count must be > 0 for --drop-type cont\n";
        } else {
            return "ERROR - Invalid --drop-type '" + cmd.drop_type + "', use 'rand' or 'cont'\n";
        }
        // The limits apply to all three counts whatever the drop type, and the first value over
        // 0xFFFFFF ends the checks.
        if (cmd.frequency > k_p4_limit) return limit_text("frequency", cmd.frequency, k_p4_limit);
        if (cmd.cont_drop_count > k_p4_limit) return limit_text("cont-drop-count", cmd.cont_drop_count, k_p4_limit);
        if (cmd.drop_after > k_p4_limit) return limit_text("drop-after", cmd.drop_after, k_p4_limit);
        if (cmd.ignore_retx > 1) {
            return "ERROR - --ignore-retx " + std::to_string(cmd.ignore_retx) + " exceeds 0 or 1 (1)\n";
        }
        // Cut to 16 bits, 0x10000 would become 0, which asks for every type.
        if (cmd.packet_types > 0xFFFF) {
            return "ERROR - Invalid value specified for \"--packet-types\", max "
                   "allowed is 65535\n";
        }
        // Set last, so enable is 1 only when every check above passed.
        params->enable = 1;
    }
    params->frequency = cmd.frequency;
    params->pkt_type_mask = static_cast<uint16_t>(cmd.packet_types);
    params->cont_drop_count = cmd.cont_drop_count;
    params->drop_after = cmd.drop_after;
    params->ignore_retx = static_cast<uint8_t>(cmd.ignore_retx);
    return "";
}

// The reply's status is not read: success only means that card_ipc_request returned empty error
// text.
void rdma_drop_upd_cb(rdma_drop_upd_ctxt_s& ctxt) {
    pipeline_status_rsp_s rsp{};
    ctxt.error = card_ipc_request(ctxt.card, k_rdma_drop_update_msg, ctxt.params, &rsp);
    ctxt.status = ctxt.error.empty() ? 0 : -1;
}

// params is a local shared by reference. The checks lambda must fill it before the fill lambda
// copies it into each card's context, so every card gets the same parameters. A refusal prints its
// text to stderr and makes the checks return -1.
int DebugUpdateInternalRdmaDropCommand::Run(const std::vector<std::string>& args) {
    rdma_drop_params_s params{};
    return card_action_run<rdma_drop_upd_ctxt_s>(
        this, {
                  .checks = [this, &params]() -> int32_t {
                      // The switch rules come first, so a missing or doubled switch is reported
                      // before any value.
                      if (Cobalt::detail::CheckFlags(this, k_switch_rules) != 0) return -1;
                      const std::string refused = rdma_drop_params_from(*this, &params);
                      if (refused.empty()) return 0;
                      fputs(refused.c_str(), stderr);
                      return -1;
                  },
                  .work = {.cb = rdma_drop_upd_cb, .timeout_s = 10, .fill = [&params](auto& c) { c.params = params; }},
                  .line =
                      [](const rdma_drop_upd_ctxt_s& c) {
                          return nic_msg_format(c.card, c.status == 0 ? "Successful \n" : "Unsuccessful \n");
                      },
              });
}
