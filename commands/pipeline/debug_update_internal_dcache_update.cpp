/*
 * Switches dcache updates through the shared chip knob runner, and refuses the dynamic mode.
 */
#include "commands/pipeline/debug_update_internal_dcache_update.h"

#include "app/runtime/card_flags.h"
#include "asicpd_ostrel/asicpd.h"
#include "commands/pipeline/chip_knob.h"

using Cobalt::detail::Command;

namespace {

// Only the switch reaches the chip call; this knob has no number, which is why Run passes a value
// of 0.
uint32_t dcache_update_knob(const chip_knob_ctxt_s& c) { return asic_set_dcache_update(c.enable != 0); }

// Refused is listed first, so --dynamic fails with its own message before any switch rule is
// checked.
constexpr Cobalt::FlagRule k_rules[] = {
    Cobalt::Refused("dynamic", "ERROR - Not supported\n"),
    k_knob_switch_exclusive,
    k_knob_switch_required,
};

}  // namespace

void DebugUpdateInternalDcacheUpdateCommand::RegisterFlags() {
    register_card_flags(this);
    register_knob_switch_flags(this, "Enable dcache updates", "Disable dcache updates");
    Command::AddFlag(this, &dynamic, "dynamic", {.usage = "Enable dynamic dcache-update control by nicmgr"});
}

int DebugUpdateInternalDcacheUpdateCommand::Run(const std::vector<std::string>& args) {
    // With line_blank false the result line ends in a plain newline, unlike the coalesce and drop
    // knobs.
    return chip_knob_run(this, {.name = "dcache-update",
                                .knob = dcache_update_knob,
                                .enable = enable,
                                .value = 0,
                                .rules = k_rules,
                                .line_blank = false});
}
