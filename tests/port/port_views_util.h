// What the port view tests share: a fixture with two cards of known FRU MAC
// addresses, their port UUIDs, and printf-style expected texts.
#pragma once

#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>

#include "tests/card/card_test_util.h"

namespace porttest {

using cardtest::CardCmd;
using cardtest::dashes;

inline std::string cfmt(const char* f, ...) __attribute__((format(printf, 1, 2)));
inline std::string cfmt(const char* f, ...) {
    char buf[1024];
    va_list ap;
    va_start(ap, f);
    vsnprintf(buf, sizeof(buf), f, ap);
    va_end(ap);
    return buf;
}

inline const std::vector<std::string> k_utc = {"TZ=UTC"};

class PortViews : public CardCmd {
  protected:
    void SetUp() override {
        CardCmd::SetUp();
        set(0, "mac", "02:00:00:00:00:01");
        set(1, "mac", "02:00:00:00:00:02");
    }
    void port(int card, const std::string& fields) { set(card, "port", fields); }
    // Port n of card 0 or 1 (ifindex 0x110n0000).
    static std::string port_uuid(int card, int n) { return cfmt("02000000-000%d-4242-4242-0000110%d0000", card + 1, n); }
    std::string nic(int card) const { return "NIC : " + uuid(card) + " (" + cards[card].bdf + ")\n\n"; }
    // No port service message reached card 0.
    bool nothing_sent() { return emu::ctl(std::string("log 0")).find(" ep=17 ") == std::string::npos; }
    // An action's output for one card: its result line between blank lines.
    std::string ok_line(int card, const char* result = "Successful") { return "\n" + prefix(card) + result + "\n\n"; }
};

}  // namespace porttest
