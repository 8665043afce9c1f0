// tarvok reset card: resets the selected cards and brings them back on the
// host's PCIe bus; its hidden children replay the cards' default
// configuration (default-config) and clear their Persistent State Store
// (internal pss).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/card.h"
#include "app/card_cmd.h"
#include "cli/cobalt.h"

class ResetCardCommand : public card_cmd_s {
public:
    Cobalt::Talkback talkback;
    bool all;
    uint32_t delay;
    uint32_t pcie_rescan_delay;

    static constexpr Cobalt::CommandInfo info{.use = "card", .description = "Reset the card"};

    void RegisterFlags();
    void CreateChildren(std::shared_ptr<Cobalt::detail::Command> node);
    int Run(const std::vector<std::string>& args);
};

class ResetCardDefaultConfigCommand : public card_cmd_s {
public:
    Cobalt::Talkback talkback;
    bool all;

    static constexpr Cobalt::CommandInfo info{.use = "default-config", .description = "Re-apply card default config"};

    bool Hidden() { return true; }
    void RegisterFlags();
    int Run(const std::vector<std::string>& args);
};

class ResetCardInternalCommand {
public:
    Cobalt::Talkback talkback;

    static constexpr Cobalt::CommandInfo info{.use = "internal", .description = "Card reset internal commands"};

    bool Hidden() { return true; }
    void CreateChildren(std::shared_ptr<Cobalt::detail::Command> node);
};

class ResetCardInternalPSSCommand : public card_cmd_s {
public:
    Cobalt::Talkback talkback;

    static constexpr Cobalt::CommandInfo info{.use = "pss",
                                              .description = "Reset the card Persistent State Store (PSS) information"};

    int Run(const std::vector<std::string>& args);
};

// The worker of reset card internal pss: the card's PSS_RESET.
void card_pss_reset_cb(card_thread_ctxt_s& ctxt);
