// A card that never answers, through the per-card commands whose deadline is
// fixed (from 134 seconds up, whatever TARVOK_CMD_TIMEOUT says), on a faster
// clock: each reports the silent card in its own words, serves the other card
// and ends by its deadline, whether the card fell silent before the selection
// read it or right after. A worker still waiting on the card at the deadline
// is left running while the command reports and exits; the exit must not pull
// anything from under it (the sanitizers' exit status would show it).
#include <chrono>
#include <future>
#include <string>
#include <vector>

#include "cardmsg/jvx_device_msg.h"
#include "tests/card/card_test_util.h"

namespace {

using cardtest::CardCmd;

struct fixed_case_s {
    std::vector<std::string> args;  // "{cards}": both cards' UUIDs
    int status;                     // the command's exit status
    bool on_stdout;                 // card 0's failure line is on stdout (else stderr)
    const char* line;               // card 0's failure line; "{p}": its card prefix
    bool alone = false;             // takes the other card away while it runs
};

class NoReplyFixed : public CardCmd {
  protected:
    std::string expand(std::string text) const {
        for (size_t at; (at = text.find("{p}")) != std::string::npos;) text.replace(at, 3, prefix(0));
        return text;
    }
    struct outcome_s {
        testsupport::run_result r;
        double secs = 0;
    };
    outcome_s run(const fixed_case_s& c) const {
        std::vector<std::string> argv = {"timeout", "-s", "KILL", "120", testsupport::built("tarvok")};
        for (const std::string& a : c.args) argv.push_back(a == "{cards}" ? uuid(0) + "," + uuid(1) : a);
        // On the host's clock: the monotonic one goes as fast as the command's.
        const auto t0 = std::chrono::system_clock::now();
        outcome_s o;
        o.r = testsupport::run(argv);
        o.secs = std::chrono::duration<double>(std::chrono::system_clock::now() - t0).count();
        return o;
    }
    // The lines (the last one may be unended) that name card 0.
    std::vector<std::string> card0_lines(const std::string& text) const {
        std::vector<std::string> lines;
        for (size_t pos = 0; pos < text.size();) {
            size_t end = text.find('\n', pos);
            end = end == std::string::npos ? text.size() : end + 1;
            std::string line = text.substr(pos, end - pos);
            if (line.find(uuid(0)) != std::string::npos) lines.push_back(line);
            pos = end;
        }
        return lines;
    }
};

TEST_F(NoReplyFixed, EachReportsTheSilentCardByItsDeadline) {
    // The ones that share the other card first, side by side; the reset,
    // which takes it away while it runs, after them.
    const std::vector<fixed_case_s> cases = {
        // The join's error number is the result, and its line has no end.
        {{"show", "card", "logs"}, 110, false, "{p}ERROR - Connection timed out"},
        {{"clear", "card", "flash", "--user-data"}, 255, false, "{p}ERROR - Connection timed out\n"},
        {{"reset", "card", "-c", "{cards}"}, 255, true,
         "{p}Card reset unsuccessful - {p}ERROR - Connection timed out\n", true},
    };
    for (const bool answers_selection : {false, true}) {
        SCOPED_TRACE(answers_selection ? "silent once selected" : "silent from the start");
        emu::reset();
        if (answers_selection) emu::ctl(emu::fault(0, k_device_info_get_msg, "long 0"));
        emu::ctl("fault add 0 * * noreply");
        std::vector<std::future<outcome_s>> runs;
        for (const fixed_case_s& c : cases) {
            if (c.alone) {
                for (auto& r : runs) r.wait();
            }
            runs.push_back(std::async(std::launch::async, [this, &c] { return run(c); }));
        }
        for (size_t i = 0; i < cases.size(); i++) {
            const fixed_case_s& c = cases[i];
            const outcome_s o = runs[i].get();
            SCOPED_TRACE(c.args[0] + " " + c.args[1] + " " + c.args[2]);
            // The longest deadline, 300 s, is 15 s on this clock.
            EXPECT_LT(o.secs, 60.0);
            EXPECT_EQ(o.r.status, c.status) << o.r.err;
            EXPECT_EQ(card0_lines(c.on_stdout ? o.r.out : o.r.err), std::vector<std::string>{expand(c.line)})
                << o.r.out << o.r.err;
            EXPECT_NE(o.r.out.find(uuid(1)), std::string::npos) << o.r.out;
        }
    }
}

}  // namespace
