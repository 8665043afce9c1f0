// tarvok clear card flash: erases the user data and/or persistent logs areas
// of the cards' flash. It takes --card and --bdf from its parent, clear card.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "app/card.h"
#include "app/card_cmd.h"
#include "cli/cobalt.h"

class ClearCardFlashCommand : public card_cmd_s {
public:
    Cobalt::Talkback talkback;
    bool user_data;
    bool persistent_logs;

    static constexpr Cobalt::CommandInfo info{
        .use = "flash", .description = "Clear flash contents of the NIC/card of the user data and/or persistent logs"};

    void RegisterFlags();
    int Run(const std::vector<std::string>& args);
};

struct card_flash_clear_ctxt_s : card_thread_ctxt_s {
    uint8_t persistent_logs = 0;  // erase "runtime-log"
    uint8_t user_data = 0;        // then "coredump"
};

void clear_flash_content_cb(card_flash_clear_ctxt_s& ctxt);
