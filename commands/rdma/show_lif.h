// tarvok show lif: the logical interfaces (LIFs) of the cards, as a table
// per card, in detail or as JSON; and the group show lif internal. The
// --card, --bdf and --lif of show lif are persistent: every view below it
// (statistics, pcie, packet-dma-address, internal queue-to-ud-pinning) reads
// them by name.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "api/jvx_lif.h"
#include "app/runtime/card.h"
#include "app/runtime/card_cmd.h"
#include "app/runtime/lif_cmd.h"
#include "cli/cobalt.h"

class ShowLifCommand : public card_cmd_s {
public:
    Cobalt::Talkback talkback;
    bool detail;  // --detail; --json, --card, --bdf and --lif (LIF UUIDs) are card_cmd_s's

    static constexpr Cobalt::CommandInfo info{.use = "lif", .description = "show logical interface (lif) information"};

    void RegisterFlags();
    int Run(const std::vector<std::string>& args);
};

struct show_lif_ctxt_s : card_thread_ctxt_s {
    std::vector<std::string> lif_uuids;  // those --lif named on the card; empty: all its LIFs
    std::vector<jvx_lif_info_s> lifs;
};

// One card's LIFs: those named, else the card's whole list.
void show_lif_cb(show_lif_ctxt_s& ctxt);

// A group: queue-to-ud-pinning.
class ShowLifInternalCommand {
public:
    Cobalt::Talkback talkback;

    static constexpr Cobalt::CommandInfo info{.use = "internal", .description = "Show lif internal"};
};

// tarvok show lif internal queue-to-ud-pinning: which UXDMA instance serves
// each range of a LIF's queues, a table per card. Its cards and LIFs come
// from show lif's flags.
class ShowLifInternalQueuetoUDMapCommand : public card_cmd_s {
public:
    Cobalt::Talkback talkback;

    static constexpr Cobalt::CommandInfo info{.use = "queue-to-ud-pinning",
                                              .description = "Show lif internal queue to UXDMA pinning"};

    int Run(const std::vector<std::string>& args);
};

// The texts of the pinning table: a queue type's ("None" for a code the
// table does not know) and the engine's (SxDMA unless UD0 or UD1).
const char* lif_queue_type_text(uint8_t qtype);
const char* lif_ud_text(uint8_t ud);
