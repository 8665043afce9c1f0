// The TROX view against the emulator with 16 cards, each with a full TROX
// dataset (36 counters, two reads) ready at the first poll: wall time of
// `tarvok show pcie internal statistics trox --port 1` beside `tarvok show
// card -j` in the same run. Each program runs many times, interleaved, and
// the median counts.
//
// Target: the TROX view within 3x show card -j.
// Run it inside the sandbox (make bench).
#include <cstdio>
#include <string>
#include <vector>

#include "bench/bench_util.h"
#include "cardmsg/jvx_pcie_msg.h"

int main(int argc, char** argv) {
    constexpr int runs = 40;
    constexpr int cards = 16;
    const std::string tarvok = bench::built(argv[0], "tarvok");

    pcie_trox_record_s rec{};
    rec.count = PCIE_TROX_ENTRY_MAX;
    for (uint32_t i = 0; i < PCIE_TROX_ENTRY_MAX; i++) {
        rec.entries[i].source = i % 12;
        rec.entries[i].event_id = static_cast<uint8_t>(127 - i);
        rec.entries[i].value = 1000 + i;
    }
    std::string hex;
    static const char digits[] = "0123456789abcdef";
    for (size_t i = 0; i < sizeof(rec); i++) {
        const uint8_t b = reinterpret_cast<const uint8_t*>(&rec)[i];
        hex += digits[b >> 4];
        hex += digits[b & 15];
    }
    for (int i = 0; i < cards; i++) {
        if (bench::run_status({"cardemu", "ctl", "set", std::to_string(i), "pcie_tm_data", "1:7:" + hex}) != 0) {
            fprintf(stderr, "bench_pcie_telemetry: could not seed card %d\n", i);
            return 1;
        }
    }

    std::vector<bench::prog_s> progs = {
        {"tarvok show card -j", {tarvok, "show", "card", "-j"}},
        {"show pcie internal statistics trox --port 1",
         {tarvok, "show", "pcie", "internal", "statistics", "trox", "--port", "1"},
         3},
    };
    if (!bench::run_interleaved(progs, runs, "bench_pcie_telemetry")) return 1;
    printf("%d runs each, interleaved; medians\n", runs);
    return bench::report_ratios(progs) ? 0 : 2;
}
