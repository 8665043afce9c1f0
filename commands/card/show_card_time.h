// tarvok show card time: each card's own date and time, and how long it has
// been up.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

#include "app/card.h"
#include "app/card_cmd.h"
#include "app/output.h"
#include "cli/cobalt.h"

class ShowCardTimeCommand : public card_cmd_s {
public:
    Cobalt::Talkback talkback;

    static constexpr Cobalt::CommandInfo info{.use = "time", .description = "Show NIC/card time information"};

    void RegisterFlags();
    int Run(const std::vector<std::string>& args);
};

struct card_time_get_ctxt_s : card_thread_ctxt_s {
    struct tm time {};  // as the card reports it; zone offset 0
    uint64_t uptime_sec = 0;
    uint64_t uptime_nsec = 0;
};

void card_time_get_cb(card_time_get_ctxt_s& ctxt);
// The fields of one card: a block of lines, or JSON keys.
void card_time_row(out_fields_s& out, const card_time_get_ctxt_s& c);

// "1 days 2 hours 3 minutes 4 seconds"; days and hours only when not 0.
std::string card_uptime_to_str(uint64_t nsec);
// The card's time as "%c %z" in the C locale.
std::string card_time_str(const struct tm& time);
