// tarvok show card logs: the firmware logs of the cards. Not built yet: the
// node has its final texts and flags and fails when run.
#pragma once

#include <string>
#include <vector>

#include "app/card.h"
#include "cli/cobalt.h"

class ShowCardLogsCommand {
public:
    Cobalt::Talkback talkback;
    bool persistent;
    bool non_persistent;
    bool secure_monitor;
    bool boot_fault;
    bool all;
    std::string out_dir;
    std::vector<card_s> cards;
    std::vector<std::string> failed_cards;

    static constexpr Cobalt::CommandInfo info{.use = "logs", .description = "Show NIC/card logs"};

    void RegisterFlags();
    int Run(const std::vector<std::string>& args);
};
