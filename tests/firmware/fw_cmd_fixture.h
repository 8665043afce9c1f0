// What the firmware command tests share: two emulated cards, tarvok run
// against them, a work folder with images, the host tool stand-in's log, and
// the progress table's frames.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/card/card_test_util.h"

namespace fwcmdtest {

inline const std::string k_dir = "/tmp/fw_cmd_test";

inline std::string slurp(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

inline size_t count_of(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) n++;
    return n;
}

// One row of the table as it is drawn.
inline std::string row(const std::string& id, const std::string& stage, const std::string& progress) {
    return cardtest::fmt("%-40s%-36s%-18s\n", {id, stage, progress});
}

inline std::string header() {
    return cardtest::dashes(94) + row("Card Id", "Stage", "Progress") + cardtest::dashes(94);
}

// The frames of a drawn table, each the text after its "\r" without the
// cursor-up sequences; the last one ends where the report begins.
inline std::vector<std::string> frames(const std::string& out) {
    std::vector<std::string> f;
    for (size_t at = out.find('\r'); at != std::string::npos;) {
        const size_t next = out.find('\r', at + 1);
        std::string frame = out.substr(at + 1, next == std::string::npos ? std::string::npos : next - at - 1);
        for (size_t up; (up = frame.find("\x1b[1A")) != std::string::npos;) frame.erase(up, 4);
        f.push_back(frame);
        at = next;
    }
    return f;
}

class FwCmd : public cardtest::CardCmd {
  protected:
    void SetUp() override {
        CardCmd::SetUp();
        ASSERT_EQ(system(("rm -rf " + k_dir + " && mkdir -p " + k_dir).c_str()), 0);
        unlink(tool_log().c_str());
        std::ofstream(image()) << "image";
    }

    // A readable file that is no package.
    std::string image() const { return k_dir + "/fw.bin"; }
    static std::string tool_log() {
        const char* run = getenv("CARDEMU_RUN");
        return std::string(run ? run : "/run/cardemu") + "/kelvast.log";
    }
    // The stand-in's calls, one line each.
    static std::vector<std::string> tool_calls() {
        std::vector<std::string> calls;
        std::istringstream in(slurp(tool_log()));
        for (std::string line; std::getline(in, line);) calls.push_back(line);
        return calls;
    }
    // The report lines "NIC <uuid> (<bdf>) : <text>" of both cards.
    std::string report(const std::string& a, const std::string& b) const {
        return "\n" + prefix(0) + a + "\n" + prefix(1) + b + "\n\n";
    }
};

}  // namespace fwcmdtest
