// show port fsm against the emulator and its ring walk: the oldest slot,
// the time and duration texts (card values the C library cannot convert
// included), and the ports and cards that fail or are left out.
#include <cstdlib>
#include <ctime>

#include "cardmsg/jvx_port_msg.h"
#include "commands/port/show_port_fsm.h"
#include "tests/port/port_views_util.h"

namespace {

using namespace porttest;

// --- show port fsm ---

port_fsm_slot_s slot(bool valid, int64_t s, int64_t ns = 0, uint8_t state = 24) {
    port_fsm_slot_s x{};
    x.valid = valid;
    x.seconds = s;
    x.nanoseconds = ns;
    x.state = state;
    return x;
}

TEST(PortFsmRing, OldestSlot) {
    struct case_s {
        const char* name;
        std::vector<std::pair<bool, int64_t>> slots;  // the rest invalid
        size_t oldest;
    };
    std::vector<std::pair<bool, int64_t>> rising, wrapped, late_start;
    for (int i = 0; i < 16; i++) rising.push_back({true, 100 + i});
    for (int i = 0; i < 16; i++) wrapped.push_back({true, i < 4 ? 200 + i : 100 + i});
    for (int i = 0; i < 10; i++) late_start.push_back({i >= 3, 100 + i});
    const std::vector<case_s> cases = {
        {"all valid, rising", rising, 0},
        {"0-4 valid", {{true, 1}, {true, 2}, {true, 3}, {true, 4}, {true, 5}}, 0},
        {"0-3 newer than 4-15", wrapped, 4},
        {"0-2 invalid, 3-9 valid", late_start, 3},
        {"none valid", {}, 0},
        {"equal times are no wrap", {{true, 5}, {true, 5}, {true, 6}}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        port_fsm_slot_s slots[PORT_FSM_SLOTS] = {};
        for (size_t i = 0; i < c.slots.size(); i++) slots[i] = slot(c.slots[i].first, c.slots[i].second);
        EXPECT_EQ(port_fsm_oldest_slot(slots), c.oldest);
    }
}

TEST(PortFsmRing, TimeAndDurationTexts) {
    setenv("TZ", "UTC", 1);
    tzset();
    EXPECT_EQ(port_fsm_time_text(1800000000, 5000000), "2027-01-15 08:00:00.005");
    EXPECT_EQ(port_fsm_time_text(1800000000, 123456789), "2027-01-15 08:00:00.123");
    // Card values the Part's formats overran: whole seconds past the
    // calendar, nanoseconds outside a second.
    EXPECT_EQ(port_fsm_time_text(INT64_MAX, 0), "9223372036854775807.000");
    EXPECT_EQ(port_fsm_time_text(1800000000, -1), "2027-01-15 08:00:00.000");
    EXPECT_EQ(port_fsm_time_text(1800000000, 4000000000), "2027-01-15 08:00:00.000");

    EXPECT_EQ(port_fsm_duration_text(slot(true, 10, 900000000), slot(true, 12, 100000000)), "1.200000000");
    EXPECT_EQ(port_fsm_duration_text(slot(true, 10, 100), slot(true, 10, 300)), "0.000000200");
    EXPECT_EQ(port_fsm_duration_text(slot(true, 10, 5), slot(true, 10, 5)), "0.000000000");
    EXPECT_EQ(port_fsm_duration_text(slot(true, 12), slot(true, 10)), "0.000000000");
    EXPECT_EQ(port_fsm_duration_text(slot(true, INT64_MIN), slot(true, INT64_MAX)), "18446744073709551615.000000000");
}

std::string fsm_head(const std::string& id, const char* name) {
    return "Port : " + id + " (" + name + ")\n" + dashes(80) +
           cfmt("%-30s%-30s%-20s\n", "Timestamp", "State", "Duration (sec)") + dashes(80);
}

std::string fsm_row(const std::string& time, const char* state, const std::string& duration) {
    return cfmt("%-30s%-30s%-20s\n", time.c_str(), state, duration.c_str());
}

TEST_F(PortViews, FsmWrappedRing) {
    // Slots 0-3 newer than 4-15; slot 4 at 10.9 s past the base, slot 5 at
    // 12.1 s, slot 6 equal to 5, slot 7 5 ms into its second with state 36.
    const int64_t base = 1800000000;
    int64_t at[16];
    for (int i = 0; i < 16; i++) at[i] = base + (i < 4 ? 100 + i : 20 + i);
    struct { int64_t s, ns; } t[16];
    for (int i = 0; i < 16; i++) t[i] = {at[i], 0};
    t[4] = {base + 10, 900000000};
    t[5] = {base + 12, 100000000};
    t[6] = t[5];
    t[7] = {base + 13, 5000000};
    for (int i = 0; i < 16; i++) {
        set(0, "port_fsm", cfmt("1 %d 1 %lld %lld %d", i, static_cast<long long>(t[i].s),
                                static_cast<long long>(t[i].ns), i == 7 ? 36 : 24));
    }
    auto r = tarvok({"show", "port", "fsm", "-p", port_uuid(0, 1)}, k_utc);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    setenv("TZ", "UTC", 1);
    tzset();
    std::string rows;
    for (int n = 0; n < 16; n++) {
        const int i = (4 + n) % 16, p = (4 + n + 15) % 16;
        const std::string duration = n == 0 ? "-" : port_fsm_duration_text(slot(true, t[p].s, t[p].ns),
                                                                          slot(true, t[i].s, t[i].ns));
        rows += fsm_row(port_fsm_time_text(t[i].s, t[i].ns), i == 7 ? "UNKNOWN" : "UP", duration);
    }
    EXPECT_EQ(r.out, "\nNIC  : " + uuid(0) + " (" + cards[0].bdf + ")\n\n" + fsm_head(port_uuid(0, 1), "eth1/1") +
                         rows + dashes(85) + "\n");
    EXPECT_NE(r.out.find(fsm_row("2027-01-15 08:00:12.100", "UP", "1.200000000")), std::string::npos) << r.out;
    EXPECT_NE(r.out.find(fsm_row("2027-01-15 08:00:12.100", "UP", "0.000000000")), std::string::npos) << r.out;
    EXPECT_NE(r.out.find(fsm_row("2027-01-15 08:00:13.005", "UNKNOWN", "0.905000000")), std::string::npos) << r.out;
}

TEST_F(PortViews, FsmHostileTimesAndSkippedPorts) {
    // Nanoseconds -1 and seconds 2^63-1: printed without a crash.
    set(0, "port_fsm", "1 clear");
    set(0, "port_fsm", "1 0 1 1800000000 -1 24");
    set(0, "port_fsm", "1 1 1 9223372036854775807 999999999 24");
    auto r = tarvok({"show", "port", "fsm", "-c", uuid(0)}, k_utc);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find(fsm_row("2027-01-15 08:00:00.000", "UP", "-") +
                         fsm_row("9223372036854775807.999", "UP", "9223372035054775807.999999999")),
              std::string::npos)
        << r.out;
    // Every port block begins its durations with "-": port 2 too.
    EXPECT_NE(r.out.find(fsm_head(port_uuid(0, 2), "eth1/2") + fsm_row("2027-01-15 08:00:00.250", "DISABLED", "-")),
              std::string::npos)
        << r.out;

    // The first port answers status 11: it alone is left out.
    emu::ctl(emu::fault(0, k_port_fsm_get_msg, "status 11 times=1"));
    r = tarvok({"show", "port", "fsm", "-c", uuid(0)}, k_utc);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out.find("eth1/1)"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find(fsm_head(port_uuid(0, 2), "eth1/2")), std::string::npos) << r.out;

    // The second port fails: the first is still shown, after the error.
    emu::ctl("fault clear");
    emu::ctl(emu::fault(0, k_port_fsm_get_msg, "errno 5 skip=1"));
    r = tarvok({"show", "port", "fsm", "-c", uuid(0)}, k_utc);
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.err, prefix(0) + "ERROR - Failed to get Port FSM information, err : 5\n");
    EXPECT_EQ(r.out.rfind("\n\nNIC  : " + uuid(0), 0), 0u) << r.out;
    EXPECT_NE(r.out.find("eth1/1)"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("eth1/2)"), std::string::npos) << r.out;

    // A short reply fails the card even when IPC errors are ignored.
    emu::ctl("fault clear");
    emu::ctl(emu::fault(0, k_port_fsm_get_msg, "short 1"));
    r = tarvok({"show", "port", "fsm", "-c", uuid(0)}, {"TZ=UTC", "IGNORE_IPC_ERR=1"});
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.err, prefix(0) + "ERROR - PORT_FSM_GET IPC response size 519 doesn't match expected size 520\n");
    EXPECT_EQ(r.out, "\n\n");
}

}  // namespace
