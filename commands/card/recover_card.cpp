#include "commands/card/recover_card.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "app/card_flags.h"
#include "app/card_select.h"
#include "app/card_workers.h"
#include "app/runtime.h"
#include "commands/card/card_reset_worker.h"
#include "nic_ipc/nic_ipc_pci.h"
#include "sdk/include/sdk/bdf.h"
#include "sdk/include/sdk/pci_ids.h"

using Cobalt::detail::Command;

namespace {

// A card needs recovery when its IPC channel does not open; one that opens
// is closed again untouched.
bool card_unreachable(const std::string& bdf) {
    nic_ipc_handle_s ipc;
    if (nic_ipc_open(&ipc, bdf.c_str()) < 0) return true;
    nic_ipc_close(&ipc);
    return false;
}

void unreachable_add(std::vector<std::string>* list, const std::string& bdf) {
    if (std::find(list->begin(), list->end(), bdf) == list->end() && card_unreachable(bdf)) list->push_back(bdf);
}

// Every card function of the maker on the host; a listing that fails finds
// none (the closing list then fails the command).
void all_unreachable(std::vector<std::string>* list) {
    char slots[NIC_IPC_MAX_CARDS][NIC_IPC_BDF_SLOT];
    int32_t n = nic_ipc_card_pcie_devices(sdk::pci::VENDOR_ID, nic_ipc_asic_pcie_device_id(), slots,
                                          NIC_IPC_MAX_CARDS);
    for (int32_t i = 0; i < n && i < NIC_IPC_MAX_CARDS; i++) {
        const std::string bdf(slots[i], strnlen(slots[i], NIC_IPC_BDF_SLOT));
        // The BDF names a lock file and sysfs paths.
        if (sdk::bdf_format_ok(bdf)) unreachable_add(list, bdf);
    }
}

// The cards found now: "Id" and "PCIe BDF" between two lines of 64 dashes,
// one line per card, an empty line. 0, or -1 when the selection failed or
// could not read a card.
int32_t found_cards_print() {
    std::string uuids, bdfs;
    std::vector<card_s> cards;
    std::vector<std::string> failed;
    if (card_select(uuids, bdfs, &cards, &failed, 0) != 0) return -1;
    print_separator(64, stdout);
    printf("%-40s%-15s\n", "Id", "PCIe BDF");
    print_separator(64, stdout);
    for (const auto& card : cards) printf("%s : (%s)\n", card.uuid.c_str(), card.bdf.c_str());
    fputs("\n", stdout);
    return failed.empty() ? 0 : -1;
}

constexpr Cobalt::FlagRule k_rules[] = {
    Cobalt::OneRequired("bdf", "all",
                        "ERROR - Incorrect usage, specify \"--bdf\" to recover a specific card or \"--all\" to "
                        "recover all cards\n\n")
        .Help(),
};

}  // namespace

void RecoverCardCommand::RegisterFlags() {
    Command::AddPersistentFlag(this, &bdf, "bdf",
                               {.shorthand = "b", .usage = k_bdf_flag_usage, .value_name = k_bdf_flag_value_name});
    Command::AddFlag(this, &all, "all", {.usage = "Recover all cards"});
    Command::AddFlagRules(this, k_rules);
}

int RecoverCardCommand::Run(const std::vector<std::string>& args) {
    if (all) {
        all_unreachable(&bdfs);
    } else {
        std::erase(bdf, ' ');
        std::vector<std::string> named;
        std::string bad;
        if (card_bdf_list_parse(bdf, &named, &bad) != 0) {
            fprintf(stderr, "ERROR - Invalid value %s specified for card BDF\n\n", bad.c_str());
            return -1;
        }
        for (const auto& name : named) unreachable_add(&bdfs, name);
    }
    // One worker per card, at most as many as one command handles.
    if (card_max_check(bdfs.size()) != 0) return -1;

    int32_t rc = card_reset_prepare();
    if (rc != 0) return rc;

    const size_t n = bdfs.size();
    const uint32_t delay = static_cast<uint32_t>(2 * n + 15);
    auto ctxts = card_workers_run<card_recover_ctxt_s>(
        bdfs, {.cb = card_recover_cb,
               .timeout_s = static_cast<int>(34 * n + 50),
               .fixed_timeout = true,
               .fill = [&](card_recover_ctxt_s& c) { c.delay = delay; }});
    int result = 0;
    for (const auto& ctxt : ctxts) {
        if (ctxt->status == 0) continue;
        fputs(nic_msg_format(ctxt->card, ctxt->error + "\n").c_str(), stdout);
        result = ctxt->status;
    }
    return found_cards_print() == 0 ? result : -1;
}
