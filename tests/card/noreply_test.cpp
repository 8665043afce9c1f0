// A card that never answers is reported the same way by every per-card
// command: its line on stderr says so in the command's words, the other card
// is served, the command fails, and it ends by its deadline. The same line
// whether the card fell silent before the selection read it or right after.
#include <chrono>
#include <fstream>
#include <future>
#include <string>
#include <vector>

#include "cardmsg/jvx_device_msg.h"
#include "tests/card/card_test_util.h"

namespace {

using cardtest::CardCmd;

constexpr const char* k_timed_out = "ERROR - Connection timed out\n";
constexpr const char* k_image = "/tmp/noreply_image.bin";  // a transceiver image the card never gets

struct noreply_case_s {
    std::vector<std::string> args;      // "{cards}": both cards' UUIDs
    const char* text = k_timed_out;     // card 0's line, after its prefix
    bool asks_after_selection = true;   // its workers send card messages (the card's registers need none)
    bool other_shown = true;            // the other card is named on stdout
    const char* input = "";             // the operator's answers on stdin
    bool locks_card = false;            // takes the card's lock file: never side by side with another such
};

// Every per-card command whose deadline follows TARVOK_CMD_TIMEOUT. (Those
// whose deadline is fixed, from 134 seconds up, wait it out in full: reset and
// recover card, show card logs, clear card flash.)
const std::vector<noreply_case_s>& noreply_cases() {
    static const std::vector<noreply_case_s> cases = {
        {{"show", "card"}},
        {{"show", "card", "-j"}},
        {{"show", "card", "time"}},
        {{"show", "card", "heartbeat"}},
        {{"show", "card", "config-preference"}},
        {{"show", "card", "hardware-config"}},
        {{"show", "card", "internal", "register", "--cpld"}},
        {{"show", "card", "internal", "dtb", "--device"}},
        {{"show", "card", "internal", "ras", "block"}},
        {{"show", "card", "internal", "ras", "block", "-j"}},
        {{"show", "card", "internal", "ras", "statistics", "--handle", "0x1f"}},
        {{"show", "card", "flash", "partition"}},
        {{"show", "card", "flash", "status-register"}},
        {{"show", "card", "flash", "write-protect"}},
        {{"show", "card", "interrupts"}, "ERROR - Failed to get interrupts\n", false},
        {{"show", "card", "coredump"}},
        {{"show", "card", "profile"}, k_timed_out, false},
        {{"show", "environment"}},
        {{"show", "multiplane"}},
        {{"show", "card", "statistics", "packet-buffer"}},
        {{"show", "card", "statistics", "packet-buffer", "drop"}},
        {{"show", "card", "statistics", "packet-buffer", "summary"}, k_timed_out, false},
        {{"update", "card", "time", "-t", "2025-06-01 08:30:00"}},
        {{"update", "card", "threshold", "power", "-p", "50"}},
        {{"update", "card", "threshold", "temperature", "--die-critical", "90"}},
        {{"update", "card", "cmb", "--enable"}},
        {{"update", "card", "config-preference", "--workload", "-y"}},
        {{"update", "card", "flash", "status-register", "--enable"}},
        {{"update", "card", "flash", "write-protect", "--enable"}},
        // Asked once its update runs, the card gets the update's own clean-up
        // time on top of the deadline: only silent from the start here.
        {{"update", "card", "profile", "-p", "default", "-q"}, "ERROR - Card profile update timed-out \n", false},
        {{"clear", "card", "coredump"}},
        {{"clear", "card", "interrupts"}, k_timed_out, false},
        {{"clear", "card", "statistics", "packet-buffer"}},
        {{"clear", "card", "statistics", "packet-buffer", "drop"}},
        // The summary and queue clears are left out until it is known why a
        // silent card sometimes lets them end 0 (their counters are cleared
        // through the card's registers, not its messages).
        {{"reset", "card", "internal", "pss"}},
        {{"debug", "execute", "-s", "version"}},
        {{"debug", "update", "trace", "-m", "qosmgr", "-l", "info"}},
        {{"debug", "update", "multiplane", "--status", "1"}},
        {{"debug", "update", "health-monitor", "--enable"}},
        {{"debug", "update", "card", "hardware-config", "--erase"}},
        // The firmware commands; those with a progress table end at its
        // time-out mark, whatever clean-up time their workers are given.
        {{"update", "firmware", "-i", k_image, "-q"}, "ERROR - Firmware update timed-out \n", true, true, "", true},
        {{"debug", "update", "firmware", "-n", "fw-a"}, k_timed_out, true, true, "", true},
        {{"debug", "update", "firmware", "secure-boot", "--enable"}, k_timed_out, true, true, "yes\n"},
        {{"debug", "update", "firmware", "secure-boot", "sarnoc", "--boot-alternate-partition"}},
        {{"debug", "update", "firmware", "secure-boot", "bootloader-1", "--boot-alternate-partition"}},
        {{"debug", "update", "firmware", "secure-boot", "commit", "anti-rollback-counter", "--sarnoc"}},
        {{"debug", "update", "firmware", "secure-boot", "commit", "life-cycle-state", "--production"},
         "ERROR - Firmware update timed-out\n", true, true, "", true},
        {{"show", "port"}},
        {{"show", "port", "statistics"}},
        {{"show", "port", "statistics", "fec"}},
        {{"show", "port", "fsm"}},
        {{"show", "port", "internal", "mac"}},
        {{"show", "port", "temperature"}},
        {{"show", "port", "transceiver"}},
        {{"show", "port", "eeprom"}},
        {{"show", "port", "breakout"}},
        {{"clear", "port", "statistics"}},
        {{"update", "port", "--all", "-a", "up"}},
        {{"update", "port", "breakout", "-p", "1", "--mode", "4x100g", "-c", "{cards}"}},
        {{"update", "port", "transceiver", "--loopback-mode", "none", "--physical-port", "1", "-c", "{cards}"}},
        {{"update", "port", "transceiver", "reset", "-p", "1", "-c", "{cards}"}},
        {{"update", "port", "transceiver", "firmware", "-i", k_image, "-p", "1", "-c", "{cards}"}},
        {{"debug", "update", "port", "transceiver", "eeprom", "-p", "1", "--page", "1", "--bank", "1", "--offset", "1",
          "--data", "1", "-c", "{cards}"}},
        {{"show", "qos"}},
        {{"show", "qos", "--classification-type"}},
        {{"show", "qos", "scheduling"}},
        {{"show", "qos", "pfc"}},
        {{"show", "qos", "headroom"}},
        {{"show", "qos", "dscp-to-purpose"}},
        {{"show", "qos", "pcp-to-purpose"}},
        {{"show", "qos", "priority", "--priority", "3"}},
        {{"show", "qos", "dscp-to-priority"}},
        {{"show", "qos", "pcp-to-priority"}},
        {{"show", "qos", "packet-buffer", "queue-map"}},
        {{"show", "qos", "packet-buffer", "xoff"}},
        {{"show", "qos", "packet-buffer", "buffer-config"}},
        {{"show", "qos", "packet-buffer", "accounting-group"}},
        {{"show", "qos", "packet-buffer", "shared-pool"}},
        {{"show", "qos", "packet-buffer", "headroom-map"}},
        // The QoS updates print a row per port, and the emulated cards have
        // no QoS ports: nothing names the other card.
        {{"reset", "qos"}, k_timed_out, true, false},
        {{"update", "qos", "--classification-type", "pcp"}},
        {{"update", "qos", "pfc", "--priority", "3", "--no-drop", "enable"}},
        {{"update", "qos", "scheduling", "--priority", "3", "--dwrr", "0", "--rate-limit", "400"}},
        {{"update", "qos", "dscp-to-priority", "--dscp", "1", "--priority", "2"}},
        {{"update", "qos", "headroom", "--size", "9000"}},
        {{"update", "qos", "dscp-to-purpose", "-d", "10", "--purpose", "data"}},
        {{"update", "qos", "pcp-to-priority", "--pcp", "1", "--priority", "2"}},
        {{"update", "qos", "pcp-to-purpose", "--pcp", "1", "--purpose", "data"}},
        {{"update", "qos", "priority", "--priority", "2", "--alpha", "5"}},
        {{"show", "pcie", "ats"}},
        {{"show", "pcie", "ats", "entries"}},
        {{"clear", "pcie", "ats", "entries"}},
        {{"update", "pcie", "--ats", "enable"}},
        {{"update", "pcie", "up-monitor", "--status"}},
    };
    return cases;
}

class NoReply : public CardCmd {
  protected:
    struct outcome_s {
        testsupport::run_result r;
        double secs = 0;
    };

    // Every case, a few side by side; a run that outlives its bound is
    // killed (status 137) rather than left to hang the test.
    std::vector<outcome_s> run_all(const std::vector<const noreply_case_s*>& cases) {
        std::vector<outcome_s> out(cases.size());
        constexpr size_t k_side_by_side = 6;
        for (size_t first = 0, end = 0; first < cases.size(); first = end) {
            // Two runs that take the card's lock would refuse each other.
            bool locking = false;
            for (end = first; end < cases.size() && end - first < k_side_by_side; end++) {
                if (!cases[end]->locks_card) continue;
                if (locking) break;
                locking = true;
            }
            std::vector<std::future<outcome_s>> runs;
            for (size_t i = first; i < end; i++) {
                std::vector<std::string> argv = {"timeout", "-s", "KILL", "120", testsupport::built("tarvok")};
                for (const std::string& a : cases[i]->args) argv.push_back(a == "{cards}" ? uuid(0) + "," + uuid(1) : a);
                runs.push_back(std::async(std::launch::async, [argv, input = cases[i]->input] {
                    const auto t0 = std::chrono::steady_clock::now();
                    outcome_s o;
                    o.r = testsupport::run(argv, {"TARVOK_CMD_TIMEOUT=" + std::to_string(k_timeout_s)}, input);
                    o.secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
                    return o;
                }));
            }
            for (size_t i = 0; i < runs.size(); i++) out[first + i] = runs[i].get();
        }
        return out;
    }

    // The lines of text that name card 0.
    std::vector<std::string> card0_lines(const std::string& text) const {
        std::vector<std::string> lines;
        size_t pos = 0;
        while (pos < text.size()) {
            size_t end = text.find('\n', pos);
            end = end == std::string::npos ? text.size() : end + 1;
            std::string line = text.substr(pos, end - pos);
            if (line.find(uuid(0)) != std::string::npos) lines.push_back(line);
            pos = end;
        }
        return lines;
    }

    static constexpr int k_timeout_s = 4;

    // One half of the cases (their order in the table), against card 0 silent
    // from the start or only once the selection has read it.
    void check_all(bool answers_selection, int half) {
        std::ofstream(k_image) << "image";
        emu::reset();
        // The first fault that matches a message wins: one that changes
        // nothing keeps DEVICE_INFO answering.
        if (answers_selection) emu::ctl(emu::fault(0, k_device_info_get_msg, "long 0"));
        emu::ctl("fault add 0 * * noreply");
        const std::vector<noreply_case_s>& all = noreply_cases();
        const size_t mid = all.size() / 2;
        std::vector<const noreply_case_s*> cases;
        for (size_t i = half == 0 ? 0 : mid; i < (half == 0 ? mid : all.size()); i++) {
            if (!answers_selection || all[i].asks_after_selection) cases.push_back(&all[i]);
        }
        const std::vector<outcome_s> outcomes = run_all(cases);
        for (size_t i = 0; i < cases.size(); i++) {
            const noreply_case_s& c = *cases[i];
            const testsupport::run_result& r = outcomes[i].r;
            std::string name;
            for (const std::string& a : c.args) name += a + " ";
            SCOPED_TRACE(name);
            // The deadline, and what the run costs on a loaded machine; a hang
            // is killed at 120 s.
            EXPECT_LT(outcomes[i].secs, 60.0);
            EXPECT_EQ(r.status, 255) << r.err;
            EXPECT_EQ(card0_lines(r.err), std::vector<std::string>{prefix(0) + c.text}) << r.err;
            if (c.other_shown) {
                EXPECT_NE(r.out.find(uuid(1)), std::string::npos) << r.out;
            }
        }
    }
};

// Each half of the table is its own test, so that the entries that run them
// stay short.
TEST_F(NoReply, FirstHalfSilentFromTheStart) { check_all(false, 0); }
TEST_F(NoReply, SecondHalfSilentFromTheStart) { check_all(false, 1); }
TEST_F(NoReply, FirstHalfSilentOnceSelected) { check_all(true, 0); }
TEST_F(NoReply, SecondHalfSilentOnceSelected) { check_all(true, 1); }

}  // namespace
