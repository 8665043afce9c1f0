/*
 * Builds the temperature view. port_temperature_get_cb collects one reply per port into the
 * context's temps. port_temperature_row then renders those replies as text or JSON, using
 * port_temperature_mark to flag readings that reached a threshold.
 */
#include "commands/port/show_port_temperature.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "app/card_run.h"
#include "app/runtime.h"
#include "commands/port/port_view.h"

namespace {

// The text shows N/A when neither threshold is set, JSON already when one is
// not; a blank line ends a card's text, also without a port shown.
void port_temperature_row(out_fields_s& out, const port_temperature_get_ctxt_s& c) {
    port_list(out, c, c.temps, [&](const port_temperature_get_rsp_s& t) {
        // Text falls back to N/A only when both thresholds are zero, JSON as soon as either is.
        // For example, warning 70 and alarm 0 show the temperature, 70 and 0 in text, but N/A for
        // all three in JSON.
        const bool text_na = t.warning == 0 && t.alarm == 0;
        const bool json_na = t.warning == 0 || t.alarm == 0;
        char ifindex[16];
        // Text shows the ifindex in hex, e.g. 26 as 0x1a; JSON gets it as a quoted decimal number.
        snprintf(ifindex, sizeof(ifindex), "0x%x", t.ifindex);
        out_field(out, "Id", "id", port_uuid_text(c, t.ifindex));
        out_field(out, "ifindex", "ifindex", ifindex, out_val_s::num(t.ifindex).quoted());
        const auto value = [](bool na, uint64_t v) { return na ? out_val_s("N/A") : out_val_s::num(v).quoted(); };
        std::string marked = std::to_string(t.temperature) + port_temperature_mark(t);
        out_field(out, "Temperature (in C)", "temperature", text_na ? out_val_s("N/A") : out_val_s(marked),
                  value(json_na, t.temperature));
        out_field(out, "Warning temperature (in C)", "warning_temperature", value(text_na, t.warning),
                  value(json_na, t.warning));
        out_field(out, "Alarm temperature (in C)", "alarm_temperature", value(text_na, t.alarm),
                  value(json_na, t.alarm));
        if (out_is_text(out)) print_separator(85, stdout);
    });
    out_textf(out, "\n");
}

}  // namespace

const char* port_temperature_mark(const port_temperature_get_rsp_s& t) {
    // A zero threshold counts as unset and never matches. The alarm is tested first, so a reading
    // at or above both thresholds shows only [CRITICAL].
    if (t.alarm != 0 && t.temperature >= t.alarm) return "  [CRITICAL]";
    if (t.warning != 0 && t.temperature >= t.warning) return "  [WARNING]";
    return "";
}

void port_temperature_get_cb(port_temperature_get_ctxt_s& ctxt) {
    port_worker_each<port_temperature_get_rsp_s>(ctxt, k_port_temperature_metrics_get_msg, [&](uint32_t ifindex, auto& rsp) {
        if (rsp.status != 0) {
            // With 11 only the port it was asked for means anything.
            const uint32_t status = rsp.status;
            // Clears every field of a non-zero-status reply except its status, and puts in the
            // ifindex the worker asked for, so the row shows that port with zero readings.
            rsp = port_temperature_get_rsp_s{};
            rsp.status = status;
            rsp.ifindex = ifindex;
        }
        ctxt.temps.push_back(rsp);
    });
}

void ShowPortTemperatureCommand::RegisterFlags() {
    register_port_uuid_flag(this);
    Cobalt::detail::Command::AddFlag(this, &json, "json",
                                     {.shorthand = "j", .usage = "Show port temperature in json format"});
}

int ShowPortTemperatureCommand::Run(const std::vector<std::string>& args) {
    return card_view_run<port_temperature_get_ctxt_s>(this, {
        .work = {.cb = port_temperature_get_cb, .timeout_s = 30},
        .errors = {.blank_before_first = true, .blank_after = true},
        .row = port_temperature_row,
    });
}
