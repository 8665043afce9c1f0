// A stand-in action for the runner tests: stores a configuration preference
// mode on the selected cards through card_action_run, in the layout asked for.
//
//   action_probe [-c UUIDS] [-b BDFS] [--mode 1|2] [--layout 0|1|2] [--quiet]
//
// Prints what the runner prints; exit status the command's result.
#include <cstdlib>
#include <string>
#include <vector>

#include "api/jvx_state.h"
#include "app/runtime/card_flags.h"
#include "app/runtime/card_run.h"
#include "app/runtime/runtime.h"
#include "cli/cobalt.h"
#include "commands/card/update_card_config_pref.h"
#include "nic_ipc/card_channel.h"

namespace {

using Cobalt::detail::Command;

class ActionProbeCommand : public card_cmd_s {
public:
    Cobalt::Talkback talkback;
    unsigned int mode;
    unsigned int layout;
    bool quiet;

    static constexpr Cobalt::CommandInfo info{.use = "action_probe", .description = "Run one card action"};

    void RegisterFlags() {
        register_card_flags(this);
        Command::AddFlag(this, &mode, "mode", {.usage = "Preference mode", .value_name = "N", .default_value = 1});
        Command::AddFlag(this, &layout, "layout", {.usage = "Report layout", .value_name = "N"});
        Command::AddFlag(this, &quiet, "quiet", {.usage = "No error texts in the error pass"});
    }

    int Run(const std::vector<std::string>&) {
        const uint8_t preference = static_cast<uint8_t>(mode);
        return card_action_run<card_config_preference_update_ctxt_s>(this, {
            .work = {.cb = card_config_preference_update_cb,
                     .fill = [preference](auto& c) { c.preference = preference; }},
            .layout = static_cast<card_action_layout_e>(layout),
            .errors = {.blank_after_errors = true, .quiet = quiet},
        });
    }
};

}  // namespace

int main(int argc, char** argv) {
    g_ignore_ipc_err = getenv("IGNORE_IPC_ERR") != nullptr;
    jvx_init_params_s params{oper_dir_get(), conf_dir_get(), g_ignore_ipc_err};
    if (jvx_init(&params) != JVX_STATUS_OK) return 2;
    auto root = Cobalt::detail::Convert<ActionProbeCommand>{}();
    int rc = root->Execute(std::vector<std::string>(argv + 1, argv + argc));
    fflush(stdout);
    return rc;
}
