#include "commands/port/show_port_temperature.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "app/card_run.h"
#include "app/runtime.h"

namespace {

void print_port_temperature(const port_temperature_get_ctxt_s& c) {
    bool head = false;
    for (const auto& t : c.temps) {
        if (t.status != 0) continue;
        if (!head) {
            head = true;
            printf("NIC : %s (%s)\n\n", c.card.uuid.c_str(), c.card.bdf.c_str());
        }
        printf("%-30s : %s\n", "Id", port_uuid_text(c, t.ifindex).c_str());
        printf("%-30s : 0x%x\n", "ifindex", t.ifindex);
        if (t.warning == 0 && t.alarm == 0) {
            printf("%-30s : N/A\n", "Temperature (in C)");
            printf("%-30s : N/A\n", "Warning temperature (in C)");
            printf("%-30s : N/A\n", "Alarm temperature (in C)");
        } else {
            printf("%-30s : %" PRIu64 "%s\n", "Temperature (in C)", t.temperature, port_temperature_mark(t));
            printf("%-30s : %" PRIu64 "\n", "Warning temperature (in C)", t.warning);
            printf("%-30s : %" PRIu64 "\n", "Alarm temperature (in C)", t.alarm);
        }
        print_separator(85, stdout);
    }
    printf("\n");
}

void port_temperature_json(out_fields_s& out, const port_temperature_get_ctxt_s& c) {
    json_obj_s* card = out.json;
    json_put(card, "id", c.card.uuid);
    bool any = false;
    for (const auto& t : c.temps) {
        if (t.status != 0) continue;
        any = true;
        json_obj_s* port = json_push_obj(card, "port");
        json_put(port, "id", port_uuid_text(c, t.ifindex));
        json_put(port, "ifindex", std::to_string(t.ifindex));
        // Unlike the text, one missing threshold already makes all three N/A.
        const bool na = t.warning == 0 || t.alarm == 0;
        json_put(port, "temperature", na ? "N/A" : std::to_string(t.temperature));
        json_put(port, "warning_temperature", na ? "N/A" : std::to_string(t.warning));
        json_put(port, "alarm_temperature", na ? "N/A" : std::to_string(t.alarm));
    }
    if (!any) json_put_obj(card, "port");
}

}  // namespace

const char* port_temperature_mark(const port_temperature_get_rsp_s& t) {
    if (t.alarm != 0 && t.temperature >= t.alarm) return "  [CRITICAL]";
    if (t.warning != 0 && t.temperature >= t.warning) return "  [WARNING]";
    return "";
}

void port_temperature_get_cb(port_temperature_get_ctxt_s& ctxt) {
    port_worker_each<port_temperature_get_rsp_s>(ctxt, k_port_temperature_metrics_get_msg, [&](uint32_t ifindex, auto& rsp) {
        if (rsp.status != 0) {
            // With 11 only the port it was asked for means anything.
            const uint32_t status = rsp.status;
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
        .row = port_temperature_json,
        .text = print_port_temperature,
    });
}
