#include "commands/card/show_env.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "app/card_flags.h"
#include "app/card_ipc.h"
#include "app/card_run.h"
#include "app/runtime.h"

namespace {

const char* crit_mark(bool crossed) { return crossed ? "  [CRITICAL]" : ""; }

// One temperature with its critical threshold under it; neither line for a
// reading of 0, no threshold line for a threshold of 0.
void print_temperature(const char* label, uint64_t raw, bool crossed, const char* thr_label, uint32_t threshold) {
    if (raw == 0) return;
    printf("    %-30s : %0.2f%s\n", label, env_milli_to_unit(raw), crit_mark(crossed));
    if (threshold != 0) printf("    %-30s : %u\n", thr_label, threshold);
}

void print_env_text(const card_env_ctxt_s& c) {
    const auto& pw = c.power;
    const auto& thr = c.power_threshold;
    const auto& t = c.temperature;
    const auto& tt = c.temperature_threshold;
    const auto& v = c.voltage;
    printf("NIC : %s (%s)\n\n", c.card.uuid.c_str(), c.card.bdf.c_str());

    fputs("  Power(W):\n", stdout);
    if (pw.pin) printf("    %-30s : %.3f\n", "Total power drawn (pin)", env_milli_to_unit(pw.pin));
    if (thr.input_power) {
        printf("    %-30s : %.3f%s\n", "Input power threshold", env_milli_to_unit(thr.input_power),
               thr.out_of_range ? " [OUT OF RANGE]" : "");
    }
    if (pw.pout1) printf("    %-30s : %.3f\n", "Core power (pout1)", env_milli_to_unit(pw.pout1));
    if (pw.pout2) printf("    %-30s : %.3f\n", "ARM power (pout2)", env_milli_to_unit(pw.pout2));

    fputs("  Temperature(C):\n", stdout);
    print_temperature("Local board temperature", t.local_board, tt.local_board_crossed,
                      "Local board critical threshold", tt.local_board_critical);
    print_temperature("Die temperature", t.die, tt.crossed & TEMPERATURE_CROSSED_DIE, "Die critical threshold",
                      tt.die_critical);
    if (t.memory) printf("    %-30s : %" PRIu64 "\n", "Memory temperature", t.memory);
    print_temperature("VRM temperature", t.vrm, tt.crossed & TEMPERATURE_CROSSED_VRM, "VRM critical threshold",
                      tt.vrm_critical);

    fputs("  Voltage(mV):\n", stdout);
    const std::pair<const char*, int32_t> volts[] = {
        {"Input voltage", v.input}, {"Core voltage", v.core}, {"ARM voltage", v.arm}, {"DDR voltage", v.ddr}};
    for (const auto& [label, mv] : volts) {
        if (mv) printf("    %-30s : %d\n", label, mv);
    }

    fputs("  Frequency(MHz):\n", stdout);
    printf("    %-30s : %u\n", "Core frequency", c.frequency.core);
    printf("    %-30s : %u\n", "CPU frequency", c.frequency.cpu);
    printf("    %-30s : %u\n", "P4 stage frequency", c.frequency.p4_stage);
    print_separator(85, stdout);
    fputs("\n", stdout);
}

const char* bool_str(bool b) { return b ? "true" : "false"; }

// Every key is present, zero readings included; the threshold keys only when
// a threshold is set.
void put_env_json(json_obj_s* obj, const card_env_ctxt_s& c) {
    const auto& t = c.temperature;
    const auto& tt = c.temperature_threshold;
    json_put(obj, "id", c.card.uuid);

    json_obj_s* power = json_put_obj(obj, "power");
    json_put(power, "total_power_drawn", env_float_str(env_milli_to_unit(c.power.pin)));
    json_put(power, "core_power", env_float_str(env_milli_to_unit(c.power.pout1)));
    json_put(power, "arm_power", env_float_str(env_milli_to_unit(c.power.pout2)));
    if (c.power_threshold.input_power) {
        json_put(power, "input_power_threshold", env_float_str(env_milli_to_unit(c.power_threshold.input_power)));
        json_put(power, "input_power_out_of_range", bool_str(c.power_threshold.out_of_range));
    }

    json_obj_s* temp = json_put_obj(obj, "temperature");
    json_put(temp, "local_board_temperature", env_float_str(env_milli_to_unit(t.local_board)));
    json_put(temp, "local_board_critical_threshold", std::to_string(tt.local_board_critical));
    json_put(temp, "local_board_critical_threshold_crossed", bool_str(tt.local_board_crossed));
    json_put(temp, "die_temperature", env_float_str(env_milli_to_unit(t.die)));
    json_put(temp, "die_critical_threshold", std::to_string(tt.die_critical));
    json_put(temp, "die_critical_threshold_crossed", bool_str(tt.crossed & TEMPERATURE_CROSSED_DIE));
    json_put(temp, "memory_temperature", std::to_string(t.memory));
    json_put(temp, "vrm_temperature", env_float_str(env_milli_to_unit(t.vrm)));
    json_put(temp, "vrm_critical_threshold", std::to_string(tt.vrm_critical));
    json_put(temp, "vrm_critical_threshold_crossed", bool_str(tt.crossed & TEMPERATURE_CROSSED_VRM));

    json_obj_s* volt = json_put_obj(obj, "voltage");
    json_put(volt, "input_voltage", std::to_string(c.voltage.input));
    json_put(volt, "core_voltage", std::to_string(c.voltage.core));
    json_put(volt, "arm_voltage", std::to_string(c.voltage.arm));
    json_put(volt, "ddr_voltage", std::to_string(c.voltage.ddr));

    json_obj_s* freq = json_put_obj(obj, "frequency");
    json_put(freq, "core_frequency", std::to_string(c.frequency.core));
    json_put(freq, "cpu_frequency", std::to_string(c.frequency.cpu));
    json_put(freq, "p4_stage_frequency", std::to_string(c.frequency.p4_stage));
}

}  // namespace

void ShowEnvCommand::RegisterFlags() {
    register_card_flags(this, {.kind = CARD_FLAGS_OWN, .json = "Show environment in json format"});
}

float env_milli_to_unit(uint64_t raw) { return static_cast<float>(raw) / 1000; }

std::string env_float_str(float v) {
    char buf[32];
    snprintf(buf, sizeof(buf), "%.9g", static_cast<double>(v));
    return buf;
}

void card_env_get_cb(card_env_ctxt_s& ctxt) {
    card_ipc_channel_s ch;
    ctxt.status = -1;
    ctxt.error = card_ipc_open(&ch, ctxt.card);
    if (!ctxt.error.empty()) return;
    auto get = [&](const auto& msg, auto* rsp) { return card_ipc_exchange(&ch, ctxt.card, msg, env_get_req_s{}, rsp); };
    ctxt.error = get(k_power_metrics_msg, &ctxt.power);
    if (!ctxt.error.empty()) return;
    // The threshold is extra: a card that cannot give it is shown without it.
    if (!get(k_power_threshold_get_msg, &ctxt.power_threshold).empty()) ctxt.power_threshold = {};
    ctxt.error = get(k_temperature_metrics_msg, &ctxt.temperature);
    if (!ctxt.error.empty()) return;
    ctxt.error = get(k_temperature_threshold_get_msg, &ctxt.temperature_threshold);
    if (!ctxt.error.empty()) return;
    ctxt.error = get(k_voltage_metrics_msg, &ctxt.voltage);
    if (!ctxt.error.empty()) return;
    ctxt.error = get(k_frequency_get_msg, &ctxt.frequency);
    if (!ctxt.error.empty()) return;
    ctxt.status = 0;
}

// The text block leaves out readings of 0 and the JSON object has every key:
// the two are written apart.
void card_env_row(out_fields_s& out, const card_env_ctxt_s& c) {
    if (out.json) {
        put_env_json(out.json, c);
    } else {
        print_env_text(c);
    }
}

int ShowEnvCommand::Run(const std::vector<std::string>& args) {
    return card_view_run<card_env_ctxt_s>(this, {
        .work = {.cb = card_env_get_cb, .timeout_s = 10},
        .errors = {.blank_before_first = true, .blank_after = true},
        .row = card_env_row,
    });
}
