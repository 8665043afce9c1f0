// tarvok show card hardware-config: the board configuration record of each
// card, read from the first part of its board-configuration store that can
// be read, as a block of labelled lines (the fields its version has).
#pragma once

#include <string>
#include <vector>

#include "app/card.h"
#include "app/card_cmd.h"
#include "cli/cobalt.h"
#include "sdk/platform/pal/src/ipc/boardcfg_ipc.h"

class ShowCardHardwareConfigCommand : public card_cmd_s {
public:
    Cobalt::Talkback talkback;

    static constexpr Cobalt::CommandInfo info{.use = "hardware-config",
                                              .description = "Show NIC/card config information"};

    int Run(const std::vector<std::string>& args);
};

struct card_config_info_get_ctxt_s : card_thread_ctxt_s {
    boardcfg_record_s record{};  // zero-filled until a part is read
};

void handle_card_config_info_get_cb(card_config_info_get_ctxt_s& ctxt);
