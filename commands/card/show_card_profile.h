// tarvok show card profile: the card profiles of a firmware bundle or of the
// cards. Not built yet: the node has its final texts and flags and fails when
// run.
#pragma once

#include <string>
#include <vector>

#include "app/card.h"
#include "cli/cobalt.h"

class ShowCardProfileCommand {
public:
    Cobalt::Talkback talkback;
    std::string image;
    bool all;
    bool json;
    std::vector<card_s> cards;
    std::vector<std::string> failed_cards;

    static constexpr Cobalt::CommandInfo info{
        .use = "profile", .description = "Show NIC/card profile information packaged in firmware bundle"};

    void RegisterFlags();
    int Run(const std::vector<std::string>& args);
};
