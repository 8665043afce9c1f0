#include "commands/pipeline/debug_update_internal_pkt_drop.h"

#include "app/runtime/card_flags.h"
#include "asicpd_ostrel/asicpd.h"
#include "commands/pipeline/chip_knob.h"

using Cobalt::detail::Command;

namespace {

uint32_t packet_drop_knob(const chip_knob_ctxt_s& c) { return asic_set_packet_drop(c.enable != 0, c.value); }

}  // namespace

void DebugUpdateInternalPktDropCommand::RegisterFlags() {
    register_card_flags(this);
    Command::AddFlag(this, &enable, "enable", {.usage = "Enable packet drop"});
    Command::AddFlag(this, &disable, "disable", {.usage = "Disable packet drop"});
    Command::AddFlag(this, &frequency, "frequency",
                     {.usage = "Specify packet drop frequency (like 1 in 100)", .value_name = "packet-drop-frequency"});
}

int DebugUpdateInternalPktDropCommand::Run(const std::vector<std::string>& args) {
    const auto checks = [this]() -> std::string {
        if (enable && disable) return "ERROR - Specify only either enable or disable\n";
        if (enable && frequency == 0) return "ERROR - Specify valid frequency value > 0\n";
        if (!enable && !disable) return "ERROR - Specify either enable or disable\n";
        // The chip keeps 12 bits of it.
        return chip_knob_max_check("frequency", frequency, 4095);
    };
    return chip_knob_run(this, {.name = "packet-drop",
                                .knob = packet_drop_knob,
                                .enable = enable,
                                .value = frequency,
                                .checks = checks,
                                .line_blank = true});
}
