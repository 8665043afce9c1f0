// tarvok debug update pipeline internal auto-clear: switches the pipeline's
// auto-clear on or off on every selected card.
#pragma once

#include <string>
#include <vector>

#include "app/runtime/card.h"
#include "app/runtime/card_cmd.h"
#include "cli/cobalt.h"

class DebugUpdateInternalAutoClearCommand : public card_cmd_s {
public:
    Cobalt::Talkback talkback;  // --card and --bdf are card_cmd_s's
    bool enable = false;
    bool disable = false;

    static constexpr Cobalt::CommandInfo info{.use = "auto-clear", .description = "auto clear commands"};

    void RegisterFlags();
    int Run(const std::vector<std::string>& args);
};

struct auto_clear_upd_ctxt_s : card_thread_ctxt_s {
    bool enable = false;
};

// One AUTO_CLEAR_UPD: status 0, or -1 with the card-prefixed text.
void auto_clear_upd_cb(auto_clear_upd_ctxt_s& ctxt);
