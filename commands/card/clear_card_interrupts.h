// tarvok clear card interrupts: clears the pending chip interrupts of each
// card, in the card's worker thread (every leaf status register written
// back). The node takes --card and --bdf from its parent, clear card.
#pragma once

#include <string>
#include <vector>

#include "app/card.h"
#include "app/card_cmd.h"
#include "cli/cobalt.h"

class ClearCardInterruptsCommand : public card_cmd_s {
public:
    Cobalt::Talkback talkback;

    static constexpr Cobalt::CommandInfo info{.use = "interrupts", .description = "Clear card interrupts"};

    int Run(const std::vector<std::string>& args);
};

void clear_interrupt_cb(card_thread_ctxt_s& ctxt);
