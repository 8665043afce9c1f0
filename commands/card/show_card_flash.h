// tarvok show card flash: the cards' flash partitions and protection. Not built
// yet: the node has its final texts and flags and fails when run.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "app/card.h"
#include "cli/cobalt.h"

class ShowCardFlashPartitionCommand {
public:
    Cobalt::Talkback talkback;
    bool json;
    std::vector<card_s> cards;
    std::vector<std::string> failed_cards;

    static constexpr Cobalt::CommandInfo info{.use = "partition",
                                              .description = "Show NIC flash partition information"};

    void RegisterFlags();
    int Run(const std::vector<std::string>& args);
};

class ShowCardFlashStatusRegisterCommand {
public:
    Cobalt::Talkback talkback;
    bool json;
    std::vector<card_s> cards;
    std::vector<std::string> failed_cards;

    static constexpr Cobalt::CommandInfo info{.use = "status-register",
                                              .description = "Show NIC/card flash status register information"};

    void RegisterFlags();
    int Run(const std::vector<std::string>& args);
};

class ShowCardFlashWriteProtectCommand {
public:
    Cobalt::Talkback talkback;
    bool json;
    std::vector<card_s> cards;
    std::vector<std::string> failed_cards;

    static constexpr Cobalt::CommandInfo info{.use = "write-protect",
                                              .description = "Show NIC/card flash write protect information"};

    void RegisterFlags();
    int Run(const std::vector<std::string>& args);
};

class ShowCardFlashCommand {
public:
    Cobalt::Talkback talkback;

    static constexpr Cobalt::CommandInfo info{.use = "flash", .description = "Show NIC/card flash information"};

    void CreateChildren(std::shared_ptr<Cobalt::detail::Command> node);
};
