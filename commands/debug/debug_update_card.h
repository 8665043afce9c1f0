// tarvok debug update card (hidden, a group) and its child hardware-config,
// which erases each card's board-configuration store.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "api/jvx_card_handle.h"
#include "app/runtime/card_cmd.h"
#include "cli/cobalt.h"

// No Run: naming it prints its usage and fails.
class DebugUpdateCardCommand {
public:
    Cobalt::Talkback talkback;

    static constexpr Cobalt::CommandInfo info{.use = "card", .description = "Debug update card commands"};

    bool Hidden() { return true; }
};

class DebugUpdateCardHardwareConfigCommand : public card_cmd_s {
public:
    Cobalt::Talkback talkback;
    bool erase;

    static constexpr Cobalt::CommandInfo info{.use = "hardware-config",
                                              .description = "Update hardware configuration on the NIC"};

    void RegisterFlags();
    int Run(const std::vector<std::string>& args);
};

struct card_config_update_ctxt_s {
    jvx_card_handle_s handle;
    int32_t status = 0;
    std::string error;  // without the card prefix: the result line names the card
    std::atomic<bool> interrupted{false};  // a termination signal came while the card was erased
};

// Erases every part of the card's own store, in order, up to the first
// failure or a termination signal (the part under way is erased whole, no
// other begins): status 0, or -1 with the text.
void handle_card_config_update_cb(card_config_update_ctxt_s& ctxt);
