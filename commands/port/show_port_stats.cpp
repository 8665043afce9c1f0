#include "commands/port/show_port_stats.h"

#include <cstdio>
#include <ctime>

#include "app/card_run.h"
#include "app/runtime.h"
#include "commands/port/port_stats.h"
#include "commands/port/port_view.h"

using Cobalt::detail::Command;

namespace {

void port_tail() {
    print_separator(85, stdout);
    fputs("\n", stdout);
}

void counters_text(const port_stats_get_ctxt_s& c) {
    port_text_blocks(c, c.stats, [](const port_stats_s& rec) {
        std::string text;
        text.reserve(8192);
        char line[256];
        text.append(42, '-').append("\n");
        snprintf(line, sizeof(line), "%-28s%-14s\n", "Field", "Count");
        text += line;
        text.append(42, '-').append("\n");
        for (size_t i = 0; i < PORT_MAC_STATS; i++) {
            snprintf(line, sizeof(line), "%-28s\t%-14lu\n", port_mac_stat_to_str(static_cast<uint8_t>(i)),
                     static_cast<unsigned long>(rec.counters[i]));
            text += line;
        }
        fwrite(text.data(), 1, text.size(), stdout);
        port_tail();
    });
}

// The time of the last link-down as local time; a time the C library cannot
// convert shows as its seconds.
std::string down_time_text(int64_t secs) {
    const time_t t = static_cast<time_t>(secs);
    struct tm tm;
    char text[64];
    if (localtime_r(&t, &tm) == nullptr || strftime(text, sizeof(text), "%Y-%m-%d %H:%M:%S", &tm) == 0) {
        return std::to_string(secs);
    }
    return text;
}

void internal_text(const port_stats_get_ctxt_s& c) {
    port_text_blocks(c, c.stats, [](const port_stats_s& rec) {
        printf("  %-30s : %u\n", "Number of link down events", rec.link_down_count);
        printf("  %-30s : %s\n", "Last down timestamp", down_time_text(rec.last_down_time).c_str());
        printf("  %-30s : %ld\n", "Bringup duration (in secs)", static_cast<long>(rec.bringup_duration));
        port_tail();
    });
}

void anomalies_text(const port_stats_get_ctxt_s& c) {
    port_text_blocks(c, c.stats, [](const port_stats_s& rec) {
        print_port_stats_anomalies(rec, nullptr);
        port_tail();
    });
}

// The four rates as both views show them: bytes as bits.
struct rate_texts_s {
    std::string tx_pps, tx_bps, rx_pps, rx_bps;
    explicit rate_texts_s(const port_rate_stats_s& r)
        : tx_pps(port_rate_to_str(r.tx_pps) + "pps"),
          tx_bps(port_rate_to_str(r.tx_bytes_ps * 8) + "bps"),
          rx_pps(port_rate_to_str(r.rx_pps) + "pps"),
          rx_bps(port_rate_to_str(r.rx_bytes_ps * 8) + "bps") {}
};

void rate_text(const port_stats_get_ctxt_s& c) {
    port_text_blocks(c, c.rate_stats, [](const port_rate_stats_s& rec) {
        const rate_texts_s r(rec);
        printf("Tx packets per second    : %s\n", r.tx_pps.c_str());
        printf("Tx bits per second       : %s\n", r.tx_bps.c_str());
        printf("Rx packets per second    : %s\n", r.rx_pps.c_str());
        printf("Rx bits per second       : %s\n", r.rx_bps.c_str());
        port_tail();
    });
}

void generate_port_stats_json_output(out_fields_s& out, const port_stats_get_ctxt_s& c) {
    port_json_card(out.json, c, c.rate_stats, [&](json_obj_s* port, const port_rate_stats_s& rec) {
        port_json_spec_id(port, c, rec.ifindex);
        const rate_texts_s r(rec);
        json_obj_s* stats = json_put_obj(port, "statistics");
        json_put(stats, "tx_pps", r.tx_pps);
        json_put(stats, "tx_bps", r.tx_bps);
        json_put(stats, "rx_pps", r.rx_pps);
        json_put(stats, "rx_bps", r.rx_bps);
    });
}

// The counters' JSON keys, in index order; two counters share a name, and
// the key holds the later one's value.
const std::vector<std::string>& counter_keys() {
    static const std::vector<std::string> keys = [] {
        std::vector<std::string> k;
        for (size_t i = 0; i < PORT_MAC_STATS; i++) {
            k.push_back(format_string_for_json(port_mac_stat_to_str(static_cast<uint8_t>(i))));
        }
        return k;
    }();
    return keys;
}

void counters_json(out_fields_s& out, const port_stats_get_ctxt_s& c) {
    port_json_card(out.json, c, c.stats, [&](json_obj_s* port, const port_stats_s& rec) {
        port_json_spec_id(port, c, rec.ifindex);
        const auto& keys = counter_keys();
        json_obj_s* stats = json_put_obj(port, "statistics");
        for (size_t i = 0; i < PORT_MAC_STATS; i++) {
            if (i + 1 < PORT_MAC_STATS && keys[i] == keys[i + 1]) continue;
            json_put(stats, keys[i], std::to_string(rec.counters[i]));
        }
    });
}

// --- fec ---

void print_port_fec_lane_stats(const char* label, int lane, uint16_t curr, uint16_t min, uint16_t avg,
                               uint16_t max) {
    char name[48];
    snprintf(name, sizeof(name), "%s Lane%d", label, lane);
    const std::string values = format_mantissa_exponent(curr) + "/" + format_mantissa_exponent(min) + "/" +
                               format_mantissa_exponent(avg) + "/" + format_mantissa_exponent(max);
    printf("%-40s%-s\n", name, values.c_str());
}

uint8_t mask_of(const uint8_t (&bytes)[4]) { return bytes[0] | bytes[1] | bytes[2] | bytes[3]; }

void print_port_fec_statistics(const port_fec_stats_get_ctxt_s& c) {
    if (c.fec_stats.empty()) return;
    port_text_blocks(c, c.fec_stats, [](const port_fec_stats_s& rec) {
        print_separator(54, stdout);
        printf("%-40s%-14s\n", "Field", "Count");
        print_separator(54, stdout);
        for (size_t i = 0; i < PORT_FEC_STATS; i++) {
            printf("%-40s%-14lu\n", port_fec_stat_to_str(i).c_str(), static_cast<unsigned long>(rec.counters[i]));
        }
        const port_ber_s& b = rec.ber;
        if (b.supported == 0) {
            printf("%-40s%-14s\n", "Pre-FEC BER", "Unsupported");
        } else {
            printf("%-40s%-s\n", "Pre-FEC BER", "(curr/min/avg/max)");
            const uint8_t media = mask_of(b.media_mask), host = mask_of(b.host_mask);
            for (int l = 0; l < static_cast<int>(PORT_BER_LANES); l++) {
                const port_ber_lane_s& v = b.lanes[l];
                if (media & (1u << l)) {
                    print_port_fec_lane_stats("Pre-FEC BER Media", l, v.media_curr, v.media_min, v.media_avg,
                                              v.media_max);
                }
            }
            for (int l = 0; l < static_cast<int>(PORT_BER_LANES); l++) {
                const port_ber_lane_s& v = b.lanes[l];
                if (host & (1u << l)) {
                    print_port_fec_lane_stats("Pre-FEC BER Host", l, v.host_curr, v.host_min, v.host_avg, v.host_max);
                }
            }
        }
        port_tail();
    });
    fputs("\n", stdout);
}

void ber_json_side(json_obj_s* ber, const char* side, int lane, uint16_t curr, uint16_t min, uint16_t avg,
                   uint16_t max) {
    char key[48];
    const std::pair<const char*, uint16_t> values[] = {{"curr", curr}, {"min", min}, {"avg", avg}, {"max", max}};
    for (const auto& [name, v] : values) {
        snprintf(key, sizeof(key), "%s_lane%d_%s", side, lane, name);
        json_put(ber, key, format_mantissa_exponent(v));
    }
}

void print_port_fec_stats_json_format(out_fields_s& out, const port_fec_stats_get_ctxt_s& c) {
    port_json_card(out.json, c, c.fec_stats, [&](json_obj_s* port, const port_fec_stats_s& rec) {
        port_json_spec_id(port, c, rec.ifindex);
        json_obj_s* stats = json_put_obj(port, "statistics");
        for (size_t i = 0; i < PORT_FEC_STATS; i++) {
            json_put(stats, format_string_for_json(port_fec_stat_to_str(i)), std::to_string(rec.counters[i]));
        }
        const port_ber_s& b = rec.ber;
        if (b.supported == 0) return;
        json_obj_s* ber = json_put_obj(port, "pre_fec_ber");
        const uint8_t media = mask_of(b.media_mask), host = mask_of(b.host_mask);
        for (int l = 0; l < static_cast<int>(PORT_BER_LANES); l++) {
            const port_ber_lane_s& v = b.lanes[l];
            if (media & (1u << l)) ber_json_side(ber, "media", l, v.media_curr, v.media_min, v.media_avg, v.media_max);
            if (host & (1u << l)) ber_json_side(ber, "host", l, v.host_curr, v.host_min, v.host_avg, v.host_max);
        }
    });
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
        .row = print_port_fec_stats_json_format,
        .text = print_port_fec_statistics,
    });
}

void ShowPortStatisticsCommand::RegisterFlags() {
    register_port_uuid_flag(this);
    Command::AddFlag(this, &internal, "internal", {.usage = "Show internal port statistics"});
    Command::AddFlag(this, &anomalies, "anomalies", {.usage = "Show anomalous port statistics, if any"});
    Command::AddFlag(this, &rate, "rate", {.usage = "Show port pps/bps statistics"});
    Command::AddFlag(this, &json, "json", {.shorthand = "j", .usage = "Show port statistics in json format"});
}

void ShowPortStatisticsCommand::CreateChildren(std::shared_ptr<Command> node) {
    node->AddCommand(Cobalt::detail::Convert<ShowPortStatisticsFecCommand>{}());
}

int ShowPortStatisticsCommand::Run(const std::vector<std::string>& args) {
    // The internal and anomalies views are text only.
    json = json && !internal && !anomalies;
    return card_view_run<port_stats_get_ctxt_s>(this, {
        // After the selection, whose messages and replay come first.
        .checks =
            [this] {
                if (internal && anomalies) {
                    fputs("ERROR - \"--internal\" and \"--anomalies\" are mutually exclusive options\n", stderr);
                    return -1;
                }
                return 0;
            },
        .work = {.cb = port_statistics_get_cb, .timeout_s = 30, .fill = [this](port_stats_get_ctxt_s& c) {
                     c.rate = rate;
                 }},
        .errors = {.blank_before_first = true, .blank_after = true},
        .row = rate ? generate_port_stats_json_output : counters_json,
        .text = internal    ? internal_text
                : anomalies ? anomalies_text
                : rate      ? rate_text
                            : counters_text,
    });
}
