// Fixture of the QoS update tests: the result table of the update commands,
// a row of card 0's port, and refusals that must send nothing.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "tests/qos/qos_cmd_util.h"

namespace qostest {

inline const std::string k_rule(140, '-');

// "\n", the result table with the given rows, "\n".
inline std::string table(const std::vector<std::vector<std::string>>& rows) {
    std::string t = "\n" + k_rule + "\n" + cardtest::fmt("%-40s%-15s%-40s%-15s\n", {"NIC", "PCIe BDF", "Port", "Status"}) +
                    k_rule + "\n";
    for (const auto& r : rows) t += cardtest::fmt("%-40s%-15s%-40s%-15s\n", r);
    return t + "\n";
}

class UpdateQos : public QosCmd {
  protected:
    // The table row of card 0's port.
    std::vector<std::string> row(int port_n, const char* status) const {
        return {uuid(0), cards[0].bdf, port(0, port_n), status};
    }
    // Runs each command line; each must fail with its message alone and send
    // nothing to either card.
    void expect_refused(const std::vector<std::pair<std::vector<std::string>, std::string>>& cases) {
        emu::ctl("log clear");
        for (const auto& [args, msg] : cases) {
            auto r = tarvok(args);
            EXPECT_EQ(r.status, 255) << args.back();
            EXPECT_EQ(r.err, msg) << args.back();
            EXPECT_EQ(qos_requests(0) + qos_requests(1), 0u) << args.back();
        }
    }
};

}  // namespace qostest
