// tarvok show environment: each card's power draw, temperatures, voltages and
// clock frequencies with the input-power and critical temperature thresholds,
// as the card's device service measures them.
#pragma once

#include <string>
#include <vector>

#include "app/card.h"
#include "app/card_cmd.h"
#include "app/output.h"
#include "cardmsg/card_cmd_msg.h"
#include "cli/cobalt.h"

class ShowEnvCommand : public card_cmd_s {
public:
    Cobalt::Talkback talkback;

    static constexpr Cobalt::CommandInfo info{.use = "environment", .description = "Show environment information"};

    void RegisterFlags();
    int Run(const std::vector<std::string>& args);
};

// The six replies as the card sent them; each begins zeroed, its first byte the
// request.
struct card_env_ctxt_s : card_thread_ctxt_s {
    power_metrics_rsp_s power{};
    power_threshold_get_rsp_s power_threshold{};  // all zero when that exchange failed
    temperature_metrics_rsp_s temperature{};
    temperature_threshold_get_rsp_s temperature_threshold{};
    voltage_metrics_rsp_s voltage{};
    frequency_get_rsp_s frequency{};
};

// The six gets on one channel; a failure other than POWER_THRESHOLD's fails
// the card and ends the exchanges.
void card_env_get_cb(card_env_ctxt_s& ctxt);
// One card: its text block, or its JSON object.
void card_env_row(out_fields_s& out, const card_env_ctxt_s& c);

// Milliwatts or thousandths of a degree to the unit shown.
float env_milli_to_unit(uint64_t raw);
// A float as the JSON document writes it: 9 significant digits.
std::string env_float_str(float v);
