// The card's environment sensors and thresholds (device service, endpoint
// 19): six gets answered from settable per-card keys, and the two threshold
// updates, which change what the gets return.
//
//   cardemu ctl set 0 power_pin 52000              total power drawn, mW
//   cardemu ctl set 0 power_threshold 95000        input power threshold, mW (0: none)
//   cardemu ctl set 0 power_out_of_range 1
//   cardemu ctl set 0 temp_die 71250               thousandths of a degree C
//   cardemu ctl set 0 temp_memory 48               as the sensor gives it
//   cardemu ctl set 0 temp_vrm_critical 105        degrees C
//   cardemu ctl set 0 temp_board_crossed 1
//   cardemu ctl set 0 temp_crossed 2               bit 0 die, bit 1 VRM
//   cardemu ctl set 0 volt_core -5                 mV, signed
//   cardemu ctl set 0 freq_p4 0                    MHz
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "cardmsg/jvx_env_msg.h"
#include "emu/emu.h"
#include "sdk/include/sdk/sdk_ret.h"

namespace {

// Parses with base 0 ("0x10" is 16) and checks the value against an inclusive range. errno catches
// values outside long long.
template <int64_t Min, int64_t Max>
std::string set_range(emu::card_state&, const std::string& v) {
    char* end = nullptr;
    errno = 0;
    long long n = strtoll(v.c_str(), &end, 0);
    if (!v.empty() && !*end && !errno && n >= Min && n <= Max) return "";
    return "a number from " + std::to_string(Min) + " to " + std::to_string(Max);
}

// strtoull would wrap "-1" into a huge value, so a leading minus is refused explicitly.
std::string set_u64(emu::card_state&, const std::string& v) {
    char* end = nullptr;
    errno = 0;
    strtoull(v.c_str(), &end, 0);
    return !v.empty() && !*end && !errno && v[0] != '-' ? "" : "a number from 0 to 18446744073709551615";
}

// Ranges instantiated once for the keys below.
constexpr auto set_u32 = set_range<0, 0xffffffff>;
constexpr auto set_i32 = set_range<INT32_MIN, INT32_MAX>;
constexpr auto set_u8 = set_range<0, 0xff>;

// Cards differ a little, so a view that mixes cards up shows it.
template <int64_t Base, int64_t Step>
std::string def(const emu::card_topology& t) {
    return std::to_string(Base + Step * t.index);
}

void power_metrics(emu::card_state& card, const emu::request&, emu::reply& rsp) {
    power_metrics_rsp_s r{};
    r.pin = card.num("power_pin");
    r.pout1 = card.num("power_pout1");
    r.pout2 = card.num("power_pout2");
    rsp.set(r);
}

void power_threshold_get(emu::card_state& card, const emu::request&, emu::reply& rsp) {
    power_threshold_get_rsp_s r{};
    r.input_power = card.num("power_threshold");
    // The casts cannot lose bits for values that passed set_u8, since those keys only accept 0 to
    // 255.
    r.out_of_range = static_cast<uint8_t>(card.num("power_out_of_range"));
    rsp.set(r);
}

void temperature_metrics(emu::card_state& card, const emu::request&, emu::reply& rsp) {
    temperature_metrics_rsp_s r{};
    r.local_board = card.num("temp_board");
    r.die = card.num("temp_die");
    r.memory = card.num("temp_memory");
    r.vrm = card.num("temp_vrm");
    rsp.set(r);
}

void temperature_threshold_get(emu::card_state& card, const emu::request&, emu::reply& rsp) {
    temperature_threshold_get_rsp_s r{};
    r.local_board_critical = static_cast<uint32_t>(card.num("temp_board_critical"));
    r.die_critical = static_cast<uint32_t>(card.num("temp_die_critical"));
    r.vrm_critical = static_cast<uint32_t>(card.num("temp_vrm_critical"));
    r.local_board_crossed = static_cast<uint8_t>(card.num("temp_board_crossed"));
    r.crossed = static_cast<uint8_t>(card.num("temp_crossed"));
    rsp.set(r);
}

void voltage_metrics(emu::card_state& card, const emu::request&, emu::reply& rsp) {
    voltage_metrics_rsp_s r{};
    // The volt keys are checked against the int32 range, so the cast keeps the signed value, such
    // as -5 mV.
    r.input = static_cast<int32_t>(card.num("volt_input"));
    r.core = static_cast<int32_t>(card.num("volt_core"));
    r.arm = static_cast<int32_t>(card.num("volt_arm"));
    r.ddr = static_cast<int32_t>(card.num("volt_ddr"));
    rsp.set(r);
}

void frequency_get(emu::card_state& card, const emu::request&, emu::reply& rsp) {
    frequency_get_rsp_s r{};
    r.core = static_cast<uint32_t>(card.num("freq_core"));
    r.cpu = static_cast<uint32_t>(card.num("freq_cpu"));
    r.p4_stage = static_cast<uint32_t>(card.num("freq_p4"));
    rsp.set(r);
}

// Writes straight into the key, bypassing its setter, so the next power_threshold_get returns the
// new value.
void power_threshold_update(emu::card_state& card, const emu::request& req, emu::reply& rsp) {
    env_status_rsp_s r{};
    if (req.len != sizeof(power_threshold_update_req_s)) {
        r.status = sdk::SDK_RET_INVALID_ARG;
    } else {
        card.kv["power_threshold"] = std::to_string(req.as<power_threshold_update_req_s>().input_power);
    }
    rsp.set(r);
}

// A threshold of 0 leaves that threshold as it is.
void temperature_threshold_update(emu::card_state& card, const emu::request& req, emu::reply& rsp) {
    env_status_rsp_s r{};
    if (req.len != sizeof(temperature_threshold_update_req_s)) {
        r.status = sdk::SDK_RET_INVALID_ARG;
        rsp.set(r);
        return;
    }
    const auto u = req.as<temperature_threshold_update_req_s>();
    // Pairs each key with its field, so one loop applies only the nonzero ones.
    const std::pair<const char*, uint32_t> fields[] = {
        {"temp_board_critical", u.local_board_critical}, {"temp_die_critical", u.die_critical},
        {"temp_vrm_critical", u.vrm_critical}};
    for (const auto& [key, v] : fields) {
        // An update of all zeros changes nothing but still answers OK.
        if (v) card.kv[key] = std::to_string(v);
    }
    rsp.set(r);
}

}  // namespace

EMU_MSG_HANDLER(k_power_metrics_msg, power_metrics);
EMU_MSG_HANDLER(k_power_threshold_get_msg, power_threshold_get);
EMU_MSG_HANDLER(k_temperature_metrics_msg, temperature_metrics);
EMU_MSG_HANDLER(k_temperature_threshold_get_msg, temperature_threshold_get);
EMU_MSG_HANDLER(k_voltage_metrics_msg, voltage_metrics);
EMU_MSG_HANDLER(k_frequency_get_msg, frequency_get);
EMU_MSG_HANDLER(k_power_threshold_update_msg, power_threshold_update);
EMU_MSG_HANDLER(k_temperature_threshold_update_msg, temperature_threshold_update);

// The template arguments are parenthesized because the comma between them would otherwise split
// the macro's arguments.
EMU_STATE_KEY("power_pin", (def<48250, 1125>), set_u64);
EMU_STATE_KEY("power_pout1", (def<31500, 750>), set_u64);
EMU_STATE_KEY("power_pout2", (def<6125, 250>), set_u64);
EMU_STATE_KEY("power_threshold", (def<75000, 0>), set_u64);
EMU_STATE_KEY("power_out_of_range", (def<0, 0>), set_u8);
EMU_STATE_KEY("temp_board", (def<41500, 500>), set_u64);
EMU_STATE_KEY("temp_die", (def<63250, 750>), set_u64);
EMU_STATE_KEY("temp_memory", (def<47, 1>), set_u64);
EMU_STATE_KEY("temp_vrm", (def<55750, 250>), set_u64);
// The critical thresholds share one default on every card, since their Step is 0.
EMU_STATE_KEY("temp_board_critical", (def<95, 0>), set_u32);
EMU_STATE_KEY("temp_die_critical", (def<105, 0>), set_u32);
EMU_STATE_KEY("temp_vrm_critical", (def<110, 0>), set_u32);
EMU_STATE_KEY("temp_board_crossed", (def<0, 0>), set_u8);
EMU_STATE_KEY("temp_crossed", (def<0, 0>), set_u8);
EMU_STATE_KEY("volt_input", (def<12010, 5>), set_i32);
EMU_STATE_KEY("volt_core", (def<750, 0>), set_i32);
EMU_STATE_KEY("volt_arm", (def<800, 0>), set_i32);
EMU_STATE_KEY("volt_ddr", (def<1200, 0>), set_i32);
EMU_STATE_KEY("freq_core", (def<1500, 0>), set_u32);
EMU_STATE_KEY("freq_cpu", (def<2000, 0>), set_u32);
EMU_STATE_KEY("freq_p4", (def<1100, 0>), set_u32);
