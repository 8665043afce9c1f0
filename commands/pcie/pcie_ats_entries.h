// The card's table of ATS entries (host address ranges, each a start and a
// length): `tarvok show pcie ats entries` lists it per card, page by page,
// and `tarvok clear pcie ats entries` (hidden) empties it. The table is
// loaded by `tarvok debug update pcie ats entries` (pcie_ats_load.h).
#pragma once

#include <string>
#include <vector>

#include "app/runtime/card.h"
#include "app/runtime/card_cmd.h"
#include "app/runtime/output.h"
#include "cardmsg/jvx_pcie_msg.h"
#include "cli/cobalt.h"

class ShowPcieATSEntryCmd : public card_cmd_s {
public:
    Cobalt::Talkback talkback;

    static constexpr Cobalt::CommandInfo info{.use = "entries",
                                              .description = "Show pcie Address Translation Service (ATS) entries"};

    void RegisterFlags();
    int Run(const std::vector<std::string>& args);
};

class ClearPcieATSEntriesCommand : public card_cmd_s {
public:
    Cobalt::Talkback talkback;

    static constexpr Cobalt::CommandInfo info{.use = "entries", .description = "Clear pcie ATS entries"};

    bool Hidden() { return true; }
    int Run(const std::vector<std::string>& args);
};

struct pcie_ats_entry_get_ctxt_s : card_thread_ctxt_s {
    std::vector<ats_entry_s> entries;  // in the card's order, page after page
};

// ATS_ENTRY_GET from index 0, one page after another on one channel while the
// card says more follow.
void pcie_ats_entry_get_cb(pcie_ats_entry_get_ctxt_s& ctxt);
// One ATS_ENTRY_CLEAR.
void ats_entry_clear_cb(card_thread_ctxt_s& ctxt);

// The card's entries: a framed table of addresses and lengths in hexadecimal,
// or in JSON "id" and the list "ats_entry" with decimal texts.
void pcie_ats_entry_row(out_fields_s& out, const pcie_ats_entry_get_ctxt_s& ctxt);
