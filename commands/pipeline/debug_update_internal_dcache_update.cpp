#include "commands/pipeline/debug_update_internal_dcache_update.h"

#include "app/runtime/card_flags.h"
#include "asicpd_ostrel/asicpd.h"
#include "commands/pipeline/chip_knob.h"

using Cobalt::detail::Command;

namespace {

uint32_t dcache_update_knob(const chip_knob_ctxt_s& c) { return asic_set_dcache_update(c.enable != 0); }

}  // namespace

void DebugUpdateInternalDcacheUpdateCommand::RegisterFlags() {
    register_card_flags(this);
    Command::AddFlag(this, &enable, "enable", {.usage = "Enable dcache updates"});
    Command::AddFlag(this, &disable, "disable", {.usage = "Disable dcache updates"});
    Command::AddFlag(this, &dynamic, "dynamic", {.usage = "Enable dynamic dcache-update control by nicmgr"});
}

int DebugUpdateInternalDcacheUpdateCommand::Run(const std::vector<std::string>& args) {
    const auto checks = [this]() -> std::string {
        if (dynamic) return "ERROR - Not supported\n";
        if (enable && disable) return "ERROR - Specify only either enable or disable\n";
        if (!enable && !disable) return "ERROR - Specify either enable or disable\n";
        return "";
    };
    return chip_knob_run(this, {.name = "dcache-update",
                                .knob = dcache_update_knob,
                                .enable = enable,
                                .value = 0,
                                .checks = checks,
                                .line_blank = false});
}
