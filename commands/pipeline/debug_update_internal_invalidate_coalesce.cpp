/*
 * Turns invalidate coalescing on or off through the shared chip knob runner, and passes the
 * time-out along with the switch.
 */
#include "commands/pipeline/debug_update_internal_invalidate_coalesce.h"

#include "app/runtime/card_flags.h"
#include "asicpd_ostrel/asicpd.h"
#include "commands/pipeline/chip_knob.h"

using Cobalt::detail::Command;

namespace {

uint32_t invalidate_coalesce_knob(const chip_knob_ctxt_s& c) {
    return asic_set_invalidate_coalesce(c.enable != 0, c.value);
}

// The order sets which message is shown: both switches give the exclusive error, and --enable with
// no time-out gives the Required one. Range applies with either switch, so --timeout 131072 is
// refused even with --disable.
constexpr Cobalt::FlagRule k_rules[] = {
    k_knob_switch_exclusive,
    Cobalt::Required("timeout", "ERROR - Specify valid timeout value > 0\n").When("enable"),
    k_knob_switch_required,
    // The chip keeps it in 16 bits of 2 ns, for a disable too.
    Cobalt::Range("timeout", 0, 131071, "ERROR - Invalid value specified for \"--timeout\", max allowed is {max}\n"),
};

}  // namespace

void DebugUpdateInternalInvalidateCoalesceCommand::RegisterFlags() {
    register_card_flags(this);
    register_knob_switch_flags(this, "Enable invalidate coalescing", "Disable invalidate coalescing");
    // A time-out of 0 counts as not given, and that is what Required rejects under --enable.
    register_knob_value_flag(this, &timeout, "timeout", "Specify invalidate coalesce timeout in nanosecs",
                             "invalidate-coalesce-timeout");
}

int DebugUpdateInternalInvalidateCoalesceCommand::Run(const std::vector<std::string>& args) {
    // The time-out goes to the chip in nanoseconds as typed, already bounded by the Range rule.
    return chip_knob_run(this, {.name = "invalidate-coalesce",
                                .knob = invalidate_coalesce_knob,
                                .enable = enable,
                                .value = timeout,
                                .rules = k_rules,
                                .line_blank = true});
}
