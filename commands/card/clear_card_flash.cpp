#include "commands/card/clear_card_flash.h"

#include <cstdio>

#include "api/jvx_fw_flash.h"
#include "app/runtime/card_run.h"

using Cobalt::detail::Command;

namespace {

constexpr Cobalt::FlagRule k_rules[] = {
    Cobalt::OneRequired("persistent-logs", "user-data",
                        "ERROR - \"--persistent-logs\" or \"--user-data\" flag is mandatory, can give both as well\n"),
};

}  // namespace

void ClearCardFlashCommand::RegisterFlags() {
    Command::AddFlag(this, &persistent_logs, "persistent-logs", {.usage = "Clear persistent logs from flash"});
    Command::AddFlag(this, &user_data, "user-data", {.usage = "Clear user data from flash"});
    Command::AddFlagRules(this, k_rules);
}

void clear_flash_content_cb(card_flash_clear_ctxt_s& ctxt) {
    ctxt.status = 0;
    jvx_card_flash_partition_erase_req_s req{{ctxt.card.uuid, ctxt.card.bdf}, ""};
    jvx_card_flash_partition_erase_rsp_s rsp;
    // Persistent logs first; a failed erase leaves the later partitions as they are.
    for (const auto& [chosen, partition] : {std::pair{ctxt.persistent_logs, "runtime-log"},
                                            std::pair{ctxt.user_data, "coredump"}}) {
        if (!chosen) continue;
        req.partition = partition;
        if (jvx_card_flash_partition_erase(&req, &rsp) != JVX_STATUS_OK) {
            ctxt.status = -1;
            ctxt.error = std::move(rsp.error);  // already carries the card prefix
            return;
        }
    }
}

int ClearCardFlashCommand::Run(const std::vector<std::string>& args) {
    const uint8_t logs = persistent_logs, data = user_data;
    // An erase takes long on a big partition; the wait is fixed whatever
    // TARVOK_CMD_TIMEOUT says.
    return card_action_run<card_flash_clear_ctxt_s>(this, {
        .work = {.cb = clear_flash_content_cb,
                 .timeout_s = 300,
                 .fixed_timeout = true,
                 .fill =
                     [logs, data](auto& c) {
                         c.persistent_logs = logs;
                         c.user_data = data;
                     },
                 // Signals held: a partition is erased whole; the engine
                 // begins none after a signal and its text says so.
                 .interrupt = [](card_flash_clear_ctxt_s&) {}},
        .layout = CARD_ACTION_ERRORS_FIRST,
    });
}
