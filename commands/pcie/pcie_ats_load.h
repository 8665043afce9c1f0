// tarvok debug update pcie ats entries (hidden): fills the ATS entry table of
// every selected card whose ATS is enabled with the BAR ranges of the host's
// GPUs. The host side walks the PCI functions in sysfs once, before any card
// is asked, and builds one list of at most 60 entries (6 BARs a function);
// every card then gets that list in one ATS_ENTRY_UPDATE. --output-file logs
// the walk.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "app/runtime/card.h"
#include "app/runtime/card_cmd.h"
#include "cardmsg/jvx_pcie_msg.h"
#include "cli/cobalt.h"

// The most ATS entries one GPU function gives: its six BARs.
constexpr uint32_t PCIE_ATS_BARS_PER_DEVICE = 6;

using pcie_ats_list_t = std::array<ats_entry_s, ATS_ENTRY_MAX_PER_MSG>;

class DebugUpdatePcieATSEntryCmd : public card_cmd_s {
public:
    Cobalt::Talkback talkback;
    std::string ats_output_file;  // --output-file: the walk's log; empty: none

    static constexpr Cobalt::CommandInfo info{.use = "entries", .description = "Update ATS entries"};

    bool Hidden() { return true; }
    void RegisterFlags();
    int Run(const std::vector<std::string>& args);
};

struct pcie_ats_entry_update_ctxt_s : card_thread_ctxt_s {
    pcie_ats_list_t entries = {};  // the host's list, the same for every card
    uint32_t count = 0;
};

// PCIE_ATS_GET, then, when the card's ATS is enabled, ATS_ENTRY_UPDATE with
// the context's list, on one channel. A card whose ATS is disabled is left
// as it is and counts as done.
void pcie_ats_entry_update_cb(pcie_ats_entry_update_ctxt_s& ctxt);

// The GPU functions' BARs under /sys/bus/pci/devices, in the order the
// directory lists them, into entries (room for 60) and count; log (may be
// null) gets the walk. 0 (count may be 0), or non-zero after the message on
// stderr.
int get_pcie_ats_entries(ats_entry_s* entries, unsigned int& count, FILE* log);

// One PCI function (a directory name of /sys/bus/pci/devices): 0 with its
// assigned BARs in entries (room for 6) and *count when it is one of the
// GPUs, 1 when it is not, -1 on failure.
int pcie_ats_device_bars_get(const std::string& name, ats_entry_s* entries, uint32_t* count, FILE* log);

// One "0x%lx" value of a sysfs file: 0, or -1 when the file does not open or
// the value does not parse.
int sysfs_read_hex(const std::string& path, uint64_t* value);
