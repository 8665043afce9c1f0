// Fixture of the packet-buffer view tests: the QoS command fixture, seeding
// the chip's registers through the emulator's register window, and the
// lines of an output.
#pragma once

#include <cstdint>
#include <cstdio>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "api/jvx_card_handle.h"
#include "tests/qos/qos_cmd_util.h"

namespace qostest {

using cardtest::dashes;
using cardtest::fmt;

class ShowQosPb : public QosCmd {
  protected:
    // The card's registers outlive the emulator's reset: every register a
    // test seeds is zeroed after it.
    void TearDown() override {
        for (const auto& [card, pa] : seeded_) write(card, pa, 0);
    }
    void reg(int card, uint64_t pa, uint32_t value) {
        seeded_.emplace_back(card, pa);
        write(card, pa, value);
    }
    // A 64-bit register, low word first.
    void reg64(int card, uint64_t pa, uint64_t value) {
        reg(card, pa, static_cast<uint32_t>(value));
        reg(card, pa + 4, static_cast<uint32_t>(value >> 32));
    }
    testsupport::run_result pb(const std::vector<std::string>& args) {
        std::vector<std::string> argv = {"show", "qos", "packet-buffer"};
        argv.insert(argv.end(), args.begin(), args.end());
        return tarvok(argv);
    }
    // The lines of text that start with head.
    static std::vector<std::string> lines_from(const std::string& text, const std::string& head) {
        std::vector<std::string> out;
        std::istringstream in(text);
        for (std::string line; std::getline(in, line);) {
            if (line.rfind(head, 0) == 0) out.push_back(line);
        }
        return out;
    }
    // Requests of any kind the cards got.
    static size_t requests() { return lines_from(emu::ctl(std::string("log")), "").size(); }

  private:
    static void write(int card, uint64_t pa, uint32_t value) {
        emu::ctl({"reg", std::to_string(card), "write", std::to_string(pa), std::to_string(value)});
    }
    std::vector<std::pair<int, uint64_t>> seeded_;
};

// A table row of unsigned numbers (2, 4 or 8 of them).
inline std::string row_u(const char* f, std::vector<unsigned> v) {
    char b[256];
    switch (v.size()) {
        case 2: snprintf(b, sizeof(b), f, v[0], v[1]); break;
        case 4: snprintf(b, sizeof(b), f, v[0], v[1], v[2], v[3]); break;
        default: snprintf(b, sizeof(b), f, v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7]);
    }
    return b;
}

}  // namespace qostest
