/*
 * Renders port statistics views as text or JSON through the shared out_fields_s writer. Each Run
 * hands card_view_run a work callback that fills the context with per-port records, and a row
 * function that the runner calls with that context. ShowPortStatisticsCommand picks its row from
 * the --internal, --anomalies and --rate flags, while the fec command always uses fec_row. Each
 * row walks its records with port_list, opening and closing each port with port_head and
 * port_tail. JSON keys for the counters are built once from the counter names and reused by index.
 */
#include "commands/port/show_port_stats.h"

#include <cstdio>
#include <ctime>

#include "app/runtime/card_run.h"
#include "app/runtime/runtime.h"
#include "commands/port/port_stats.h"
#include "commands/port/port_view.h"

using Cobalt::detail::Command;

namespace {

// The counters' JSON keys, in index order; two counters share a name, and
// the key holds the later one's value (the text shows both).
const std::vector<std::string>& counter_keys() {
    // Built on the first call and kept for the process, so every row indexes the same vector;
    // index i matches counter i as named by port_mac_stat_to_str.
    static const std::vector<std::string> keys = [] {
        std::vector<std::string> k;
        for (size_t i = 0; i < PORT_MAC_STATS; i++) {
            k.push_back(format_string_for_json(port_mac_stat_to_str(static_cast<uint8_t>(i))));
        }
        return k;
    }();
    return keys;
}

constexpr const char* k_counters_head =
    "------------------------------------------\n"
    "Field                       Count         \n"
    "------------------------------------------\n";

void counters_row(out_fields_s& out, const port_stats_get_ctxt_s& c) {
    port_list(out, c, c.stats, [&](const port_stats_s& rec) {
        port_head(out, c, rec.ifindex);
        port_conf_id(out, c, rec.ifindex);
        const auto& keys = counter_keys();
        out_section(out, {.heading = k_counters_head, .key = "statistics", .fmt = "%-28s\t%-14s\n"}, [&] {
            for (size_t i = 0; i < PORT_MAC_STATS; i++) {
                // A counter whose key equals the next one's is written to text only. For example,
                // if keys 3 and 4 match, counter 3 gets a null key and counter 4's value is the
                // one JSON holds. The last counter has no successor, so it always gets its key.
                const bool shadowed = i + 1 < PORT_MAC_STATS && keys[i] == keys[i + 1];
                out_field(out, port_mac_stat_to_str(static_cast<uint8_t>(i)), shadowed ? nullptr : keys[i].c_str(),
                          out_val_s::num(rec.counters[i]).quoted());
            }
        });
        port_tail(out);
    });
}

// The time of the last link-down as local time; a time the C library cannot
// convert shows as its seconds.
std::string down_time_text(int64_t secs) {
    const time_t t = static_cast<time_t>(secs);
    struct tm tm;
    char text[64];
    // Either step can fail: localtime_r for a time it cannot convert, and strftime, which returns
    // 0 when the text would not fit the buffer.
    if (localtime_r(&t, &tm) == nullptr || strftime(text, sizeof(text), "%Y-%m-%d %H:%M:%S", &tm) == 0) {
        return std::to_string(secs);
    }
    return text;
}

// Text only (the view has no JSON).
void internal_row(out_fields_s& out, const port_stats_get_ctxt_s& c) {
    // Sets one format for every field of this view, padding labels to 30 columns.
    out.fmt = "  %-30s : %s\n";
    port_list(out, c, c.stats, [&](const port_stats_s& rec) {
        port_head(out, c, rec.ifindex);
        out_field(out, "Number of link down events", nullptr, out_val_s::num(rec.link_down_count));
        out_field(out, "Last down timestamp", nullptr, down_time_text(rec.last_down_time));
        out_field(out, "Bringup duration (in secs)", nullptr, out_val_s::num(static_cast<long>(rec.bringup_duration)));
        port_tail(out);
    });
}

// Text only (the view has no JSON).
void anomalies_row(out_fields_s& out, const port_stats_get_ctxt_s& c) {
    port_list(out, c, c.stats, [&](const port_stats_s& rec) {
        port_head(out, c, rec.ifindex);
        // The anomaly lines are printed by print_port_stats_anomalies itself rather than through
        // out, between this port's head and tail.
        print_port_stats_anomalies(rec, nullptr);
        port_tail(out);
    });
}

void rate_row(out_fields_s& out, const port_stats_get_ctxt_s& c) {
    port_list(out, c, c.rate_stats, [&](const port_rate_stats_s& rec) {
        port_head(out, c, rec.ifindex);
        port_conf_id(out, c, rec.ifindex);
        // Bytes as bits.
        out_section(out, {.key = "statistics", .fmt = "%-25s: %s\n"}, [&] {
            out_field(out, "Tx packets per second", "tx_pps", port_rate_to_str(rec.tx_pps) + "pps");
            // Rates arrive in bytes per second and are multiplied by 8, e.g. 125000 bytes/s is
            // formatted as 1000000 before the bps suffix is appended.
            out_field(out, "Tx bits per second", "tx_bps", port_rate_to_str(rec.tx_bytes_ps * 8) + "bps");
            out_field(out, "Rx packets per second", "rx_pps", port_rate_to_str(rec.rx_pps) + "pps");
            out_field(out, "Rx bits per second", "rx_bps", port_rate_to_str(rec.rx_bytes_ps * 8) + "bps");
        });
        port_tail(out);
    });
}

// --- fec ---

const std::vector<std::string>& fec_keys() {
    // Built once, like counter_keys, with one key per FEC counter index.
    static const std::vector<std::string> keys = [] {
        std::vector<std::string> k;
        for (size_t i = 0; i < PORT_FEC_STATS; i++) k.push_back(format_string_for_json(port_fec_stat_to_str(i)));
        return k;
    }();
    return keys;
}

// ORs the four mask bytes, so a lane counts as present when its bit is set in any of them. For
// example, {0x01, 0, 0x04, 0} gives 0x05, which selects lanes 0 and 2. The result holds only bits
// 0 to 7.
uint8_t mask_of(const uint8_t (&bytes)[4]) { return bytes[0] | bytes[1] | bytes[2] | bytes[3]; }

std::string ber_values(uint16_t curr, uint16_t min, uint16_t avg, uint16_t max) {
    // Joins the four values, each formatted by format_mantissa_exponent, with slashes in the order
    // the heading names them.
    return format_mantissa_exponent(curr) + "/" + format_mantissa_exponent(min) + "/" + format_mantissa_exponent(avg) +
           "/" + format_mantissa_exponent(max);
}

// The text's BER lines: every media lane, then every host lane.
void ber_text(const port_ber_s& b) {
    printf("%-40s%-s\n", "Pre-FEC BER", "(curr/min/avg/max)");
    const uint8_t media = mask_of(b.media_mask), host = mask_of(b.host_mask);
    char name[48];
    for (int l = 0; l < static_cast<int>(PORT_BER_LANES); l++) {
        const port_ber_lane_s& v = b.lanes[l];
        // Lanes whose bit is clear in the media mask are skipped; host lanes are judged by the
        // host mask alone in the second loop.
        if (!(media & (1u << l))) continue;
        snprintf(name, sizeof(name), "%s Lane%d", "Pre-FEC BER Media", l);
        printf("%-40s%-s\n", name, ber_values(v.media_curr, v.media_min, v.media_avg, v.media_max).c_str());
    }
    for (int l = 0; l < static_cast<int>(PORT_BER_LANES); l++) {
        const port_ber_lane_s& v = b.lanes[l];
        if (!(host & (1u << l))) continue;
        snprintf(name, sizeof(name), "%s Lane%d", "Pre-FEC BER Host", l);
        printf("%-40s%-s\n", name, ber_values(v.host_curr, v.host_min, v.host_avg, v.host_max).c_str());
    }
}

void ber_json_side(out_fields_s& out, const char* side, int lane, uint16_t curr, uint16_t min, uint16_t avg,
                   uint16_t max) {
    char key[48];
    const std::pair<const char*, uint16_t> values[] = {{"curr", curr}, {"min", min}, {"avg", avg}, {"max", max}};
    for (const auto& [name, v] : values) {
        // Builds keys such as media_lane2_avg, one per value, all inside the pre_fec_ber section.
        snprintf(key, sizeof(key), "%s_lane%d_%s", side, lane, name);
        out_field(out, nullptr, key, format_mantissa_exponent(v));
    }
}

// The JSON's BER keys: each lane's media values, then its host values.
void ber_json(out_fields_s& out, const port_ber_s& b) {
    out_section(out, {.key = "pre_fec_ber"}, [&] {
        const uint8_t media = mask_of(b.media_mask), host = mask_of(b.host_mask);
        // The text lists all media lanes before any host lane, but here each lane yields its media
        // keys and then its host keys.
        for (int l = 0; l < static_cast<int>(PORT_BER_LANES); l++) {
            const port_ber_lane_s& v = b.lanes[l];
            if (media & (1u << l)) ber_json_side(out, "media", l, v.media_curr, v.media_min, v.media_avg, v.media_max);
            if (host & (1u << l)) ber_json_side(out, "host", l, v.host_curr, v.host_min, v.host_avg, v.host_max);
        }
    });
}

// Checked from Run's checks step; giving both flags fails with this message.
constexpr Cobalt::FlagRule k_view_rules[] = {
    Cobalt::Exclusive("internal", "anomalies",
                      "ERROR - \"--internal\" and \"--anomalies\" are mutually exclusive options\n"),
};

constexpr const char* k_fec_head =
    "------------------------------------------------------\n"
    "Field                                   Count         \n"
    "------------------------------------------------------\n";

void fec_row(out_fields_s& out, const port_fec_stats_get_ctxt_s& c) {
    port_list(out, c, c.fec_stats, [&](const port_fec_stats_s& rec) {
        port_head(out, c, rec.ifindex);
        port_conf_id(out, c, rec.ifindex);
        const auto& keys = fec_keys();
        out_section(out, {.heading = k_fec_head, .key = "statistics", .fmt = "%-40s%-14s\n"}, [&] {
            for (size_t i = 0; i < PORT_FEC_STATS; i++) {
                out_field(out, port_fec_stat_to_str(i).c_str(), keys[i].c_str(), out_val_s::num(rec.counters[i]).quoted());
            }
        });
        // The text and the JSON order the lanes apart.
        if (out_is_text(out)) {
            // A port without BER support shows a single Unsupported line in text and has no
            // pre_fec_ber section in JSON.
            if (rec.ber.supported == 0) {
                printf("%-40s%-14s\n", "Pre-FEC BER", "Unsupported");
            } else {
                ber_text(rec.ber);
            }
        } else if (rec.ber.supported != 0) {
            ber_json(out, rec.ber);
        }
        port_tail(out);
    });
    // One closing blank line in text, written only when at least one port was read.
    if (!c.fec_stats.empty()) out_textf(out, "\n");
}

}  // namespace

void ShowPortStatisticsFecCommand::RegisterFlags() {
    register_port_uuid_flag(this);
    Command::AddFlag(this, &json, "json", {.shorthand = "j", .usage = "Show port statistics in json format"});
}

int ShowPortStatisticsFecCommand::Run(const std::vector<std::string>& args) {
    return card_view_run<port_fec_stats_get_ctxt_s>(this, {
        .work = {.cb = port_fec_statistics_get_cb, .timeout_s = 30},
        .errors = {.blank_before_first = true, .blank_after = true},
        .row = fec_row,
    });
}

void ShowPortStatisticsCommand::RegisterFlags() {
    register_port_uuid_flag(this);
    Command::AddFlag(this, &internal, "internal", {.usage = "Show internal port statistics"});
    Command::AddFlag(this, &anomalies, "anomalies", {.usage = "Show anomalous port statistics, if any"});
    Command::AddFlag(this, &rate, "rate", {.usage = "Show port pps/bps statistics"});
    Command::AddFlag(this, &json, "json", {.shorthand = "j", .usage = "Show port statistics in json format"});
}

int ShowPortStatisticsCommand::Run(const std::vector<std::string>& args) {
    // The internal and anomalies views are text only.
    json = json && !internal && !anomalies;
    return card_view_run<port_stats_get_ctxt_s>(this, {
        // After the selection, whose messages and replay come first.
        .checks =
            [this] {
                return Cobalt::detail::CheckFlags(this, k_view_rules);
            },
        .work = {.cb = port_statistics_get_cb, .timeout_s = 30, .fill = [this](port_stats_get_ctxt_s& c) {
                     // Copies --rate into the context that the work callback receives.
                     c.rate = rate;
                 }},
        .errors = {.blank_before_first = true, .blank_after = true},
        .row = internal    ? internal_row
               : anomalies ? anomalies_row
               : rate      ? rate_row
                           : counters_row,
    });
}
