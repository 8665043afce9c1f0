// The card's PCIe Address Translation Service (ATS) setting, which its
// firmware applies at the card's next reset: `tarvok show pcie ats` reports
// it per card, `tarvok update pcie --ats enable|disable` (update_pcie.h)
// changes it. The entry loader (pcie_ats_load.h) reads it too.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/runtime/card.h"
#include "app/runtime/card_cmd.h"
#include "app/runtime/card_ipc.h"
#include "app/runtime/output.h"
#include "cli/cobalt.h"

class ShowPcieATSCommand : public card_cmd_s {
public:
    Cobalt::Talkback talkback;

    static constexpr Cobalt::CommandInfo info{
        .use = "ats", .description = "Show pcie Address Translation Service (ATS) configuration"};

    void RegisterFlags();
    int Run(const std::vector<std::string>& args);
};

struct pcie_ats_get_ctxt_s : card_thread_ctxt_s {
    uint8_t ats_enabled = 0;  // 0 disabled, any other value enabled
};

struct pcie_ats_update_ctxt_s : card_thread_ctxt_s {
    uint8_t ats_enable = 0;  // 1 enable, 0 disable; set before the worker starts
};

// The channel to the card; "" or the open failure text, which the ATS setting
// and the up monitor print without its final line feed.
std::string pcie_ipc_open(card_ipc_channel_s* ch, const card_s& card, bool line_feed);

// One PCIE_ATS_GET.
void handle_pcie_ats_get_cb(pcie_ats_get_ctxt_s& ctxt);
// One PCIE_ATS_UPDATE.
void handle_pcie_ats_update_cb(pcie_ats_update_ctxt_s& ctxt);

// "NIC : <uuid> (<bdf>) : Enabled" or "... : Disabled".
void print_card_pcie_ats_info(const pcie_ats_get_ctxt_s& ctxt);
// The card's JSON: "id", then "enabled" as "true" or "false".
void generate_card_pcie_ats_json_output(out_fields_s& out, const pcie_ats_get_ctxt_s& ctxt);
