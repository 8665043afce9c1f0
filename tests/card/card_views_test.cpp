// The smaller card views against the emulator: show card time, heartbeat and
// config-preference, show multiplane, and the config-preference update worker.
#include <chrono>
#include <cstdlib>
#include <thread>

#include "app/runtime/card_workers.h"
#include "cardmsg/jvx_card_svc_msg.h"
#include "cardmsg/jvx_device_msg.h"
#include "cardmsg/jvx_pipeline_msg.h"
#include "commands/card/show_card_heartbeat.h"
#include "commands/card/show_card_time.h"
#include "commands/card/show_multiplane.h"
#include "commands/card/update_card_config_pref.h"
#include "tests/card/card_test_util.h"

namespace {

using cardtest::CardCmd;
using cardtest::dashes;
using cardtest::fmt;
using cardtest::like;

// --- show card time ---

TEST(CardTimeTexts, Uptime) {
    // One second in nanoseconds. Fractions of a second are dropped, so 59.9 s shows as 59 seconds.
    // The case (3*86400 + 7322) s + 1 ns becomes 3 days plus 7322 s, which is 2 h 2 min 2 s, and
    // the extra nanosecond is lost. UINT64_MAX ns is about 18446744073 s, which gives 213503 days
    // and a remainder of 84873 s, that is 23 h 34 min 33 s.
    const uint64_t s = 1000000000ull;
    const std::vector<std::pair<uint64_t, std::string>> cases = {
        {0, "0 minutes 0 seconds"},
        {59 * s + 900000000, "0 minutes 59 seconds"},
        {3600 * s, "1 hours 0 minutes 0 seconds"},
        {86400 * s, "1 days 0 hours 0 minutes 0 seconds"},
        {(3 * 86400 + 7322) * s + 1, "3 days 2 hours 2 minutes 2 seconds"},
        {UINT64_MAX, "213503 days 23 hours 34 minutes 33 seconds"},
    };
    // Each failing case prints its input in nanoseconds, so the broken case can be told apart.
    for (const auto& [ns, want] : cases) EXPECT_EQ(card_uptime_to_str(ns), want) << ns;
}

TEST(CardTimeTexts, CurrentTimeHasNoZone) {
    struct tm t {};
    // tm_year counts from 1900 and tm_mon from 0, so these values are Tuesday, 5 March 2024. The
    // expected text says +0000 even though tm_gmtoff is set to one hour.
    t.tm_year = 124, t.tm_mon = 2, t.tm_mday = 5, t.tm_hour = 13, t.tm_min = 4, t.tm_sec = 9, t.tm_wday = 2;
    t.tm_gmtoff = 3600;  // whatever a caller left there, the card's time has no zone
    EXPECT_EQ(card_time_str(t), "Tue Mar  5 13:04:09 2024 +0000");
}

using ShowCardTime = CardCmd;

TEST_F(ShowCardTime, BlockPerCardAndJson) {
    set(1, "uptime", "90061");  // 1 day 1 hour 1 minute 1 second, and counting
    // The -b flag picks card 1 by its BDF, so only that card's block is printed.
    auto r = tarvok({"show", "card", "time", "-b", cards[1].bdf});
    EXPECT_EQ(r.status, 0) << r.err;
    // The date is matched with '*' and the digits with '#' because the card's clock keeps moving.
    // The uptime 90061 s is 86400 + 3600 + 60 + 1, and the single '#' lets the seconds tick up to
    // 9 before the check fails.
    EXPECT_TRUE(like(r.out, "NIC : " + uuid(1) + " (" + cards[1].bdf + ")\n\n" +
                                fmt("  %-40s : %s\n", {"Current time", "* ##:##:## #### +0000"}) +
                                fmt("  %-40s : %s\n", {"Uptime", "1 days 1 hours 1 minutes # seconds"}) + "\n"))
        << r.out;

    r = tarvok({"show", "card", "time", "-j"});
    EXPECT_EQ(r.status, 0) << r.err;
    // With no selection both cards appear, in order. The '*' covers the minutes of card 0's
    // uptime, which drift while the test runs.
    EXPECT_TRUE(like(r.out, "{\n    \"nic\": [\n"
                            "        {\n            \"id\": \"" + uuid(0) + "\",\n"
                            "            \"current_time\": \"* +0000\",\n"
                            "            \"uptime\": \"4 days 0 hours * seconds\"\n        },\n"
                            "        {\n            \"id\": \"" + uuid(1) + "\",\n"
                            "            \"current_time\": \"* +0000\",\n"
                            "            \"uptime\": \"1 days 1 hours 1 minutes # seconds\"\n        }\n"
                            "    ]\n}\n\n"))
        << r.out;
}

// A card that holds its answer back is reported at the deadline; the command
// does not wait for it.
TEST_F(ShowCardTime, LateCardTimesOutAlone) {
    // Card 0 holds its time answer for 30 s, while the command's time-out is 1 s.
    emu::ctl(emu::fault(0, k_time_get_msg, "delay 30000"));
    const auto t0 = std::chrono::steady_clock::now();
    auto r = tarvok({"show", "card", "time"}, {"TARVOK_CMD_TIMEOUT=1"});
    const double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    EXPECT_EQ(r.status, 255);
    // Well short of the card's delay: the command did not wait for it (the
    // margin is for a machine loaded by other work).
    EXPECT_LT(secs, 25);
    // The time-out text is followed by an extra blank line on stderr.
    EXPECT_EQ(r.err, prefix(0) + "ERROR - Connection timed out\n\n");
    // Card 1 still answers, and its block is the first thing on stdout.
    EXPECT_EQ(r.out.rfind("NIC : " + uuid(1) + " (" + cards[1].bdf + ")\n\n", 0), 0u) << r.out;
}

// In process: the abandoned worker ends after the runner returned and its
// results were dropped; the sanitizers watch it write its own context.
TEST_F(ShowCardTime, LateWorkerEndsSafely) {
    // Only the first request is delayed. The 1.5 s delay outlasts the 1 s time-out from the
    // environment, even though timeout_s in the options is 10.
    emu::ctl(emu::fault(0, k_time_get_msg, "delay 1500 times=1"));
    // The environment variable is set in this process because the runner and its workers run here,
    // not in a child process.
    setenv("TARVOK_CMD_TIMEOUT", "1", 1);
    std::vector<card_s> sel(2);
    for (int i = 0; i < 2; i++) sel[i].uuid = uuid(i), sel[i].bdf = cards[i].bdf;
    {
        auto ctxts = card_workers_run<card_time_get_ctxt_s>(sel, {.cb = card_time_get_cb, .timeout_s = 10});
        EXPECT_EQ(ctxts[0]->status, -1);
        EXPECT_EQ(ctxts[0]->error, prefix(0) + "ERROR - Connection timed out\n");
        EXPECT_EQ(ctxts[1]->status, 0) << ctxts[1]->error;
    }
    // The variable is cleared so that later tests in this binary run with the default time-out.
    unsetenv("TARVOK_CMD_TIMEOUT");
    // About 1 s has already passed, so 800 ms more lets the 1.5 s reply arrive. The abandoned
    // worker then finishes inside this test, where the sanitizers can see it.
    std::this_thread::sleep_for(std::chrono::milliseconds(800));
}

// --- show card heartbeat ---

using ShowCardHeartbeat = CardCmd;

TEST_F(ShowCardHeartbeat, TableAndBadEcho) {
    auto r = tarvok({"show", "card", "heartbeat"});
    EXPECT_EQ(r.status, 0) << r.err;
    // The column widths are 40 + 15 + 25, which match the 80 dashes.
    const std::string head =
        dashes(80) + fmt("%-40s%-15s%-25s\n", {"Id", "PCIe BDF", "Response Time (secs.nsecs)"}) + dashes(80);
    // The pattern "0.#########" expects a response under one second, printed with nine digits of
    // nanoseconds.
    auto row = [&](int i) { return fmt("%-40s%-15s%-15s\n", {uuid(i), cards[i].bdf, "0.#########"}); };
    EXPECT_TRUE(like(r.out, head + row(0) + row(1))) << r.out;

    // An echo that does not match fails the card, named, never as a silent gap.
    set(0, "heartbeat_bad_echo", "1");
    r = tarvok({"show", "card", "heartbeat"});
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.err.rfind(prefix(0) + "ERROR - ", 0), 0u) << r.err;
    // The bad echo fails only card 0, and no error line names card 1.
    EXPECT_EQ(r.err.find(uuid(1)), std::string::npos);
    EXPECT_TRUE(like(r.out, head + row(1))) << r.out;

    // A card named in upper case is shown in lower case, like every UUID.
    std::string upper = uuid(1);
    // The card is named in upper case to show that UUID matching ignores case.
    for (char& ch : upper) ch = static_cast<char>(toupper(static_cast<unsigned char>(ch)));
    r = tarvok({"show", "card", "heartbeat", "-c", upper});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(like(r.out, head + row(1))) << r.out;

    // The bad echo is still set, so the JSON document holds only card 1 and the command still
    // returns 255.
    r = tarvok({"show", "card", "heartbeat", "-j"});
    EXPECT_EQ(r.status, 255);
    EXPECT_TRUE(like(r.out, "{\n    \"nic\": [\n        {\n            \"id\": \"" + uuid(1) +
                                "\",\n            \"response_time\": \"0.#########\"\n        }\n    ]\n}\n\n"))
        << r.out;
}

TEST(HeartbeatTexts, ResponseTime) {
    struct case_s {
        timespec start, end;
        const char* want;
    };
    const std::vector<case_s> cases = {
        {{10, 0}, {10, 1500000}, "0.001500000"},
        {{10, 999999999}, {11, 412345}, "0.000412346"},
        {{10, 5}, {12, 4}, "1.999999999"},
        {{10, 5}, {10, 5}, "0.000000000"},
        {{11, 0}, {10, 500}, "0.000000000"},  // the clock went back
    };
    // Worked example: from {10, 999999999} to {11, 412345} the difference is 1 s plus 412345 ns
    // minus 999999999 ns, which is 412346 ns. From {10, 5} to {12, 4} the difference is 2 s minus
    // 1 ns. An end earlier than the start gives zero.
    for (const auto& c : cases) EXPECT_EQ(card_response_time_str(c.start, c.end), c.want);
}

// --- show card config-preference ---

using ShowConfigPreference = CardCmd;

TEST_F(ShowConfigPreference, ModesTableAndJson) {
    const char* row = "%-40s%-15s%-24s\n";
    const std::string head = dashes(80) + fmt(row, {"NIC", "PCIe BDF", "Config preference mode"}) + dashes(80);
    // Codes 0 and 3 both print as "none". Only 1 and 2 have names of their own.
    for (const auto& [code, text] : std::vector<std::pair<const char*, const char*>>{
             {"0", "none"}, {"1", "workload"}, {"2", "provider"}, {"3", "none"}}) {
        SCOPED_TRACE(code);
        set(0, "config_preference", code);
        auto r = tarvok({"show", "card", "config-preference", "-c", uuid(0)});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, "\n" + head + fmt(row, {uuid(0), cards[0].bdf, text}));
    }
    set(1, "config_preference", "1");
    // Card 0 was left at code 3 by the loop, so in JSON it reads "none" next to card 1's
    // "workload".
    auto r = tarvok({"show", "card", "config-preference", "-j"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "\n{\n    \"nic\": [\n        {\n            \"id\": \"" + uuid(0) +
                         "\",\n            \"config_preference\": \"none\"\n        },\n        {\n"
                         "            \"id\": \"" + uuid(1) +
                         "\",\n            \"config_preference\": \"workload\"\n        }\n    ]\n}\n\n");
}

TEST_F(ShowConfigPreference, FailuresAndHiddenNode) {
    const char* row = "%-40s%-15s%-24s\n";
    // For the size case, the emulator answers with 4 bytes where 5 are expected, and the error
    // names both sizes.
    const std::vector<std::pair<const char*, std::string>> cases = {
        {"status 3", "ERROR - Failed to get card config preference, status : 3\n"},
        {"size 4", "ERROR - CARD_CONFIG_PREFERNCE_GET IPC response size 4 doesn't match expected size 5\n"},
        {"errno 7", "ERROR - Failed to get card config preference, err : 7\n"},
    };
    for (const auto& [fault, text] : cases) {
        SCOPED_TRACE(fault);
        emu::ctl("fault clear");
        // The fault text is built with an empty action, and the case's action is appended to it.
        emu::ctl(emu::fault(0, k_card_config_preference_get_msg, "") + fault);
        auto r = tarvok({"show", "card", "config-preference"});
        EXPECT_EQ(r.status, 255);
        EXPECT_EQ(r.err, prefix(0) + text);
        // Card 0 is left out of the table. Its failure adds a blank line before the table.
        EXPECT_EQ(r.out, "\n\n" + dashes(80) + fmt(row, {"NIC", "PCIe BDF", "Config preference mode"}) + dashes(80) +
                             fmt(row, {uuid(1), cards[1].bdf, "none"}));
    }
    emu::ctl("fault clear");
    // Card -1 puts the fault on every card, as the empty output shows: when every card fails, JSON
    // prints no document.
    emu::ctl(emu::fault(-1, k_card_config_preference_get_msg, "status 3"));
    auto r = tarvok({"show", "card", "config-preference", "-j"});
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.out, "\n\n");

    // The help for show card hides config-preference, internal and device, but it lists
    // hardware-config.
    r = tarvok({"show", "card", "--help"});
    EXPECT_EQ(r.out.find("config-preference"), std::string::npos);
    EXPECT_EQ(r.out.find("internal"), std::string::npos);
    EXPECT_EQ(r.out.find("\n  device "), std::string::npos);
    EXPECT_NE(r.out.find("\n  hardware-config "), std::string::npos);
}

// --- update card config-preference worker ---

class ConfigPreferenceUpdate : public CardCmd {
  protected:
    // The worker is called on this thread for card 0, so the context comes back already filled in.
    card_config_preference_update_ctxt_s run(uint8_t code) {
        card_config_preference_update_ctxt_s ctxt;
        ctxt.card.uuid = uuid(0);
        ctxt.card.bdf = cards[0].bdf;
        ctxt.preference = code;
        card_config_preference_update_cb(ctxt);
        return ctxt;
    }
};

TEST_F(ConfigPreferenceUpdate, StoresTheModeWithOneByte) {
    for (uint8_t code : {CARD_CONFIG_PREFERENCE_PROVIDER, CARD_CONFIG_PREFERENCE_WORKLOAD}) {
        emu::ctl("log clear");
        auto ctxt = run(code);
        EXPECT_EQ(ctxt.status, 0) << ctxt.error;
        EXPECT_EQ(ctxt.error, "");
        // The request carries exactly one byte. Writing "0" before the code gives its two hex
        // digits, which is only true for codes below 10.
        EXPECT_EQ(emu::ctl("log 0"), "card=0 grell ep=18 op=0x10007 scope=0 tag=0 len=1 data=0" +
                                         std::to_string(code) + "\n");
        // The emulator really stores the mode, not just receives the request.
        EXPECT_EQ(emu::ctl("get 0 config_preference"), std::to_string(code) + "\n");
    }
}

TEST_F(ConfigPreferenceUpdate, Failures) {
    const std::vector<std::pair<const char*, std::string>> cases = {
        {"status 11", ""},
        {"status 2", "ERROR - Failed to update card config preference, status : 2\n"},
        {"size 3", "ERROR - CARD_CONFIG_PREFERNCE_UPDATE IPC response size 3 doesn't match expected size 4\n"},
        {"errno 5", "ERROR - Failed to update card config preference, err : 5\n"},
        {"fail", "ERROR - Failed to send CARD_CONFIG_PREFERNCE_UPDATE, err : Input/output error\n"},
    };
    for (const auto& [fault, text] : cases) {
        SCOPED_TRACE(fault);
        emu::ctl("fault clear");
        emu::ctl(emu::fault(0, k_card_config_preference_update_msg, "") + fault);
        auto ctxt = run(1);
        EXPECT_EQ(ctxt.status, text.empty() ? 0 : -1);
        EXPECT_EQ(ctxt.error, text.empty() ? "" : prefix(0) + text);
    }
    emu::ctl("fault clear");
    // With both bindings off the connection cannot open, so the request is never sent.
    emu::ctl("bind 0 grell off");
    emu::ctl("bind 0 core off");
    auto ctxt = run(2);
    EXPECT_EQ(ctxt.status, -1);
    EXPECT_EQ(ctxt.error, prefix(0) + "ERROR - Failed to open IPC connection\n");
}

// --- show multiplane ---

using ShowMultiplane = CardCmd;

// The 16-bit value is split into two bytes. The low byte gives the plane bits, so 0x05 becomes
// 00000101, and the high byte gives the epoch, so 0x03 becomes 3. For 0xff00 this gives 00000000
// and 255.
TEST_F(ShowMultiplane, PlanesAndEpoch) {
    const char* row = "%-40s%-15s%-15s%-10s\n";
    set(0, "multiplane", "0x0305");
    set(1, "multiplane", "0xff00");
    auto r = tarvok({"show", "multiplane"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "\n" + dashes(80) + fmt(row, {"NIC", "PCIe BDF", "Plane Status", "Epoch"}) + dashes(80) +
                         fmt(row, {uuid(0), cards[0].bdf, "00000101", "3"}) +
                         fmt(row, {uuid(1), cards[1].bdf, "00000000", "255"}));

    r = tarvok({"show", "multiplane", "-j", "-c", uuid(0)});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "\n{\n    \"nic\": [\n        {\n            \"uuid\": \"" + uuid(0) +
                         "\",\n            \"bdf\": \"" + cards[0].bdf +
                         "\",\n            \"plane-status\": \"00000101\",\n            \"epoch\": \"3\"\n"
                         "        }\n    ]\n}\n\n");
    // The bits are printed most significant first, so 0x80 becomes 10000000.
    EXPECT_EQ(multiplane_plane_status_str(0x80), "10000000");
}

TEST_F(ShowMultiplane, FailedCardsFailTheCommand) {
    // Card 1's multiplane query fails with status 4.
    emu::ctl(emu::fault(1, k_multiplane_bmp_get_msg, "status 4"));
    auto r = tarvok({"show", "multiplane", "-j"});
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.err, prefix(1) + "ERROR - Failed to show Multiplane Bmp, status : 4\n");
    // The JSON still starts after two newlines, and the failed card is left out of it.
    EXPECT_EQ(r.out.rfind("\n\n{\n", 0), 0u) << r.out;
    EXPECT_EQ(r.out.find(uuid(1)), std::string::npos);

    // A detected card that card selection cannot read is not a success either.
    emu::ctl("fault clear");
    // Card 0's device information fails once during selection. Card 1 is still shown, but the
    // command returns 255.
    emu::ctl(emu::fault(0, k_device_info_get_msg, "errno 5 times=1"));
    r = tarvok({"show", "multiplane"});
    EXPECT_EQ(r.status, 255);
    EXPECT_NE(r.out.find(uuid(1)), std::string::npos);
    EXPECT_EQ(r.out.find(uuid(0)), std::string::npos);
}

}  // namespace
