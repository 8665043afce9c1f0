// What the end-to-end tests of the firmware engine share: the firmware probe
// run against the card emulator, and looks at what the emulator was sent.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/emu_ctl.h"
#include "tests/support/run.h"

inline std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);) out.push_back(l);
    return out;
}

inline bool has(const std::vector<std::string>& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// What the probe's last step returned: its "status <n>" line.
inline std::string status_of(const std::vector<std::string>& got) {
    for (auto it = got.rbegin(); it != got.rend(); ++it) {
        if (it->rfind("status ", 0) == 0) return *it;
    }
    return "(no status)";
}

inline bool is_dir(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Requests of the card's flash service with this opcode in the request log.
inline size_t logged(int card, const std::string& opcode) {
    size_t n = 0;
    for (const auto& l : lines_of(emu::ctl("log " + std::to_string(card)))) {
        n += l.find(" ep=12 op=" + opcode + " ") != std::string::npos;
    }
    return n;
}

class FwCard : public testing::Test {
  protected:
    void SetUp() override {
        emu::reset();
        cards = emu::cards();
        ASSERT_FALSE(cards.empty());
        bdf = cards[0].bdf;
        ASSERT_EQ(system("rm -rf /tmp/fw_card_test"), 0);
    }
    // Runs the probe's steps after the client's set-up; the trace lines lose
    // their time stamps: "trace <level> <text>".
    std::vector<std::string> probe(std::vector<std::string> steps, std::vector<std::string> env = {},
                                   bool init = false, const char* level = "1") {
        if (!init) {
            EXPECT_EQ(system(("mkdir -p /tmp/fw_card_test/oper/" + bdf).c_str()), 0);
        }
        std::vector<std::string> argv{testsupport::built("fw_probe"), "--bdf", bdf, "--level", level};
        if (!init) {
            argv.insert(argv.end(), {"rfc-init", "--"});
        }
        argv.insert(argv.end(), steps.begin(), steps.end());
        env.push_back("VELNOR_OPER_DIR=/tmp/fw_card_test/oper");
        env.push_back("VELNOR_CONF_DIR=/tmp/fw_card_test/conf");
        auto r = testsupport::run(argv, env);
        EXPECT_EQ(r.status, 0) << r.err;
        std::vector<std::string> got;
        for (const auto& l : lines_of(r.out)) {
            size_t close = l.find("] ");
            got.push_back(l.rfind("trace ", 0) == 0 && close != std::string::npos ? l.substr(0, 8) + l.substr(close + 2)
                                                                                  : l);
        }
        if (!init) got.erase(got.begin(), got.begin() + 2);  // rfc-init's lines
        return got;
    }
    std::vector<emu::card_info> cards;
    std::string bdf;
};
