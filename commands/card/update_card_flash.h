// tarvok update card flash status-register|write-protect: switches the flash
// write protection of each card on or off, through the flash's status
// register or for flash and CPLD together.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "app/card.h"
#include "app/card_cmd.h"
#include "cli/cobalt.h"

// No Run: naming it prints its usage and fails.
class UpdateCardFlashCommand {
public:
    Cobalt::Talkback talkback;

    static constexpr Cobalt::CommandInfo info{.use = "flash", .description = "Update NIC/card flash information"};

    void CreateChildren(std::shared_ptr<Cobalt::detail::Command> node);
};

class UpdateCardFlashStatusRegisterCommand : public card_cmd_s {
public:
    Cobalt::Talkback talkback;
    bool enable;
    bool disable;

    static constexpr Cobalt::CommandInfo info{.use = "status-register",
                                              .description = "Update NIC/card flash status register information"};

    void RegisterFlags();
    int Run(const std::vector<std::string>& args);
};

class UpdateCardFlashWriteProtectCommand : public card_cmd_s {
public:
    Cobalt::Talkback talkback;
    bool enable;
    bool disable;

    static constexpr Cobalt::CommandInfo info{.use = "write-protect",
                                              .description = "Update NIC/card flash write protect"};

    void RegisterFlags();
    int Run(const std::vector<std::string>& args);
};

