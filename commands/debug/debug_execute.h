// tarvok debug execute (hidden): runs one command line in each card's
// firmware shell and prints what it wrote, card by card.
#pragma once

#include <string>
#include <vector>

#include "app/runtime/card.h"
#include "app/runtime/card_cmd.h"
#include "cli/cobalt.h"

class DebugExecuteCommand : public card_cmd_s {
public:
    Cobalt::Talkback talkback;
    std::string cmd;

    static constexpr Cobalt::CommandInfo info{.use = "execute",
                                              .description = "Execute shell command in Zephyr and get output"};

    bool Hidden() { return true; }
    void RegisterFlags();
    int Run(const std::vector<std::string>& args);
};

struct card_shell_cmd_ctxt_s : card_thread_ctxt_s {
    std::string command;  // the command line, set before the worker starts
    std::string output;   // what the card's shell wrote, its end marker left out
    // The card failed without the end of the output (its shell stayed busy,
    // or fell silent): what came is shown all the same.
    bool partial = false;
};

// Runs the command in the card's shell until the end marker comes back:
// status 0, or -1 with the card-prefixed text.
void card_shell_command_execute_cb(card_shell_cmd_ctxt_s& ctxt);
