// A stand-in command for the selection tests: starts like tarvok, runs one
// card selection from its --card/--bdf words and prints what was selected.
//
//   select_probe [-c UUIDS] [-b BDFS] [--jvx] [--flags N]
//
// Prints "card <uuid> <bdf> <generation id>" per selected card and "failed
// <bdf>" per unreadable card (--jvx: "handle <uuid> <bdf>"); exit status 0, or
// 255 when the selection failed.
#include <cstdio>
#include <string>
#include <vector>

#include "api/jvx_state.h"
#include "app/card_cmd.h"
#include "app/card_flags.h"
#include "app/card_select.h"
#include "app/runtime.h"
#include "cardmsg/card_channel.h"
#include "cli/cobalt.h"

namespace {

class SelectProbeCommand : public card_cmd_s {
public:
    Cobalt::Talkback talkback;
    bool jvx;
    unsigned int flags;

    static constexpr Cobalt::CommandInfo info{.use = "select_probe", .description = "Run one card selection"};

    void RegisterFlags() {
        register_card_flags(this);
        Cobalt::detail::Command::AddFlag(this, &jvx, "jvx", {.usage = "Select card handles"});
        Cobalt::detail::Command::AddFlag(this, &flags, "flags", {.usage = "Selection flags", .value_name = "N"});
    }

    int Run(const std::vector<std::string>&) {
        if (jvx) {
            std::vector<jvx_card_handle_s> handles;
            if (card_select_jvx(card, bdf, &handles) != 0) return -1;
            for (const auto& h : handles) printf("handle %s %s\n", h.uuid.c_str(), h.bdf.c_str());
            return 0;
        }
        int32_t rc = flags ? card_select(card, bdf, &cards, &failed_cards, flags)
                           : card_cmd_select(this, {.form = CARD_SELECT_RECORDS});
        for (const auto& f : failed_cards) printf("failed %s\n", f.c_str());
        if (rc != 0) return -1;
        for (const auto& c : cards) printf("card %s %s %s\n", c.uuid.c_str(), c.bdf.c_str(), c.generation_id.c_str());
        return 0;
    }
};

}  // namespace

int main(int argc, char** argv) {
    g_ignore_ipc_err = getenv("IGNORE_IPC_ERR") != nullptr;
    jvx_init_params_s params{oper_dir_get(), conf_dir_get(), g_ignore_ipc_err};
    if (jvx_init(&params) != JVX_STATUS_OK) return 2;
    auto root = Cobalt::detail::Convert<SelectProbeCommand>{}();
    int rc = root->Execute(std::vector<std::string>(argv + 1, argv + argc));
    fflush(stdout);
    return rc;
}
