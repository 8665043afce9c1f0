// The firmware version view against the emulator with 16 cards: wall time
// of `tarvok show version firmware` (per card its running banks, the
// engine's version report and the board id, under the card's lock) beside
// `tarvok show card -j` in the same run, and of the hidden secure-boot view
// with secure boot on every card (per card its card information and four
// secure-image records). Each program runs many times, interleaved, and the
// median counts.
//
// Targets: show version firmware within 4x show card -j; the secure-boot
// view within 2x show card -j.
// Run it inside the sandbox (make bench).
#include <cstdio>
#include <string>
#include <vector>

#include "bench/bench_util.h"

int main(int argc, char** argv) {
    constexpr int runs = 30;
    const std::string tarvok = bench::built(argv[0], "tarvok");
    const std::string cardemu = bench::built(argv[0], "cardemu");
    std::vector<bench::prog_s> progs = {
        {"tarvok show card -j", {tarvok, "show", "card", "-j"}},
        {"show version firmware", {tarvok, "show", "version", "firmware"}, 4},
        {"show version firmware internal secure-boot",
         {tarvok, "show", "version", "firmware", "internal", "secure-boot"},
         2},
    };
    // Every emulated card answers with secure boot on; the emulator refuses
    // the first index past its cards.
    int cards = 0;
    while (cards < 16 && bench::run_status({cardemu, "ctl", "set", std::to_string(cards), "secure_boot", "1"}) == 0) {
        cards++;
    }
    if (cards == 0) {
        fprintf(stderr, "bench_version: cannot switch the cards' secure boot on\n");
        return 1;
    }
    if (!bench::run_interleaved(progs, runs, "bench_version")) return 1;
    printf("%d runs each, interleaved; medians\n", runs);
    return bench::report_ratios(progs) ? 0 : 2;
}
