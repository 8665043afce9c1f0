// tarvok clear card coredump: erases the SoC and SUC core dumps the cards
// keep. It takes --card and --bdf from its parent, clear card.
#pragma once

#include <string>
#include <vector>

#include "app/card.h"
#include "app/card_cmd.h"
#include "cli/cobalt.h"

class ClearCardCoredumpCommand : public card_cmd_s {
public:
    Cobalt::Talkback talkback;

    static constexpr Cobalt::CommandInfo info{.use = "coredump", .description = "Clear card coredump"};

    int Run(const std::vector<std::string>& args);
};

// Both clears, the SUC one whatever the SoC one gave; their texts one after
// the other.
void card_coredump_clear_cb(card_thread_ctxt_s& ctxt);
