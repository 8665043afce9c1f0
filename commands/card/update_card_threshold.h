// tarvok update card threshold power|temperature: sets each card's
// input-power threshold or its critical temperature thresholds (shown by
// show environment).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/card.h"
#include "app/card_cmd.h"
#include "cardmsg/card_cmd_msg.h"
#include "cli/cobalt.h"

// No Run: naming it prints its usage and fails.
class UpdateCardThresholdCommand {
public:
    Cobalt::Talkback talkback;

    static constexpr Cobalt::CommandInfo info{.use = "threshold", .description = "Update NIC threshold values"};

    void CreateChildren(std::shared_ptr<Cobalt::detail::Command> node);
};

class UpdateCardPowerThresholdCommand : public card_cmd_s {
public:
    Cobalt::Talkback talkback;
    unsigned long power;  // watts; all bits set when not given

    static constexpr Cobalt::CommandInfo info{.use = "power", .description = "Update NIC input power threshold"};

    void RegisterFlags();
    int Run(const std::vector<std::string>& args);
};

class UpdateCardThresholdTemperatureCommand : public card_cmd_s {
public:
    Cobalt::Talkback talkback;
    int board_critical;  // degrees C; negative when not given
    int die_critical;
    int vrm_critical;

    static constexpr Cobalt::CommandInfo info{.use = "temperature",
                                              .description = "Update temperature threshold values"};

    void RegisterFlags();
    int Run(const std::vector<std::string>& args);
};

struct card_power_threshold_ctxt_s : card_thread_ctxt_s {
    uint64_t threshold = 0;  // milliwatts
};

struct card_temp_threshold_ctxt_s : card_thread_ctxt_s {
    temperature_threshold_update_req_s req{};  // 0: that threshold is left as it is
};

void update_power_threshold_cb(card_power_threshold_ctxt_s& ctxt);
void update_temp_threshold_cb(card_temp_threshold_ctxt_s& ctxt);
