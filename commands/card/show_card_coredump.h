// tarvok show card coredump: the stored SoC and SUC core dumps of the cards,
// below each card's result line or (--out-dir) into two files per card.
#pragma once

#include <string>
#include <vector>

#include "app/card.h"
#include "app/card_cmd.h"
#include "cli/cobalt.h"

class ShowCardCoreDumpCommand : public card_cmd_s {
public:
    Cobalt::Talkback talkback;
    std::string out_dir;

    static constexpr Cobalt::CommandInfo info{.use = "coredump", .description = "Show NIC/card core dump"};

    void RegisterFlags();
    int Run(const std::vector<std::string>& args);
};

struct card_coredump_ctxt_s : card_thread_ctxt_s {
    std::string out_dir;    // --out-dir; empty: the dumps go to stdout
    std::string time_text;  // of the run, blank- and colon-free
    std::string soc_text;
    std::string suc_text;
    std::string info;  // "no SoC coredump found" and/or "no SUC coredump found"
    std::string soc_file;
    std::string suc_file;
};

void coredump_get_cb(card_coredump_ctxt_s& ctxt);
