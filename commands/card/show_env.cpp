/*
 * One worker opens a single channel to a card and makes six requests in order, keeping each reply
 * in the context. card_env_row lays the replies out in four sections: power, temperature, voltage
 * and frequency. In text, a reading of 0 has no line, but its JSON key is still written. Readings
 * in thousandths go through env_milli_to_unit, and their JSON strings through env_float_str.
 */
#include "commands/card/show_env.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <string>
#include <tuple>

#include "app/card_flags.h"
#include "app/card_ipc.h"
#include "app/card_run.h"
#include "app/runtime.h"

namespace {

const char* bool_str(bool b) { return b ? "true" : "false"; }

// A reading in thousandths, as the text shows it (fmt) and as JSON holds it
// (9 significant digits); no line for a reading of 0.
void env_reading(out_fields_s& out, const char* label, const char* key, uint64_t raw, const char* fmt) {
    // For example, raw 12345 becomes 12.345f, which prints "12.345" with "%.3f" and "12.3450003"
    // in JSON, because the float is not exact.
    const float v = env_milli_to_unit(raw);
    out_field(out, out_label_if(raw != 0, label), key, out_val_s::real(v, fmt), env_float_str(v));
}

// A temperature with its critical threshold under it; neither line for a
// reading of 0, no threshold line for a threshold of 0. JSON has every key
// and whether the threshold was crossed.
struct env_temperature_s {
    const char* label;
    const char* key;
    const char* threshold_label;
    const char* threshold_key;
    const char* crossed_key;
};

void env_temperature(out_fields_s& out, const env_temperature_s& f, uint64_t raw, bool crossed, uint32_t threshold) {
    // "[CRITICAL]" is added only to the text. The threshold line needs both a nonzero reading and
    // a nonzero threshold, while the crossed key is always written.
    env_reading(out, f.label, f.key, raw, crossed ? "%0.2f  [CRITICAL]" : "%0.2f");
    out_field(out, out_label_if(raw != 0 && threshold != 0, f.threshold_label), f.threshold_key,
              std::to_string(threshold));
    out_field(out, nullptr, f.crossed_key, bool_str(crossed));
}

constexpr env_temperature_s k_board_temperature{"Local board temperature", "local_board_temperature",
                                                "Local board critical threshold", "local_board_critical_threshold",
                                                "local_board_critical_threshold_crossed"};
constexpr env_temperature_s k_die_temperature{"Die temperature", "die_temperature", "Die critical threshold",
                                              "die_critical_threshold", "die_critical_threshold_crossed"};
constexpr env_temperature_s k_vrm_temperature{"VRM temperature", "vrm_temperature", "VRM critical threshold",
                                              "vrm_critical_threshold", "vrm_critical_threshold_crossed"};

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
    // Status starts at -1, so each early return leaves the card failed. It becomes 0 only after
    // all six replies arrive.
    ctxt.status = -1;
    ctxt.error = card_ipc_open(&ch, ctxt.card);
    if (!ctxt.error.empty()) return;
    // Every exchange uses the same channel and an empty request, and returns the error text, which
    // is empty on success.
    auto get = [&](const auto& msg, auto* rsp) { return card_ipc_exchange(&ch, ctxt.card, msg, env_get_req_s{}, rsp); };
    ctxt.error = get(k_power_metrics_msg, &ctxt.power);
    if (!ctxt.error.empty()) return;
    // The threshold is extra: a card that cannot give it is shown without it.
    if (!get(k_power_threshold_get_msg, &ctxt.power_threshold).empty()) ctxt.power_threshold = {};
    ctxt.error = get(k_temperature_metrics_msg, &ctxt.temperature);
    if (!ctxt.error.empty()) return;
    // Unlike the power threshold, a failed temperature threshold fails the card.
    ctxt.error = get(k_temperature_threshold_get_msg, &ctxt.temperature_threshold);
    if (!ctxt.error.empty()) return;
    ctxt.error = get(k_voltage_metrics_msg, &ctxt.voltage);
    if (!ctxt.error.empty()) return;
    ctxt.error = get(k_frequency_get_msg, &ctxt.frequency);
    if (!ctxt.error.empty()) return;
    ctxt.status = 0;
}

// The text block leaves out readings of 0 and thresholds that are not set;
// the JSON object has every key, the input-power threshold's only when set.
void card_env_row(out_fields_s& out, const card_env_ctxt_s& c) {
    const auto& pw = c.power;
    const auto& thr = c.power_threshold;
    const auto& t = c.temperature;
    const auto& tt = c.temperature_threshold;
    const auto& v = c.voltage;
    out_field(out, nullptr, "id", c.card.uuid);

    out_section(out, {.heading = "  Power(W):\n", .key = "power"}, [&] {
        env_reading(out, "Total power drawn (pin)", "total_power_drawn", pw.pin, "%.3f");
        // The text shows the threshold second, JSON after the readings.
        out_field(out, out_label_if(thr.input_power != 0, "Input power threshold"), nullptr,
                  out_val_s::real(env_milli_to_unit(thr.input_power), thr.out_of_range ? "%.3f [OUT OF RANGE]" : "%.3f"));
        env_reading(out, "Core power (pout1)", "core_power", pw.pout1, "%.3f");
        env_reading(out, "ARM power (pout2)", "arm_power", pw.pout2, "%.3f");
        if (thr.input_power) {
            out_field(out, nullptr, "input_power_threshold", env_float_str(env_milli_to_unit(thr.input_power)));
            out_field(out, nullptr, "input_power_out_of_range", bool_str(thr.out_of_range));
        }
    });

    out_section(out, {.heading = "  Temperature(C):\n", .key = "temperature"}, [&] {
        env_temperature(out, k_board_temperature, t.local_board, tt.local_board_crossed, tt.local_board_critical);
        // The die and VRM crossed flags are bits of tt.crossed, while the board has its own field.
        env_temperature(out, k_die_temperature, t.die, tt.crossed & TEMPERATURE_CROSSED_DIE, tt.die_critical);
        // Memory temperature is written as the integer the card sent, without the thousandths
        // conversion.
        out_field(out, out_label_if(t.memory != 0, "Memory temperature"), "memory_temperature",
                  std::to_string(t.memory));
        env_temperature(out, k_vrm_temperature, t.vrm, tt.crossed & TEMPERATURE_CROSSED_VRM, tt.vrm_critical);
    });

    out_section(out, {.heading = "  Voltage(mV):\n", .key = "voltage"}, [&] {
        // Voltages are signed millivolt values written as they are, and each line is hidden when
        // its value is 0.
        const std::tuple<const char*, const char*, int32_t> volts[] = {{"Input voltage", "input_voltage", v.input},
                                                                       {"Core voltage", "core_voltage", v.core},
                                                                       {"ARM voltage", "arm_voltage", v.arm},
                                                                       {"DDR voltage", "ddr_voltage", v.ddr}};
        for (const auto& [label, key, mv] : volts) out_field(out, out_label_if(mv != 0, label), key, std::to_string(mv));
    });

    out_section(out, {.heading = "  Frequency(MHz):\n", .key = "frequency"}, [&] {
        // Frequencies use plain labels, so their lines appear even when the value is 0.
        out_field(out, "Core frequency", "core_frequency", std::to_string(c.frequency.core));
        out_field(out, "CPU frequency", "cpu_frequency", std::to_string(c.frequency.cpu));
        out_field(out, "P4 stage frequency", "p4_stage_frequency", std::to_string(c.frequency.p4_stage));
    });
}

int ShowEnvCommand::Run(const std::vector<std::string>& args) {
    // A line of 85 dashes and a blank line follow each card.
    return card_view_run<card_env_ctxt_s>(this, {
        .work = {.cb = card_env_get_cb, .timeout_s = 10},
        .errors = {.blank_before_first = true, .blank_after = true},
        .detail = true,
        .detail_fmt = "    %-30s : %s\n",
        .card_head = true,
        .card_tail = std::string(85, '-') + "\n\n",
        .row = card_env_row,
    });
}
