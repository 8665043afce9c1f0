// tarvok show pipeline internal auto-clear: the pipeline's auto-clear setting
// of each card.
#pragma once

#include <string>
#include <vector>

#include "app/runtime/card.h"
#include "app/runtime/card_cmd.h"
#include "cli/cobalt.h"

class ShowPipelineInternalAutoClearCommand : public card_cmd_s {
public:
    Cobalt::Talkback talkback;  // --card and --bdf are card_cmd_s's

    static constexpr Cobalt::CommandInfo info{.use = "auto-clear", .description = "auto clear commands"};

    void RegisterFlags();
    int Run(const std::vector<std::string>& args);
};

struct auto_clear_get_ctxt_s : card_thread_ctxt_s {
    bool valid = false;
    bool enabled = false;
};

// One AUTO_CLEAR_GET: status 0 and the card's flags, or -1 with the
// card-prefixed text.
void auto_clear_get_cb(auto_clear_get_ctxt_s& ctxt);
