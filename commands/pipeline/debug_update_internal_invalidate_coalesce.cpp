#include "commands/pipeline/debug_update_internal_invalidate_coalesce.h"

#include "app/runtime/card_flags.h"
#include "asicpd_ostrel/asicpd.h"
#include "commands/pipeline/chip_knob.h"

using Cobalt::detail::Command;

namespace {

uint32_t invalidate_coalesce_knob(const chip_knob_ctxt_s& c) {
    return asic_set_invalidate_coalesce(c.enable != 0, c.value);
}

}  // namespace

void DebugUpdateInternalInvalidateCoalesceCommand::RegisterFlags() {
    register_card_flags(this);
    Command::AddFlag(this, &enable, "enable", {.usage = "Enable invalidate coalescing"});
    Command::AddFlag(this, &disable, "disable", {.usage = "Disable invalidate coalescing"});
    Command::AddFlag(
        this, &timeout, "timeout",
        {.usage = "Specify invalidate coalesce timeout in nanosecs", .value_name = "invalidate-coalesce-timeout"});
}

int DebugUpdateInternalInvalidateCoalesceCommand::Run(const std::vector<std::string>& args) {
    const auto checks = [this]() -> std::string {
        if (enable && disable) return "ERROR - Specify only either enable or disable\n";
        if (enable && timeout == 0) return "ERROR - Specify valid timeout value > 0\n";
        if (!enable && !disable) return "ERROR - Specify either enable or disable\n";
        // The chip keeps it in 16 bits of 2 ns, for a disable too.
        return chip_knob_max_check("timeout", timeout, 131071);
    };
    return chip_knob_run(this, {.name = "invalidate-coalesce",
                                .knob = invalidate_coalesce_knob,
                                .enable = enable,
                                .value = timeout,
                                .checks = checks,
                                .line_blank = true});
}
