// show environment, update card threshold power|temperature, update card time
// and the update card node, against the emulator.
#include <chrono>
#include <cstdio>

#include "cardmsg/jvx_card_svc_msg.h"
#include "cardmsg/jvx_env_msg.h"
#include "commands/card/show_env.h"
#include "tests/card/card_test_util.h"

namespace {

using cardtest::CardCmd;
using cardtest::dashes;
using cardtest::fmt;

// Formats one reading with a printf format that takes the label, the value as a double and a mark,
// in that order. The mark defaults to empty, so an unmarked line ends right after the number. For
// example, "    %-30s : %.3f%s\n" with "Core power (pout1)" and 31.5 gives the label padded to 30
// columns, then " : 31.500". Output longer than 159 characters is cut by snprintf.
std::string line(const char* f, const char* label, double v, const char* mark = "") {
    char buf[160];
    snprintf(buf, sizeof(buf), f, label, v, mark);
    return buf;
}
// Integer readings, such as thresholds, voltages, frequencies and memory temperature, use the same
// 30-column label but print with %llu. For example, "Die critical threshold" and 105 give "    Die
// critical threshold         : 105\n". This helper cannot express a negative value, so negative
// readings are spelled out literally where they are expected.
std::string uline(const char* label, unsigned long long v) {
    char buf[160];
    snprintf(buf, sizeof(buf), "    %-30s : %llu\n", label, v);
    return buf;
}

// --- show environment ---

using ShowEnv = CardCmd;

// Raw readings are thousandths of the unit: 45500 becomes "45.5" and 30000 becomes "30" with no
// trailing zeros. 12345 is expected as "12.3450003", the stored binary value written to more
// digits rather than rounded to 12.345. A very large reading, 1000000000000, comes out in exponent
// form as "1e+09".
TEST(EnvTexts, FloatsAsTheDocumentWritesThem) {
    const std::vector<std::pair<uint64_t, std::string>> cases = {
        {0, "0"}, {30000, "30"}, {45500, "45.5"}, {12345, "12.3450003"}, {1000000000000ull, "1e+09"}};
    for (const auto& [raw, want] : cases) EXPECT_EQ(env_float_str(env_milli_to_unit(raw)), want) << raw;
}

// Uses the default readings of the test setup, with no fault or override. The text block for card
// 0 is selected by BDF and the JSON document by UUID, so both selectors reach the same card.
TEST_F(ShowEnv, TextBlockAndJson) {
    auto r = tarvok({"show", "environment", "-b", cards[0].bdf});
    EXPECT_EQ(r.status, 0) << r.err;
    // Power lines use three decimals, and temperatures two. Thresholds, voltages and frequencies
    // print as integers. No mark appears here, because no default reading is out of range or past
    // a critical threshold. The block ends with 85 dashes.
    const std::string block = "NIC : " + uuid(0) + " (" + cards[0].bdf + ")\n\n" + "  Power(W):\n" +
                              line("    %-30s : %.3f%s\n", "Total power drawn (pin)", 48.25) +
                              line("    %-30s : %.3f%s\n", "Input power threshold", 75) +
                              line("    %-30s : %.3f%s\n", "Core power (pout1)", 31.5) +
                              line("    %-30s : %.3f%s\n", "ARM power (pout2)", 6.125) + "  Temperature(C):\n" +
                              line("    %-30s : %0.2f%s\n", "Local board temperature", 41.5) +
                              uline("Local board critical threshold", 95) +
                              line("    %-30s : %0.2f%s\n", "Die temperature", 63.25) +
                              uline("Die critical threshold", 105) + uline("Memory temperature", 47) +
                              line("    %-30s : %0.2f%s\n", "VRM temperature", 55.75) +
                              uline("VRM critical threshold", 110) + "  Voltage(mV):\n" +
                              uline("Input voltage", 12010) + uline("Core voltage", 750) +
                              uline("ARM voltage", 800) + uline("DDR voltage", 1200) + "  Frequency(MHz):\n" +
                              uline("Core frequency", 1500) + uline("CPU frequency", 2000) +
                              uline("P4 stage frequency", 1100) + dashes(85) + "\n";
    EXPECT_EQ(r.out, "\n" + block);

    r = tarvok({"show", "environment", "-j", "-c", uuid(0)});
    EXPECT_EQ(r.status, 0) << r.err;
    // In JSON every value is a quoted string, and the threshold shows as "75" where the text shows
    // 75.000. Inside "power", the threshold and its out-of-range flag come after arm_power, unlike
    // the text order. A blank line precedes the document and another follows it.
    EXPECT_EQ(r.out, "\n{\n    \"nic\": [\n        {\n            \"id\": \"" + uuid(0) +
                         "\",\n"
                         "            \"power\": {\n"
                         "                \"total_power_drawn\": \"48.25\",\n"
                         "                \"core_power\": \"31.5\",\n"
                         "                \"arm_power\": \"6.125\",\n"
                         "                \"input_power_threshold\": \"75\",\n"
                         "                \"input_power_out_of_range\": \"false\"\n"
                         "            },\n"
                         "            \"temperature\": {\n"
                         "                \"local_board_temperature\": \"41.5\",\n"
                         "                \"local_board_critical_threshold\": \"95\",\n"
                         "                \"local_board_critical_threshold_crossed\": \"false\",\n"
                         "                \"die_temperature\": \"63.25\",\n"
                         "                \"die_critical_threshold\": \"105\",\n"
                         "                \"die_critical_threshold_crossed\": \"false\",\n"
                         "                \"memory_temperature\": \"47\",\n"
                         "                \"vrm_temperature\": \"55.75\",\n"
                         "                \"vrm_critical_threshold\": \"110\",\n"
                         "                \"vrm_critical_threshold_crossed\": \"false\"\n"
                         "            },\n"
                         "            \"voltage\": {\n"
                         "                \"input_voltage\": \"12010\",\n"
                         "                \"core_voltage\": \"750\",\n"
                         "                \"arm_voltage\": \"800\",\n"
                         "                \"ddr_voltage\": \"1200\"\n"
                         "            },\n"
                         "            \"frequency\": {\n"
                         "                \"core_frequency\": \"1500\",\n"
                         "                \"cpu_frequency\": \"2000\",\n"
                         "                \"p4_stage_frequency\": \"1100\"\n"
                         "            }\n        }\n    ]\n}\n\n");
}

// Readings of 0 leave their lines out of the text (frequencies excepted) but
// stay in JSON; the marks follow their own bytes.
TEST_F(ShowEnv, ZerosAndMarks) {
    set(0, "power_threshold", "95000");
    set(0, "power_out_of_range", "1");
    set(0, "temp_board", "0");
    set(0, "temp_board_crossed", "1");  // no line for it to mark
    set(0, "temp_crossed", "2");
    set(0, "temp_memory", "45");
    set(0, "volt_core", "0");
    set(0, "volt_ddr", "-5");
    set(0, "freq_p4", "0");
    set(0, "temp_die_critical", "0");
    // The board temperature is 0, so the board's critical threshold line disappears too, even
    // though its threshold is 95. The die critical threshold is 0, so only that one line drops.
    // temp_crossed set to 2 surfaces as the VRM mark alone; the die stays unmarked.
    auto r = tarvok({"show", "environment", "-c", uuid(0)});
    EXPECT_EQ(r.status, 0) << r.err;
    const std::string& o = r.out;
    // A power threshold of 95000 thousandths shows as 95.000. The out-of-range byte adds " [OUT OF
    // RANGE]" after it.
    EXPECT_NE(o.find("    Input power threshold          : 95.000 [OUT OF RANGE]\n"), std::string::npos) << o;
    EXPECT_EQ(o.find("Local board"), std::string::npos) << o;
    // Die temperature is followed directly by memory temperature, because the zero die threshold
    // removed the line between them. The VRM line carries "  [CRITICAL]", with two spaces before
    // the bracket.
    EXPECT_NE(o.find(line("    %-30s : %0.2f%s\n", "Die temperature", 63.25) + uline("Memory temperature", 45) +
                     line("    %-30s : %0.2f%s\n", "VRM temperature", 55.75, "  [CRITICAL]")),
              std::string::npos)
        << o;
    EXPECT_EQ(o.find("Core voltage"), std::string::npos) << o;
    // A negative DDR voltage prints signed, as -5, and stays right after the ARM voltage.
    EXPECT_NE(o.find(uline("ARM voltage", 800) + "    DDR voltage                    : -5\n"), std::string::npos) << o;
    // Frequencies are the exception to the zero rule: a P4 frequency of 0 still gets its line.
    EXPECT_NE(o.find(uline("P4 stage frequency", 0)), std::string::npos) << o;

    // JSON keeps every zero and the negative voltage that the text left out. The board's crossed
    // flag shows true here even though the text had no line to mark.
    r = tarvok({"show", "environment", "-j", "-c", uuid(0)});
    for (const char* kv : {"\"input_power_threshold\": \"95\"", "\"input_power_out_of_range\": \"true\"",
                           "\"local_board_temperature\": \"0\"", "\"local_board_critical_threshold\": \"95\"",
                           "\"local_board_critical_threshold_crossed\": \"true\"",
                           "\"die_critical_threshold_crossed\": \"false\"", "\"die_critical_threshold\": \"0\"",
                           "\"vrm_critical_threshold_crossed\": \"true\"", "\"core_voltage\": \"0\"",
                           "\"ddr_voltage\": \"-5\"", "\"p4_stage_frequency\": \"0\""}) {
        EXPECT_NE(r.out.find(kv), std::string::npos) << kv << "\n" << r.out;
    }
}

// POWER_THRESHOLD never fails the card: whatever goes wrong, the card is shown
// without the threshold.
TEST_F(ShowEnv, PowerThresholdIsOptional) {
    // The three ways the threshold read can go wrong are a nonzero status, a reply one byte short,
    // and a transport errno. Faults are cleared first so that only one is active per pass.
    for (const char* fault : {"status 1", "short 1", "errno 5"}) {
        emu::ctl("fault clear");
        // The fault helper is given an empty third argument, and the fault words are appended to
        // the control line it builds.
        emu::ctl(emu::fault(0, k_power_threshold_get_msg, "") + fault);
        auto r = tarvok({"show", "environment", "-c", uuid(0)});
        // Nothing goes to stderr and the exit status stays 0; the failure is silent apart from the
        // missing threshold.
        EXPECT_EQ(r.status, 0) << fault << r.err;
        EXPECT_EQ(r.err, "") << fault;
        EXPECT_NE(r.out.find("Total power drawn"), std::string::npos) << fault;
        EXPECT_EQ(r.out.find("Input power threshold"), std::string::npos) << fault;
        r = tarvok({"show", "environment", "-j", "-c", uuid(0)});
        EXPECT_EQ(r.status, 0) << fault;
        // Both "input_power_threshold" and "input_power_out_of_range" start with "input_power", so
        // one search proves both keys are gone.
        EXPECT_EQ(r.out.find("input_power"), std::string::npos) << fault;
        // arm_power now ends the power object, so no comma follows it.
        EXPECT_NE(r.out.find("\"arm_power\": \"6.125\"\n"), std::string::npos) << fault;
    }
}

TEST_F(ShowEnv, FailedExchangeFailsOnlyItsCard) {
    struct case_s {
        const card_msg_s& msg;
        const char* fault;
        std::string err;
    };
    // Status 11 counts as success for this message. The same status 0xffffffff prints as -1 for
    // power metrics but as 4294967295 for frequency. The "short 1" case makes the reply 119 bytes
    // against the 120 expected.
    const std::vector<case_s> cases = {
        {k_voltage_metrics_msg, "status 11", ""},
        {k_power_metrics_msg, "status 0xffffffff", "ERROR - Failed to get power metrics, status : -1\n"},
        {k_frequency_get_msg, "status 0xffffffff", "ERROR - Failed to get frequency, status : 4294967295\n"},
        {k_temperature_threshold_get_msg, "errno 7", "ERROR - Failed to get temperature threshold, err : 7\n"},
        {k_temperature_metrics_msg, "short 1",
         "ERROR - TEMPERATURE_METRICS IPC response size 119 doesn't match expected size 120\n"},
    };
    // Clearing the fault and the message log each pass leaves only the last case's exchanges for
    // the checks that follow the loop.
    for (const auto& c : cases) {
        emu::ctl("fault clear");
        emu::ctl("log clear");
        emu::ctl(emu::fault(0, c.msg, c.fault));
        auto r = tarvok({"show", "environment"});
        if (c.err.empty()) {
            EXPECT_EQ(r.status, 0) << c.fault << r.err;
            continue;
        }
        // Any failed card makes the exit status 255, and its error text is prefixed with that
        // card's prefix.
        EXPECT_EQ(r.status, 255) << c.fault;
        EXPECT_EQ(r.err, prefix(0) + c.err) << c.fault;
        // A blank line before the first error, one before the blocks.
        EXPECT_EQ(r.out.rfind("\n\nNIC : " + uuid(1) + " (", 0), 0u) << c.fault << r.out;
        // The failed card's block is dropped entirely, not shown in part.
        EXPECT_EQ(r.out.find(uuid(0)), std::string::npos) << c.fault;
    }
    // The exchanges after the failed one (the last case's) are not made.
    EXPECT_TRUE(sent(0, JVX_EP_DEVICE, VOLTAGE_METRICS_OPCODE).empty());
    EXPECT_EQ(sent(1, JVX_EP_DEVICE, VOLTAGE_METRICS_OPCODE).size(), 1u);

    // In JSON, the card whose exchange failed is left out of the document, and the other card is
    // still listed.
    emu::ctl("fault clear");
    emu::ctl(emu::fault(0, k_temperature_metrics_msg, "short 1"));
    auto r = tarvok({"show", "environment", "-j"});
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.out.find(uuid(0)), std::string::npos);
    EXPECT_NE(r.out.find(uuid(1)), std::string::npos);

    // Card 0's fault is not cleared here, so adding one for card 1 makes every card fail.
    emu::ctl(emu::fault(1, k_temperature_metrics_msg, "short 1"));
    r = tarvok({"show", "environment", "-j"});
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.out, "\n\n");  // no document when no card is left
}

// A card that does not answer in time is reported when the deadline passes;
// the command does not wait for it.
TEST_F(ShowEnv, LateCardTimesOut) {
    // Card 1's VOLTAGE_METRICS reply is held for 30000 ms, while the run's time-out is 1 s.
    emu::ctl(emu::fault(1, k_voltage_metrics_msg, "delay 30000"));
    const auto t0 = std::chrono::steady_clock::now();
    auto r = tarvok({"show", "environment"}, {"TARVOK_CMD_TIMEOUT=1"});
    const double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    EXPECT_EQ(r.status, 255);
    // Well short of the card's delay: the command did not wait for it (the
    // margin is for a machine loaded by other work).
    EXPECT_LT(secs, 25);
    // Only the late card is reported. Card 0's block is still printed first, after the usual blank
    // line.
    EXPECT_EQ(r.err, prefix(1) + "ERROR - Connection timed out\n");
    EXPECT_EQ(r.out.rfind("\n\nNIC : " + uuid(0), 0), 0u) << r.out;
}

// --- update card threshold ---

using UpdateThreshold = CardCmd;

// All of these cases fail before any card is touched. Power must be 30–100, and each temperature
// field 1–110. A negative die-critical counts as not given, but 0 is reported as out of range.
// With vrm-critical 200 and die-critical 0, the die-critical error wins, so die-critical is
// checked before vrm-critical.
TEST_F(UpdateThreshold, ValueChecksComeFirst) {
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
        {{"power"}, "ERROR - --power is required\n"},
        {{"power", "-p", "29"}, "ERROR - --power must be between 30 and 100\n"},
        {{"power", "--power", "101"}, "ERROR - --power must be between 30 and 100\n"},
        {{"temperature"}, "ERROR - No threshold fields specified\n"},
        {{"temperature", "--die-critical=-3"}, "ERROR - No threshold fields specified\n"},
        {{"temperature", "--board-critical", "0"}, "ERROR - board-critical must be between 1 and 110\n"},
        {{"temperature", "--board-critical", "110", "--die-critical", "111"},
         "ERROR - die-critical must be between 1 and 110\n"},
        {{"temperature", "--vrm-critical", "200", "--die-critical", "0"},
         "ERROR - die-critical must be between 1 and 110\n"},
        {{"temperature", "--vrm-critical", "111"}, "ERROR - vrm-critical must be between 1 and 110\n"},
    };
    for (const auto& [words, err] : cases) {
        std::vector<std::string> args = {"update", "card", "threshold"};
        args.insert(args.end(), words.begin(), words.end());
        auto r = tarvok(args);
        EXPECT_EQ(r.status, 255) << words[1];
        EXPECT_EQ(r.err, err);
        EXPECT_EQ(r.out, "");
    }
    // An empty emulator log means no request reached any card.
    EXPECT_EQ(emu::ctl("log"), "");  // no card was even selected
}

// The power threshold goes out as 8 bytes of little-endian milliwatts. 30 W is 30000, which is
// 0x7530, giving "3075000000000000". 100 W is 100000, which is 0x186a0, giving "a086010000000000".
// Both bounds are accepted.
TEST_F(UpdateThreshold, PowerSetsWhatShowEnvironmentReads) {
    for (const char* watts : {"30", "100"}) {
        emu::ctl("log clear");
        auto r = tarvok({"update", "card", "threshold", "power", "-p", watts});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, "\n" + prefix(0) + "Successful\n" + prefix(1) + "Successful\n\n");
        const std::string mw = std::string(watts) == "30" ? "3075000000000000" : "a086010000000000";
        EXPECT_EQ(sent(0, JVX_EP_DEVICE, POWER_THRESHOLD_UPDATE_OPCODE), std::vector<std::string>{mw});
        EXPECT_EQ(sent(1, JVX_EP_DEVICE, POWER_THRESHOLD_UPDATE_OPCODE), std::vector<std::string>{mw});
    }
    // The value sent to card 1 is read back by show environment as the input power threshold.
    tarvok({"update", "card", "threshold", "power", "-p", "30", "-c", uuid(1)});
    auto r = tarvok({"show", "environment", "-j", "-c", uuid(1)});
    EXPECT_NE(r.out.find("\"input_power_threshold\": \"30\""), std::string::npos) << r.out;
}

// The payload is three 32-bit little-endian fields: board, die, then VRM. Fields not given are
// sent as 0, so vrm-critical 95 (0x5f) fills only the third field.
TEST_F(UpdateThreshold, TemperatureSendsOnlyWhatIsGiven) {
    auto r = tarvok({"update", "card", "threshold", "temperature", "--vrm-critical", "95", "-c", uuid(0)});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "\n" + prefix(0) + "Successful\n\n");
    EXPECT_EQ(sent(0, JVX_EP_DEVICE, TEMPERATURE_THRESHOLD_UPDATE_OPCODE),
              std::vector<std::string>{"00000000000000005f000000"});
    r = tarvok({"show", "environment", "-j", "-c", uuid(0)});
    EXPECT_NE(r.out.find("\"vrm_critical_threshold\": \"95\""), std::string::npos) << r.out;
    // The die threshold keeps its default of 105, so the zeros sent did not overwrite it.
    EXPECT_NE(r.out.find("\"die_critical_threshold\": \"105\""), std::string::npos) << r.out;

    r = tarvok({"update", "card", "threshold", "temperature", "--board-critical", "1", "--die-critical", "110",
                "-b", cards[1].bdf});
    EXPECT_EQ(r.status, 0) << r.err;
    // board-critical 1 and die-critical 110 (0x6e) fill the first two fields, and VRM is sent as
    // 0.
    EXPECT_EQ(sent(1, JVX_EP_DEVICE, TEMPERATURE_THRESHOLD_UPDATE_OPCODE),
              std::vector<std::string>{"010000006e00000000000000"});
}

TEST_F(UpdateThreshold, CardReplies) {
    struct case_s {
        const char* fault;
        std::string err;  // of card 1; empty: success
    };
    // Status 11 counts as success here too. 0xffffffff prints unsigned. "size 3" makes a 3-byte
    // reply against the 4 expected.
    const std::vector<case_s> cases = {
        {"status 11", ""},
        {"status 5", "ERROR - Failed to update power threshold, status : 5\n"},
        {"status 0xffffffff", "ERROR - Failed to update power threshold, status : 4294967295\n"},
        {"size 3", "ERROR - POWER_THRESHOLD IPC response size 3 doesn't match expected size 4\n"},
        {"errno 9", "ERROR - Failed to update power threshold, err : 9\n"},
    };
    for (const auto& c : cases) {
        emu::ctl("fault clear");
        emu::ctl(emu::fault(1, k_power_threshold_update_msg, "") + c.fault);
        auto r = tarvok({"update", "card", "threshold", "power", "-p", "50"});
        const bool ok = c.err.empty();
        EXPECT_EQ(r.status, ok ? 0 : 255) << c.fault;
        // The failing card is listed as "Unsuccessful" in its place. When any card fails, one more
        // newline follows the closing blank line.
        EXPECT_EQ(r.out, "\n" + prefix(0) + "Successful\n" + prefix(1) + (ok ? "Successful" : "Unsuccessful") +
                             "\n\n" + (ok ? "" : "\n"))
            << c.fault;
        EXPECT_EQ(r.err, ok ? "" : prefix(1) + c.err) << c.fault;
    }
    emu::ctl("fault clear");
    // A failed temperature-threshold update reports its status in the same form as a failed
    // power-threshold update.
    emu::ctl(emu::fault(0, k_temperature_threshold_update_msg, "status 2"));
    auto r = tarvok({"update", "card", "threshold", "temperature", "--die-critical", "90", "-c", uuid(0)});
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.err, prefix(0) + "ERROR - Failed to update temperature threshold, status : 2\n");
}

// --- update card time ---

using UpdateCardTime = CardCmd;

TEST_F(UpdateCardTime, SendsTheFieldsAsRead) {
    auto r = tarvok({"update", "card", "time", "-t", "2025-06-01 08:30:00", "-c", uuid(0)});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "\n" + prefix(0) + "Successful\n\n");
    // Only the first 48 hex characters, six 4-byte fields, are compared; the fields after them are
    // not checked.
    auto s = sent(0, JVX_EP_DEVICE, 0x10009);
    ASSERT_EQ(s.size(), 1u);
    // seconds 0, minutes 30, hours 8, day 1, month 5, year 125, then wday,
    // yday and isdst as the reader left them.
    EXPECT_EQ(s[0].substr(0, 48), "000000001e0000000800000001000000050000007d000000") << s[0];

    // More words after the seconds are ignored; 1970 is the first year.
    emu::ctl("log clear");
    r = tarvok({"update", "card", "time", "-t", "1970-01-01 00:00:00 and more", "-c", uuid(1)});
    EXPECT_EQ(r.status, 0) << r.err;
    s = sent(1, JVX_EP_DEVICE, 0x10009);
    ASSERT_EQ(s.size(), 1u);
    // For 1970-01-01, the day is 1, the month 0 and the year 70 (0x46).
    EXPECT_EQ(s[0].substr(0, 48), "000000000000000000000000010000000000000046000000") << s[0];

    // Without -t, every card is updated and each reports Successful.
    r = tarvok({"update", "card", "time"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "\n" + prefix(0) + "Successful\n" + prefix(1) + "Successful\n\n");
}

TEST_F(UpdateCardTime, BadTimesTouchNoCard) {
    // Each of these strings fails to parse: a word, a date with no time, month 13, and a relative
    // word. Each prints the error and the usage, which mentions --timestamp.
    for (const char* t : {"Current", "2025-06-01", "2025-13-01 00:00:00", "yesterday"}) {
        auto r = tarvok({"update", "card", "time", "-t", t});
        EXPECT_EQ(r.status, 255) << t;
        EXPECT_EQ(r.err, std::string("ERROR - Cannot parse time ") + t + ", refer to help string\n");
        EXPECT_NE(r.out.find("Usage:"), std::string::npos) << r.out;
        EXPECT_NE(r.out.find("--timestamp"), std::string::npos) << r.out;
    }
    // A time that parses but falls before 1970 gets its own error. No usage is printed and stdout
    // stays empty. No card is contacted in any of these cases.
    auto r = tarvok({"update", "card", "time", "-t", "1969-12-31 23:59:59"});
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.err, "ERROR - Cannot specify time before 1 January 1970\n");
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(emu::ctl("log"), "");
}

TEST_F(UpdateCardTime, FailedCardIsReported) {
    // Card 1 replies with status 3 to the time update, while card 0 still succeeds.
    emu::ctl(emu::fault(1, k_time_update_msg, "status 3"));
    auto r = tarvok({"update", "card", "time"});
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.out, "\n" + prefix(0) + "Successful\n" + prefix(1) + "Unsuccessful\n\n\n");
    EXPECT_EQ(r.err.rfind(prefix(1) + "ERROR - ", 0), 0u) << r.err;
}

// --- the update card node ---

TEST_F(CardCmd, UpdateCardNodesPrintTheirUsage) {
    // With no subcommand, the node fails and lists its children. config-preference is not among
    // them.
    auto r = tarvok({"update", "card"});
    EXPECT_EQ(r.status, 255);
    for (const char* child : {"operational-set", "threshold", "time"}) {
        EXPECT_NE(r.out.find("  " + std::string(child) + " "), std::string::npos) << child << r.out;
    }
    EXPECT_EQ(r.out.find("config-preference"), std::string::npos) << r.out;

    r = tarvok({"update", "card", "threshold"});
    EXPECT_EQ(r.status, 255);
    EXPECT_NE(r.out.find("  power "), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("  temperature "), std::string::npos) << r.out;

    // The operational-set subcommand needs a card selector. With neither --card nor --bdf, it
    // stops before any card is chosen.
    r = tarvok({"update", "card", "operational-set", "-n", "x"});
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.err, "ERROR - Either \"--card\" or \"--bdf\" is mandatory\n");
}

}  // namespace
