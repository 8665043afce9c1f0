// cardemu serve --cards N [--daemon]   build the fake trees and answer the cards' IPC
// cardemu ctl WORDS...                  talk to the running emulator
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "emu/server.h"

int main(int argc, char** argv) {
    // "ctl" hands every word after it to ctl_main, and its return value becomes the exit status.
    if (argc >= 2 && !strcmp(argv[1], "ctl")) {
        return emu::ctl_main(std::vector<std::string>(argv + 2, argv + argc));
    }
    if (argc >= 2 && !strcmp(argv[1], "serve")) {
        int cards = 2;
        bool daemon = false;
        for (int i = 2; i < argc; i++) {
            // A trailing --cards with no value fails this test and is reported as an unknown
            // option.
            if (!strcmp(argv[i], "--cards") && i + 1 < argc) {
                // atoi yields 0 for a non-numeric value, so "--cards x" serves zero cards rather
                // than failing.
                cards = atoi(argv[++i]);
            } else if (!strcmp(argv[i], "--daemon")) {
                daemon = true;
            } else {
                fprintf(stderr, "cardemu: unknown option %s\n", argv[i]);
                return 2;
            }
        }
        if (cards < 0 || cards > 31) {
            fprintf(stderr, "cardemu: --cards takes 0 to 31\n");
            return 2;
        }
        return emu::serve(cards, daemon);
    }
    // Help counts only as the sole argument; anything else, no arguments included, prints usage to
    // stderr and exits 2.
    const bool help = argc == 2 && (!strcmp(argv[1], "--help") || !strcmp(argv[1], "-h"));
    fputs("usage: cardemu serve --cards N [--daemon] | cardemu ctl WORDS... | cardemu ctl --help\n",
          help ? stdout : stderr);
    return help ? 0 : 2;
}
