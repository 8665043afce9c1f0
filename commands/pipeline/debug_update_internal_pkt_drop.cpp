/*
 * Turns packet drop on or off through the shared chip knob runner, and passes the drop frequency
 * along with the switch.
 */
#include "commands/pipeline/debug_update_internal_pkt_drop.h"

#include "app/runtime/card_flags.h"
#include "asicpd_ostrel/asicpd.h"
#include "commands/pipeline/chip_knob.h"

using Cobalt::detail::Command;

namespace {

uint32_t packet_drop_knob(const chip_knob_ctxt_s& c) { return asic_set_packet_drop(c.enable != 0, c.value); }

// With --enable and no --frequency, the Required rule fires before the missing-switch check; a
// frequency of 4096 or more fails Range whether the switch enables or disables.
constexpr Cobalt::FlagRule k_rules[] = {
    k_knob_switch_exclusive,
    Cobalt::Required("frequency", "ERROR - Specify valid frequency value > 0\n").When("enable"),
    k_knob_switch_required,
    // The chip keeps 12 bits of it.
    Cobalt::Range("frequency", 0, 4095, "ERROR - Invalid value specified for \"--frequency\", max allowed is {max}\n"),
};

}  // namespace

void DebugUpdateInternalPktDropCommand::RegisterFlags() {
    register_card_flags(this);
    register_knob_switch_flags(this, "Enable packet drop", "Disable packet drop");
    // A frequency of 0 is treated as not given, so --enable --frequency 0 is refused.
    register_knob_value_flag(this, &frequency, "frequency", "Specify packet drop frequency (like 1 in 100)",
                             "packet-drop-frequency");
}

int DebugUpdateInternalPktDropCommand::Run(const std::vector<std::string>& args) {
    // line_blank puts a blank before the newline of the result line.
    return chip_knob_run(this, {.name = "packet-drop",
                                .knob = packet_drop_knob,
                                .enable = enable,
                                .value = frequency,
                                .rules = k_rules,
                                .line_blank = true});
}
