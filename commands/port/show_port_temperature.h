// tarvok show port temperature: each port's transceiver temperature with its
// warning and alarm thresholds, marked when it has reached one; text or JSON.
#pragma once

#include <string>
#include <vector>

#include "app/card_cmd.h"
#include "app/port_cmd.h"
#include "cardmsg/jvx_port_msg.h"
#include "cli/cobalt.h"

class ShowPortTemperatureCommand : public card_cmd_s {
public:
    Cobalt::Talkback talkback;

    static constexpr Cobalt::CommandInfo info{.use = "temperature", .description = "show port temperature"};

    void RegisterFlags();
    int Run(const std::vector<std::string>& args);
};

// One answered port: the reply as it came (status 0 or 11); with status 11
// the queried ifindex stands in the record and nothing else is meaningful.
struct port_temperature_get_ctxt_s : port_cmd_ctxt_s {
    std::vector<port_temperature_get_rsp_s> temps;
};

// PORT_TEMPERATURE_METRICS_GET per port; the first failure ends the card.
void port_temperature_get_cb(port_temperature_get_ctxt_s& ctxt);

// "  [CRITICAL]", "  [WARNING]" or "" for a temperature and its thresholds.
const char* port_temperature_mark(const port_temperature_get_rsp_s& t);
