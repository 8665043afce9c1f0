// tarvok show pipeline internal auto-clear: the pipeline's auto-clear setting of each card. Not built yet: the
// node has its final texts and flags and fails when run.
#pragma once

#include <string>
#include <vector>

#include "app/runtime/card_cmd.h"
#include "cli/cobalt.h"

class ShowPipelineInternalAutoClearCommand : public card_cmd_s {
public:
    Cobalt::Talkback talkback;  // --card and --bdf are card_cmd_s's

    static constexpr Cobalt::CommandInfo info{.use = "auto-clear", .description = "auto clear commands"};

    void RegisterFlags();
    int Run(const std::vector<std::string>& args);
};
