// tarvok show card internal: the cards' internal views (device trees, CPLD
// registers, RAS). Not built yet: the node has its final texts and flags and
// fails when run.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "app/card.h"
#include "cli/cobalt.h"

class ShowCardInternalDTBCommand {
public:
    Cobalt::Talkback talkback;
    bool device;
    bool catalog;
    bool datapath_memory;
    bool p4_table;
    std::vector<card_s> cards;
    std::vector<std::string> failed_cards;

    static constexpr Cobalt::CommandInfo info{.use = "dtb",
                                              .description = "Show internal Device Tree Blob (DTB) information"};

    void RegisterFlags();
    int Run(const std::vector<std::string>& args);
};

class ShowCardInternalRegisterCommand {
public:
    Cobalt::Talkback talkback;
    bool cpld;
    std::vector<card_s> cards;
    std::vector<std::string> failed_cards;

    static constexpr Cobalt::CommandInfo info{.use = "register", .description = "Show card internal register"};

    void RegisterFlags();
    int Run(const std::vector<std::string>& args);
};

class ShowCardInternalRasCommand {
public:
    Cobalt::Talkback talkback;

    static constexpr Cobalt::CommandInfo info{
        .use = "ras", .description = "Show RAS (Reliability, Availability, Serviceability) information"};
};

class ShowCardInternalCommand {
public:
    Cobalt::Talkback talkback;

    static constexpr Cobalt::CommandInfo info{.use = "internal", .description = "Show NIC/card internal information"};

    bool Hidden() { return true; }
    void CreateChildren(std::shared_ptr<Cobalt::detail::Command> node);
};
