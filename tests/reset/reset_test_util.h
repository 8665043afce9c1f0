// Fixture of the reset and recover tests: the card tests' fixture (a fresh
// emulator, tarvok run against it, the per-card line prefixes, what the cards
// were sent) and what a reset changes on the host.
#pragma once

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "cardmsg/jvx_card_reset_msg.h"
#include "tests/card/card_test_util.h"
#include "tests/pcie/pcie_test_util.h"

namespace resettest {

inline const std::string k_oper = "/tmp/velnor/";
inline const std::string k_conf = "/etc/korvex/velnor/";
inline const std::string k_bin = "/tmp/reset_bin";  // stand-ins of host programs

// The card tests' fixture with what a reset changes on the host.
class ResetCmd : public cardtest::CardCmd {
  protected:
    // The host's writes for the card, without the card's prefix.
    static std::vector<std::string> host_writes(int card) {
        std::vector<std::string> out;
        const std::string head = "host ";
        for (const auto& line : pcietest::card_log(card)) {
            if (line.rfind(head, 0) == 0) out.push_back(line.substr(head.size()));
        }
        return out;
    }
    static std::string lock_file(const std::string& bdf) { return k_oper + "tarvok_card_" + bdf + ".lock"; }
};

// reset card's fixture: fresh operational and configuration directories.
class ResetCard : public ResetCmd {
  protected:
    void SetUp() override {
        ResetCmd::SetUp();
        ASSERT_EQ(system(("rm -rf " + k_oper + " " + k_conf + " " + k_bin + " && mkdir -p " + k_oper + " " + k_conf +
                          " " + k_bin)
                             .c_str()),
                  0);
    }

    // The reset requests a card got, in order: "CARD_RESET <payload>" or
    // "CPLD_RELOAD <payload>".
    static std::vector<std::string> reset_requests(int card) {
        std::vector<std::string> out;
        std::istringstream log(emu::ctl(std::vector<std::string>{"log", std::to_string(card)}));
        char reset[32], reload[32];
        snprintf(reset, sizeof(reset), " op=0x%x ", CARD_RESET_OPCODE);
        snprintf(reload, sizeof(reload), " op=0x%x ", CPLD_RELOAD_OPCODE);
        for (std::string line; std::getline(log, line);) {
            const std::string data = line.substr(line.find("data=") + 5);
            if (line.find(reset) != std::string::npos) out.push_back("CARD_RESET " + data);
            if (line.find(reload) != std::string::npos) out.push_back("CPLD_RELOAD " + data);
        }
        return out;
    }

    // Each removal of the card by its BDF and rescan of its host port.
    std::vector<std::string> removes_and_rescans(int card) const {
        std::vector<std::string> out;
        for (const auto& w : host_writes(card)) {
            if (w == "remove " + cards[card].bdf || w == "rescan " + cards[card].host) out.push_back(w);
        }
        return out;
    }

    // The whole output of a one-card reset: the announcement, the result line.
    std::string cycle_out(int card, const std::string& secs, const std::string& result) const {
        return "\n" + prefix(card) + "Card reset triggered, wait for completion (" + secs + " secs)\n\n" +
               prefix(card) + result + "\n\n";
    }
};

// Seconds since a start, for the tests of fixed waits.
inline double secs_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace resettest
