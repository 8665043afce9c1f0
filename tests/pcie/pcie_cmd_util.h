// Fixture of the PCIe command tests: tarvok against two emulated cards, the
// requests the cards got, and the help a refused command line prints.
#pragma once

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "cardmsg/jvx_pcie_msg.h"
#include "tests/card/card_test_util.h"

namespace pcietest {

class PcieCmd : public cardtest::CardCmd {
  protected:
    // The payloads (hex) of one message's requests to a card, in order.
    template <class Msg>
    static std::vector<std::string> sent_msg(int card, const Msg& msg) {
        return sent(card, msg.endpoint, msg.opcode);
    }
    // What `tarvok <words> --help` prints.
    std::string help(std::vector<std::string> words) {
        words.push_back("--help");
        const testsupport::run_result r = tarvok(words);
        EXPECT_EQ(r.status, 0) << r.err;
        return r.out;
    }
};

}  // namespace pcietest
