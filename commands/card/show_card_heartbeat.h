// tarvok show card heartbeat: checks that each card's firmware answers, and
// how long one liveness exchange took.
#pragma once

#include <string>
#include <vector>

#include "api/jvx_card_handle.h"
#include "app/card.h"
#include "app/card_cmd.h"
#include "app/output.h"
#include "cli/cobalt.h"

class ShowCardHeartbeatCommand : public card_cmd_s {
public:
    Cobalt::Talkback talkback;

    static constexpr Cobalt::CommandInfo info{.use = "heartbeat", .description = "Show NIC/card heartbeat information"};

    void RegisterFlags();
    int Run(const std::vector<std::string>& args);
};

struct card_liveness_check_ctxt_s {
    jvx_card_handle_s handle;
    int32_t status = 0;
    std::string error;
    std::string response_time;  // "%lu.%.9lu": seconds, nanoseconds
};

void card_liveness_check_cb(card_liveness_check_ctxt_s& ctxt);
// The fields of one card: table columns and JSON keys.
void card_liveness_check_row(out_fields_s& out, const card_liveness_check_ctxt_s& c);

// end - start as "<seconds>.<nine digits>"; "0.000000000" when the clock
// did not advance or went back.
std::string card_response_time_str(const struct timespec& start, const struct timespec& end);
