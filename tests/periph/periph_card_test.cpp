// Platform requests to the card (board on endpoint 6, QSFP modules on
// endpoint 7), the host back-end's paged QSFP slots, the board-configuration
// store (endpoint 1) and the telnet console session, against the emulator.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdarg>
#include <functional>
#include <mutex>
#include <random>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

#include "cardmsg/pal_boardcfg_msg.h"
#include "cardmsg/pal_ipc_msg.h"
#include "sdk/lib/logger/logger.h"
#include "sdk/lib/pal/pal.h"
#include "sdk/lib/pal/pal_telnet.h"
#include "sdk/platform/pal/src/ipc/boardcfg_ipc.h"
#include "sdk/platform/pal/src/ipc/pal_ipc.h"
#include "sdk/platform/pal/src/pal_platform.h"
#include "tests/support/emu_ctl.h"

namespace {

constexpr uint32_t PORT = 1;  // the card numbers its QSFP ports from 1

// Platform-library traces of the test process.
std::mutex g_trace_mu;
// Collects every trace line from the platform library, one per line; all access goes through
// g_trace_mu.
std::string g_traces;

// Logger callback: it ignores the first two arguments and formats into a buffer of
// SDK_TRACE_LINE_MAX, where vsnprintf cuts longer text. It then appends the result and a newline
// under the lock.
int32_t record_trace(uint32_t, uint32_t, const char* format, ...) {
    char text[SDK_TRACE_LINE_MAX];
    va_list ap;
    va_start(ap, format);
    vsnprintf(text, sizeof(text), format, ap);
    va_end(ap);
    std::lock_guard<std::mutex> lock(g_trace_mu);
    g_traces += text;
    g_traces += "\n";
    return 0;
}

// Requests the emulator logged for card 0 that contain every given word.
std::vector<std::string> requests(const std::string& what) {
    // Matches what as one substring of each logged line. So "ep=7 op=0x10008" needs those two
    // fields adjacent and in that order.
    std::vector<std::string> out;
    std::istringstream in(emu::ctl("log 0"));
    for (std::string l; std::getline(in, l);) {
        if (l.find(what) != std::string::npos) out.push_back(l);
    }
    return out;
}

// Returns the hex text after "data="; callers pass only request lines, which carry that field.
std::string data_of(const std::string& line) { return line.substr(line.find("data=") + 5); }

// Prints a value as little-endian hex, to compare with request payloads; for example 600 = 0x258
// gives "58020000".
std::string le32(uint32_t v) {
    char b[9];
    snprintf(b, sizeof(b), "%02x%02x%02x%02x", v & 0xff, (v >> 8) & 0xff, (v >> 16) & 0xff, v >> 24);
    return b;
}

// The emulator's module bytes (see emu/handlers/platform.cpp) with the lower
// page selecting upper page 0.
uint8_t module_byte(uint32_t offset) {
    // On the lower page, bytes 0 and 1 are 0x11 and 0x08, byte 127 (the page select) is 0, and
    // every other byte equals its offset. For an upper page, offset 300 gives page 1 and index 44,
    // so the byte is (1 << 5) ^ 44 = 12.
    if (offset < 128) return offset == 0 ? 0x11 : offset == 1 ? 0x08 : offset == 127 ? 0 : offset;
    uint32_t page = (offset - 128) / 128, i = (offset - 128) % 128;
    if (page == 0) return 0xee;  // page 0 is checked field by field
    return static_cast<uint8_t>((page << 5) ^ i);
}

class Card : public ::testing::Test {
  protected:
    // Each test gets a fresh emulator, no HYVO_BDF in its environment, module id 3 registered,
    // record_trace installed and an empty trace buffer.
    void SetUp() override {
        emu::reset();
        unsetenv("HYVO_BDF");
        logger_register_module_id(3);
        logger_init(record_trace);
        std::lock_guard<std::mutex> lock(g_trace_mu);
        g_traces.clear();
    }

    // Returns a copy under the lock, so callers can search it while traces keep arriving.
    static std::string traces() {
        std::lock_guard<std::mutex> lock(g_trace_mu);
        return g_traces;
    }
};

// ---- QSFP modules ----

TEST_F(Card, QsfpReadOf600BytesTakesTwoRequests) {
    // Reads 600 bytes from offset 0 with 3 retries.
    std::vector<uint8_t> buf(600, 0);
    emu::ctl("log clear");
    ASSERT_EQ(pal_qsfp_read(buf.data(), 600, 0, 3, PORT), 0);

    auto reqs = requests("ep=7 op=0x10008");
    // The second request starts at transferred 512, so one request carried 512 of the 600 bytes.
    // Each request payload is 240 bytes (480 hex digits), whatever size is asked.
    ASSERT_EQ(reqs.size(), 2u);
    // transferred, port, value, offset, reserved, size, retries
    EXPECT_EQ(data_of(reqs[0]).substr(0, 56), le32(0) + le32(PORT) + le32(0) + le32(0) + le32(0) + le32(600) + le32(3));
    EXPECT_EQ(data_of(reqs[1]).substr(0, 8), le32(512));
    EXPECT_EQ(data_of(reqs[0]).size(), 2u * 240);

    for (uint32_t i = 0; i < 600; i++) {
        // Offsets 128 to 255 are skipped here because upper page 0 is checked below by field.
        if (i >= 128 && i < 256) continue;
        ASSERT_EQ(buf[i], module_byte(i)) << "module byte " << i;
    }
    EXPECT_EQ(buf[128], 0x11);
    EXPECT_EQ(std::string(buf.begin() + 148, buf.begin() + 154), "KORVEX");
}

TEST_F(Card, QsfpWrite) {
    std::vector<uint8_t> data(213);
    for (size_t i = 0; i < data.size(); i++) data[i] = static_cast<uint8_t>(0xc0 ^ i);
    emu::ctl("log clear");
    // One byte more than the 212 accepted below is refused with 3 before anything is sent.
    EXPECT_EQ(pal_qsfp_write(data.data(), 213, 200, 0, PORT), 3);
    EXPECT_TRUE(requests("ep=7").empty()) << "a refused write sends nothing";

    // 212 bytes from offset 200 run from page 0 into page 1.
    ASSERT_EQ(pal_qsfp_write(data.data(), 212, 200, 0, PORT), 0);
    std::vector<uint8_t> back(212);
    ASSERT_EQ(pal_qsfp_read(back.data(), 212, 200, 0, PORT), 0);
    // Reading the same 212 bytes back must return exactly what was written, across the page
    // boundary.
    EXPECT_EQ(back, std::vector<uint8_t>(data.begin(), data.begin() + 212));

    // A port with no module refuses the write with 2.
    EXPECT_EQ(pal_qsfp_write(data.data(), 4, 0, 0, 7), 2) << "no module on port 7";
}

// What a case expects in the buffer: module bytes, all 0xff, or the untouched 0x5a fill.
enum buffer_e { MODULE_BYTES, ALL_FF, UNTOUCHED };

// One read fault case: the fault is appended to the QSFP read fault on card 0, followed by the
// expected return code, request count and buffer contents.
struct chunk_case {
    const char* name;
    const char* fault;  // on the module read, "" for none
    uint32_t size;
    int32_t rc;
    size_t requests;
    buffer_e buffer;
};

TEST_F(Card, QsfpChunkedReadBoundsEveryCopy) {
    const chunk_case cases[] = {
        {"a piece without data ends the read", "size 8", 600, -71, 1, ALL_FF},
        {"a reply of status only ends the read", "size 4", 20, -71, 1, ALL_FF},
        {"a short piece is continued where it ended", "short 100 times=1", 600, 0, 2, MODULE_BYTES},
        {"a reply longer than what is missing copies only what is missing", "long 64", 20, 0, 1, MODULE_BYTES},
        {"an error status fills the buffer", "status 3", 20, 3, 1, ALL_FF},
        {"a refused request", "errno 5", 20, -71, 1, UNTOUCHED},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Resets the emulator for each case, so a fault does not carry over; the trace buffer is
        // not reset here, since SetUp runs only once for the whole test.
        emu::reset();
        std::string fault = c.fault;
        if (!fault.empty()) emu::ctl(emu::fault(0, k_pal_qsfp_read_msg, "") + fault);
        // A guard behind the buffer shows any copy past its end.
        std::vector<uint8_t> buf(c.size + 64, 0x5a);
        EXPECT_EQ(pal_qsfp_read(buf.data(), c.size, 0, 0, PORT), c.rc);
        EXPECT_EQ(requests("ep=7 op=0x10008").size(), c.requests);
        for (uint32_t i = 0; i < c.size; i++) {
            if (i >= 128 && i < 256) continue;
            // Expected byte for this case's buffer kind; offsets 128 to 255 are skipped as above.
            uint8_t want = c.buffer == MODULE_BYTES ? module_byte(i) : c.buffer == ALL_FF ? 0xff : 0x5a;
            ASSERT_EQ(buf[i], want) << "byte " << i;
        }
        // Every byte past c.size must still be 0x5a, which shows no case copied beyond the
        // requested length.
        for (uint32_t i = c.size; i < buf.size(); i++) ASSERT_EQ(buf[i], 0x5a) << "guard byte " << i - c.size;
    }
    // The trace comes from the first case: a reply without data at byte 0 of a 600-byte read.
    EXPECT_NE(traces().find("reply without data at byte 0 of 600"), std::string::npos) << traces();
}

TEST_F(Card, QsfpQueries) {
    // Ports 1 and 2 start present. Resetting and then setting port 1 turns its reset state on and
    // off, and powering port 2 down leaves port 1 powered.
    EXPECT_EQ(pal_is_qsfp_port_psnt(1), 1);
    EXPECT_EQ(pal_is_qsfp_port_psnt(2), 1);
    EXPECT_EQ(pal_qsfp_reset_port(1), 0);
    EXPECT_EQ(pal_is_qsfp_port_reset(1), 1);
    EXPECT_EQ(pal_qsfp_set_port(1), 0);
    EXPECT_EQ(pal_is_qsfp_port_reset(1), 0);
    EXPECT_EQ(pal_qsfp_power_en(2, false), 0);
    EXPECT_EQ(pal_is_qsfp_port_powered_up(2), 0);
    EXPECT_EQ(pal_is_qsfp_port_powered_up(1), 1);
    EXPECT_EQ(pal_qsfp_set_led(1, 2, 1), 0);
    // The LED request carries colour 2 and frequency 1 as single bytes at payload byte 28, which
    // is hex offset 56.
    EXPECT_EQ(data_of(requests("op=0x10007").at(0)).substr(56, 4), "0201") << "colour and frequency at 28";

    // With the presence mask at 0x1, only port 1 is present, and the reset query on port 2 returns
    // -2.
    emu::ctl("set 0 qsfp_present 0x1");
    EXPECT_EQ(pal_is_qsfp_port_psnt(2), 0);
    EXPECT_EQ(pal_is_qsfp_port_reset(2), -2) << "the card's status, negated";
    // A 2-byte reply lacks the value, so the call returns -71 and writes the send-failure trace.
    emu::ctl(emu::fault(0, k_pal_qsfp_present_msg, "size 2"));
    EXPECT_EQ(pal_is_qsfp_port_psnt(1), -71) << "a reply without the value";
    EXPECT_NE(traces().find("pal IPC qsfp port prsnt command failed to send err:-71"), std::string::npos)
        << traces();
}

// The dispatch slots of the host back-end select the page around the access.
TEST_F(Card, PagedQsfpSlots) {
    // pal_init with the x86_64 type installs the host back-end; the sdk::lib calls below use it.
    ASSERT_EQ(sdk::lib::pal_init(sdk::platform::PLATFORM_TYPE_X86_64, nullptr), sdk::lib::PAL_RET_OK);
    uint8_t buf[16];

    emu::ctl("log clear");
    EXPECT_EQ(sdk::lib::pal_qsfp_read(buf, 16, 0, sdk::lib::QSFP_PAGE_LOW, 0, PORT), sdk::lib::PAL_RET_OK);
    EXPECT_EQ(requests("ep=7").size(), 1u) << "the lower page needs no page select";

    emu::ctl("log clear");
    // A read from page 2 at offset 128 takes three requests: a page select, the read, and a select
    // back.
    EXPECT_EQ(sdk::lib::pal_qsfp_read(buf, 16, 128, static_cast<sdk::lib::qsfp_page_t>(2), 0, PORT),
              sdk::lib::PAL_RET_OK);
    auto reqs = requests("ep=7");
    ASSERT_EQ(reqs.size(), 3u);
    EXPECT_NE(reqs[0].find("op=0x10009"), std::string::npos);
    // The select request has le32(127) at payload bytes 12 to 15 and the page, 02, at byte 28.
    EXPECT_EQ(data_of(reqs[0]).substr(24, 8) + data_of(reqs[0]).substr(56, 2), le32(127) + "02");
    EXPECT_NE(reqs[1].find("op=0x10008"), std::string::npos);
    EXPECT_EQ(data_of(reqs[2]).substr(56, 2), "04") << "the selection goes back to 4";
    // Page 2 bytes are (2 << 5) ^ i, that is 64 ^ i.
    for (uint32_t i = 0; i < 16; i++) EXPECT_EQ(buf[i], (2u << 5) ^ i);

    emu::ctl("log clear");
    // The page-select write fails once with status 2; the access returns NOK, and the data request
    // is never sent.
    emu::ctl(emu::fault(0, k_pal_qsfp_write_msg, "status 2 times=1"));
    EXPECT_EQ(sdk::lib::pal_qsfp_write(buf, 4, 130, static_cast<sdk::lib::qsfp_page_t>(1), 0, PORT),
              sdk::lib::PAL_RET_NOK);
    EXPECT_EQ(requests("ep=7").size(), 1u) << "no data after a failed page select";

    // A zero-length read fails. Port 1 is present and port 3 is not.
    EXPECT_EQ(sdk::lib::pal_qsfp_read(buf, 0, 0, sdk::lib::QSFP_PAGE_LOW, 0, PORT), sdk::lib::PAL_RET_NOK);
    EXPECT_TRUE(sdk::lib::pal_is_qsfp_port_present(1));
    EXPECT_FALSE(sdk::lib::pal_is_qsfp_port_present(3));
}

TEST_F(Card, PlatformLibraryPagedRead) {
    uint8_t buf[8];
    emu::ctl("log clear");
    // The platform library's own paged read sends two requests and leaves page 3 selected; the
    // bytes are (3 << 5) ^ i.
    ASSERT_EQ(pal_qsfp_read_page(buf, 8, 128, 3, 0, PORT), 0);
    for (uint32_t i = 0; i < 8; i++) EXPECT_EQ(buf[i], (3u << 5) ^ i);
    EXPECT_EQ(requests("ep=7").size(), 2u) << "select, read; the selection stays";
    // A zero-length read returns -1.
    EXPECT_EQ(pal_qsfp_read_page(buf, 0, 0, 3, 0, PORT), -1);

    uint8_t sel = 0;
    // Here the port is passed as PORT - 1, and the selected page comes back through sel as 5.
    ASSERT_EQ(pal_qsfp_bank_page_sel(126, 0, 5, 0, PORT - 1, 0, &sel), 0);
    EXPECT_EQ(sel, 5);
}

// ---- board: FRU, CPLD, LEDs, reset reasons ----

TEST_F(Card, FruRead) {
    uint8_t buf[512];
    // The FRU image starts with "KORVEX" and holds card 0's 14-character serial at byte 16.
    ASSERT_EQ(pal_fru_read(buf, 512, 0), 0);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), 6), "KORVEX");
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buf) + 16, 14), emu::cards()[0].serial);

    // A status of 2 returns -2 and fills the whole 512-byte buffer with 0xff.
    emu::ctl(emu::fault(0, k_pal_fru_read_msg, "status 2 times=1"));
    memset(buf, 0, sizeof(buf));
    EXPECT_EQ(pal_fru_read(buf, 512, 0), -2);
    for (uint8_t b : buf) ASSERT_EQ(b, 0xff);

    emu::ctl("log clear");
    // Sizes of 100 and 513 are refused with -1 and -5 before any request, so the cleared log shows
    // nothing on endpoint 6.
    EXPECT_EQ(pal_fru_read(buf, 100, 0), -1);
    EXPECT_EQ(pal_ipc_c_fru_read(buf, 513, 0), -5);
    EXPECT_TRUE(requests("ep=6").empty());

    // A reply cut to 12 bytes returns -71.
    emu::ctl(emu::fault(0, k_pal_fru_read_msg, "short 12 times=1"));
    EXPECT_EQ(pal_fru_read(buf, 512, 0), -71) << "a reply without the whole image";
}

TEST_F(Card, CpldAndLeds) {
    EXPECT_EQ(pal_get_cpld_id(), 0x39);
    EXPECT_EQ(pal_get_cpld_rev(), 0x12);
    EXPECT_EQ(pal_get_cpld_minor_rev(), 3);
    EXPECT_EQ(pal_cpld_boot_status(), 1);

    // IDs 0x39 and 0x3b count as velnor cards; 0x38 and 0x79 do not.
    const std::pair<const char*, bool> ids[] = {{"0x39", true}, {"0x3b", true}, {"0x38", false}, {"0x79", false}};
    for (const auto& [id, velnor] : ids) {
        emu::ctl(std::string("set 0 cpld_id ") + id);
        EXPECT_EQ(pal_is_velnor_card(), velnor) << id;
    }

    // A value written to CPLD register 0x21 reads back unchanged.
    EXPECT_EQ(pal_ipc_set_cpld_reg(0x21, 0xa5), 0);
    uint8_t reg = 0;
    EXPECT_EQ(pal_ipc_get_cpld_reg(0x21, &reg), 0);
    EXPECT_EQ(reg, 0xa5);

    EXPECT_EQ(pal_system_set_led(0, 3), 0);
    EXPECT_EQ(pal_get_system_led(), 3);
    uint32_t temp = 0;
    EXPECT_EQ(pal_ipc_c_read_board_temperature(&temp), 0);
    EXPECT_EQ(temp, 41u);

    // A refused or truncated request is no value at all.
    emu::ctl(emu::fault(0, k_pal_cpld_id_msg, "errno 95 times=1"));
    // A refused request makes pal_get_cpld_id return 0. With a 4-byte reply, pal_ipc_c_cpld_id
    // returns -71 and leaves id at its old 7.
    EXPECT_EQ(pal_get_cpld_id(), 0);
    emu::ctl(emu::fault(0, k_pal_cpld_id_msg, "size 4 times=1"));
    uint32_t id = 7;
    EXPECT_EQ(pal_ipc_c_cpld_id(&id), -71);
    EXPECT_EQ(id, 7u);
    emu::ctl(emu::fault(0, k_pal_set_system_led_msg, "status 9 times=1"));
    // The card's status 9 comes back negated as -9.
    EXPECT_EQ(pal_system_set_led(0, 1), -9);
}

TEST_F(Card, ResetReasons) {
    // Reset-event bits map to reason codes. When both bit 13 and bit 5 are set (0x2020), bit 13
    // wins with 12, while bit 5 alone gives 1. No bits (0x0) gives 0, and so does bit 24
    // (0x1000000).
    const std::pair<const char*, int32_t> events[] = {
        {"0x2020", 12},  // bits 13 and 5: bit 13 first
        {"0x20", 1},       {"0x200", 5},  {"0x8", 8},     {"0x4", 8},       {"0x1", 6},
        {"0x400000", 22},  {"0x10", 14},  {"0x0", 0},     {"0x1000000", 0},
    };
    for (const auto& [bits, reason] : events) {
        emu::ctl(std::string("set 0 reset_events ") + bits);
        EXPECT_EQ(pal_get_rst_reason(), reason) << bits;
    }
    // One failed exchange makes pal_get_reset_events return 0, and the next request works again.
    emu::ctl(emu::fault(0, k_pal_get_rst_event_msg, "fail times=1"));
    EXPECT_EQ(pal_get_reset_events(), 0u);
    emu::ctl("set 0 reset_events 0x2000");
    EXPECT_EQ(pal_get_rst_reason(), 12) << "a failed exchange does not stop later requests";

    // Reason 12 and 22 have their own text, 24 and 26 read "Unknown", and 27 or a negative reason
    // reads "Invalid reason".
    EXPECT_STREQ(pal_get_rst_reason_descr(12), "ASIC warm reset");
    EXPECT_STREQ(pal_get_rst_reason_descr(22), "Cold boot");
    EXPECT_STREQ(pal_get_rst_reason_descr(24), "Unknown");
    EXPECT_STREQ(pal_get_rst_reason_descr(26), "Unknown");
    EXPECT_STREQ(pal_get_rst_reason_descr(27), "Invalid reason");
    EXPECT_STREQ(pal_get_rst_reason_descr(-1), "Invalid reason");
}

// ---- board-configuration store ----

TEST_F(Card, BoardConfigReadsInChunks) {
    // The fixed seed makes the 1200 bytes the same on every run; the write takes three requests.
    std::vector<uint8_t> data(1200);
    std::mt19937 rng(7);
    for (auto& b : data) b = static_cast<uint8_t>(rng());
    ASSERT_EQ(boardcfg_ipc_write(0, data.data(), data.size()), 0);
    EXPECT_EQ(requests("ep=1 op=0x10004").size(), 3u);

    emu::ctl("log clear");
    std::vector<uint8_t> back(1200);
    ASSERT_EQ(boardcfg_ipc_read(0, back.data(), back.size()), 0);
    EXPECT_EQ(back, data);
    auto reqs = requests("ep=1 op=0x10003");
    ASSERT_EQ(reqs.size(), 3u);
    // Each read request holds four le32 fields, with the offset third and the length fourth:
    // 0/512, 512/512 and 1024/176, which add up to 1200.
    EXPECT_EQ(data_of(reqs[0]), le32(0) + le32(0) + le32(0) + le32(512));
    EXPECT_EQ(data_of(reqs[1]), le32(0) + le32(0) + le32(512) + le32(512));
    EXPECT_EQ(data_of(reqs[2]), le32(0) + le32(0) + le32(1024) + le32(176));

    // A chunk the card cuts short is continued where it ended.
    emu::ctl("log clear");
    // The first reply comes back 212 bytes short, giving 300 bytes. The next chunk then starts at
    // 300, and the last at 812 with the 388 bytes left, still in three requests.
    emu::ctl(emu::fault(0, k_boardcfg_read_msg, "short 212 times=1"));
    std::fill(back.begin(), back.end(), 0);
    ASSERT_EQ(boardcfg_ipc_read(0, back.data(), back.size()), 0);
    EXPECT_EQ(back, data);
    reqs = requests("ep=1 op=0x10003");
    ASSERT_EQ(reqs.size(), 3u);
    EXPECT_EQ(data_of(reqs[1]), le32(0) + le32(0) + le32(300) + le32(512));
    EXPECT_EQ(data_of(reqs[2]), le32(0) + le32(0) + le32(812) + le32(388));
}

TEST_F(Card, BoardConfigFailures) {
    uint32_t n = 0, size = 0;
    // The store has 3 parts and part 0 holds 65536 bytes. Part 9 fails, and a zero-length read
    // with a null buffer succeeds.
    EXPECT_EQ(boardcfg_ipc_nparts(&n), 0);
    EXPECT_EQ(n, 3u);
    EXPECT_EQ(boardcfg_ipc_size(0, &size), 0);
    EXPECT_EQ(size, 65536u);
    EXPECT_EQ(boardcfg_ipc_size(9, &size), -1);
    EXPECT_EQ(boardcfg_ipc_read(0, nullptr, 0), 0);

    std::vector<uint8_t> buf(1200);
    emu::ctl("log clear");
    // The 8-byte fault stays in place. The read stops after its first chunk and names the part,
    // the offset and the total on stderr.
    emu::ctl(emu::fault(0, k_boardcfg_read_msg, "size 8"));
    testing::internal::CaptureStderr();
    EXPECT_EQ(boardcfg_ipc_read(0, buf.data(), buf.size()), -1);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(requests("op=0x10003").size(), 1u) << "a chunk without data ends the read";
    EXPECT_NE(err.find("boardcfg read IPC no data for part 0 at offset 0 of 1200"), std::string::npos) << err;
    emu::ctl("fault clear");

    // A refused read prints its errno and return value; a short write reply prints err 0 and the 2
    // bytes received.
    emu::ctl(emu::fault(0, k_boardcfg_read_msg, "errno 5 times=1"));
    testing::internal::CaptureStderr();
    EXPECT_EQ(boardcfg_ipc_read(0, buf.data(), buf.size()), -1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "boardcfg read IPC err 5, ret 520\n");

    emu::ctl(emu::fault(0, k_boardcfg_write_msg, "size 2 times=1"));
    testing::internal::CaptureStderr();
    EXPECT_EQ(boardcfg_ipc_write(1, buf.data(), 10), -1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "boardcfg write IPC err 0, ret 2\n");

    // A refused erase returns -1 without printing. The next erase succeeds, and part 1 then reads
    // 0xff.
    emu::ctl(emu::fault(0, k_boardcfg_erase_msg, "errno 22 times=1"));
    testing::internal::CaptureStderr();
    EXPECT_EQ(boardcfg_ipc_erase(1), -1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(boardcfg_ipc_erase(1), 0);
    EXPECT_EQ(boardcfg_ipc_read(1, buf.data(), 4), 0);
    EXPECT_EQ(buf[0], 0xff);
    EXPECT_EQ(boardcfg_ipc_reload(), 0);

    // A channel that failed is replaced by the next operation.
    emu::ctl(emu::fault(0, k_boardcfg_nparts_msg, "fail times=1"));
    EXPECT_EQ(boardcfg_ipc_nparts(&n), -1);
    EXPECT_EQ(boardcfg_ipc_nparts(&n), 0);
}

// ---- telnet console session ----

// A console that answers each line with what the test's function returns;
// an empty optional closes the connection.
class FakeConsole {
  public:
    // Binds to loopback with port 0, left zero by a{}, so the system picks a free port, which
    // getsockname reads back. The serving thread starts only after port_ is set.
    explicit FakeConsole(std::function<std::string(const std::string&)> answer) : answer_(std::move(answer)) {
        lfd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof(a);
        EXPECT_EQ(bind(lfd_, reinterpret_cast<sockaddr*>(&a), sizeof(a)), 0);
        EXPECT_EQ(listen(lfd_, 1), 0);
        getsockname(lfd_, reinterpret_cast<sockaddr*>(&a), &len);
        port_ = ntohs(a.sin_port);
        th_ = std::thread([this] { serve(); });
    }
    // shutdown wakes an accept that never got a client, so the join cannot hang.
    ~FakeConsole() {
        shutdown(lfd_, SHUT_RDWR);
        th_.join();
        close(lfd_);
    }
    int port() const { return port_; }
    std::vector<std::string> lines() {
        std::lock_guard<std::mutex> lock(mu_);
        return lines_;
    }

    // An answer equal to this marker closes the connection instead of being sent.
    static constexpr const char* CLOSE = "\x01close";

  private:
    // Serves one connection only. It splits the input at '\n', keeping a partial line in pending
    // across recv calls, records each line without its newline, and sends the answer.
    void serve() {
        int fd = accept(lfd_, nullptr, nullptr);
        if (fd < 0) return;
        std::string pending;
        char b[1024];
        ssize_t n;
        while ((n = recv(fd, b, sizeof(b), 0)) > 0) {
            pending.append(b, n);
            size_t nl;
            while ((nl = pending.find('\n')) != std::string::npos) {
                std::string line = pending.substr(0, nl);
                pending.erase(0, nl + 1);
                {
                    std::lock_guard<std::mutex> lock(mu_);
                    lines_.push_back(line);
                }
                std::string out = answer_(line);
                if (out == CLOSE) {
                    close(fd);
                    return;
                }
                // MSG_NOSIGNAL makes a send to a closed peer fail rather than raise SIGPIPE.
                send(fd, out.data(), out.size(), MSG_NOSIGNAL);
            }
        }
        close(fd);
    }

    std::function<std::string(const std::string&)> answer_;
    int lfd_ = -1, port_ = 0;
    std::thread th_;
    std::mutex mu_;
    std::vector<std::string> lines_;
};

TEST(TelnetSession, ParsesTheValueAfterReadValue) {
    logger_init(null_logger_cb_);
    // The value must be hex after "Read value"; a decimal number, bad digits or a missing "Read
    // value" gives -1.
    const std::pair<const char*, int64_t> answers[] = {
        {"Read value 0x1234ABCD\nostrel:~$ ", 0x1234abcd},
        {"Read value: 0X1f then 0x42\nostrel:~$ ", 0x42},  // "0x" wins over an earlier "0X"
        {"Read value: 0X1f\nostrel:~$ ", 0x1f},
        {"0x99 before; Read value 0x7\nostrel:~$ ", 0x7},
        {"Read value 1234\nostrel:~$ ", -1},
        {"Read value 0xzz\nostrel:~$ ", -1},
        {"value 0x55\nostrel:~$ ", -1},
    };
    for (const auto& [text, want] : answers) {
        SCOPED_TRACE(text);
        std::string answer = text;
        FakeConsole console([&](const std::string&) { return answer; });
        auto* s = sdk::lib::pal_telnet_connect("127.0.0.1", console.port());
        ASSERT_NE(s, nullptr);
        uint32_t v = 0;
        int32_t rc = sdk::lib::pal_telnet_devmem(s, "devmem 0x10 32", &v);
        EXPECT_EQ(rc, want < 0 ? -1 : 0);
        if (want >= 0) {
            EXPECT_EQ(v, static_cast<uint32_t>(want));
        }
        sdk::lib::pal_telnet_disconnect(s);
        auto lines = console.lines();
        // The console sees the devmem line and then the log-backend line, and nothing else.
        ASSERT_EQ(lines.size(), 2u);
        EXPECT_EQ(lines[0], "devmem 0x10 32");
        EXPECT_EQ(lines[1], "log backend log_backend_uart enable inf");
    }
}

TEST(TelnetSession, ExchangeRoundsAndFailures) {
    logger_init(null_logger_cb_);
    {
        // Never the prompt: the rounds run out and what arrived is returned.
        FakeConsole console([](const std::string& line) {
            return line.rfind("log backend", 0) == 0 ? std::string("ostrel:~$ ") : "Read value 0x5 but no prompt";
        });
        auto* s = sdk::lib::pal_telnet_connect("localhost", console.port());
        ASSERT_NE(s, nullptr);
        char reply[64];
        auto t0 = std::chrono::steady_clock::now();
        // The console never sends the prompt, so the exchange returns all 28 characters of "Read
        // value 0x5 but no prompt" when its rounds run out.
        EXPECT_EQ(sdk::lib::pal_telnet_cmd_exchange(s, "x", reply, sizeof(reply), 120), 28);
        auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0);
        EXPECT_GE(ms.count(), 95) << "two more rounds of 50 ms after the bytes came";
        EXPECT_LT(ms.count(), 1000);
        EXPECT_STREQ(reply, "Read value 0x5 but no prompt");
        EXPECT_TRUE(sdk::lib::pal_telnet_is_connected(s));
        sdk::lib::pal_telnet_disconnect(s);
    }
    {
        // A full buffer ends the exchange rather than reading into no room.
        FakeConsole console([](const std::string& line) {
            return line.rfind("log backend", 0) == 0 ? std::string("ostrel:~$ ") : std::string(100, 'z');
        });
        auto* s = sdk::lib::pal_telnet_connect("127.0.0.1", console.port());
        ASSERT_NE(s, nullptr);
        char reply[16];
        // A 16-byte buffer takes 15 of the 100 bytes, leaving room for the terminator, and the
        // session stays connected.
        EXPECT_EQ(sdk::lib::pal_telnet_cmd_exchange(s, "x", reply, sizeof(reply), 200), 15);
        EXPECT_TRUE(sdk::lib::pal_telnet_is_connected(s));
        sdk::lib::pal_telnet_disconnect(s);
    }
    {
        // The console closes on the first line. The exchange fails and the session reports itself
        // disconnected, and later exchanges, including one with a zero-size buffer, return -1.
        FakeConsole console([](const std::string&) { return std::string(FakeConsole::CLOSE); });
        auto* s = sdk::lib::pal_telnet_connect("127.0.0.1", console.port());
        ASSERT_NE(s, nullptr);
        char reply[64];
        EXPECT_EQ(sdk::lib::pal_telnet_cmd_exchange(s, "x", reply, sizeof(reply), 1000), -1);
        EXPECT_FALSE(sdk::lib::pal_telnet_is_connected(s));
        EXPECT_EQ(sdk::lib::pal_telnet_cmd_exchange(s, "x", reply, sizeof(reply), 1000), -1);
        EXPECT_EQ(sdk::lib::pal_telnet_cmd_exchange(s, "x", reply, 0, 1000), -1);
        sdk::lib::pal_telnet_disconnect(s);
    }
    // Port 0, port 65536 and a null host all fail to connect, and a null session counts as not
    // connected.
    EXPECT_EQ(sdk::lib::pal_telnet_connect("127.0.0.1", 0), nullptr);
    EXPECT_EQ(sdk::lib::pal_telnet_connect("127.0.0.1", 65536), nullptr);
    EXPECT_EQ(sdk::lib::pal_telnet_connect(nullptr, 23), nullptr);
    EXPECT_FALSE(sdk::lib::pal_telnet_is_connected(nullptr));
}

}  // namespace
