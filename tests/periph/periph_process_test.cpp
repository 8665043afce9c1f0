// What is decided once per process or shared between processes, each case in
// fresh periph_probe processes: the telnet and JTAG back-ends, named locks,
// the SerDes-bus device choice, and the card the platform requests and the
// board-configuration store open.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <fstream>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

#include "tests/support/emu_ctl.h"
#include "tests/support/run.h"

namespace fs = std::filesystem;

namespace {

// Card-access variables the host running the tests might carry.
const std::vector<std::string> CLEAN_ENV = {
    "-PAL_J2C_PORT", "-PAL_TELNET_PORT", "-PAL_TELNET_IPADDR", "-PAL_CARD_UUID", "-PAL_RESDEV_BDF",
    "-HYVO_BDF",     "-JTAG_LIB_PATH",   "-SUB_ASIC",          "-STUB_JTAG_FAIL_INIT", "-STUB_JTAG_FAIL_RD"};

// Each call starts a new periph_probe process, so anything the platform library settles once per
// process begins again. The caller's variables go after the CLEAN_ENV entries.
testsupport::run_result probe(const std::vector<std::string>& steps, const std::vector<std::string>& env = {}) {
    std::vector<std::string> argv = {testsupport::built("periph_probe")};
    argv.insert(argv.end(), steps.begin(), steps.end());
    std::vector<std::string> e = CLEAN_ENV;
    e.insert(e.end(), env.begin(), env.end());
    return testsupport::run(argv, e);
}

bool has(const std::string& text, const std::string& what) { return text.find(what) != std::string::npos; }

// Each search restarts one character past the last hit, so overlapping matches count: "aa" in
// "aaaa" gives 3.
size_t count_of(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + 1)) n++;
    return n;
}

// Only trailing whitespace is stripped. This takes the line end off the port number the emulator
// returns before it goes into PAL_TELNET_PORT.
std::string trim(std::string s) {
    while (!s.empty() && isspace(static_cast<unsigned char>(s.back()))) s.pop_back();
    return s;
}

std::string emu_log(int card) { return emu::ctl("log " + std::to_string(card)); }

// The emulator's reply is parsed as hexadecimal. std::stoul throws on a reply with no leading hex
// digit, which fails the test with an exception rather than a wrong value.
uint32_t emu_reg(int card, uint64_t pa) {
    return static_cast<uint32_t>(std::stoul(emu::ctl("reg " + std::to_string(card) + " read " + std::to_string(pa)),
                                            nullptr, 16));
}

// A file that cannot be opened yields an empty string, so a missing counter compares unequal to
// "400".
std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The card's resource function's BAR file.
std::string bar(int card, const std::string& name) {
    return "/sys/bus/pci/devices/" + emu::cards()[card].rsc + "/" + name;
}

// On failure, both macros print the searched text in full so the whole process output is visible.
#define EXPECT_HAS(text, what) EXPECT_TRUE(has(text, what)) << "missing: " << (what) << "\nin:\n" << (text)
#define EXPECT_LACKS(text, what) EXPECT_FALSE(has(text, what)) << "unexpected: " << (what) << "\nin:\n" << (text)

// ---- telnet back-end ----

class Telnet : public ::testing::Test {
  protected:
    // Every case starts from a reset emulator and points the telnet back-end at card 0's console
    // on loopback.
    void SetUp() override {
        emu::reset();
        env = {"PAL_TELNET_IPADDR=127.0.0.1", "PAL_TELNET_PORT=" + trim(emu::ctl("telnet 0"))};
    }
    std::vector<std::string> env;
};

TEST_F(Telnet, RegistersAndMemoryGoThroughTheConsole) {
    // The register and the BAR bytes are seeded before the probe runs, so the reads below can only
    // get these values through the console.
    emu::ctl("reg 0 write 0x10680010 0x11223344");
    {
        int fd = open(bar(0, "resource2").c_str(), O_WRONLY);
        ASSERT_GE(fd, 0);
        const uint8_t seed[2] = {0xa1, 0xb2};
        ASSERT_EQ(pwrite(fd, seed, 2, 0x10), 2);
        close(fd);
    }
    // All accesses share one process after a single init with type 7. This is what lets the log
    // below show exactly one set-up sequence ahead of them.
    auto r = probe({"init", "7", "reg", "0x10680010", "2", "regw", "0x10680020", "0xabcd", "mem", "0xC0000010", "2",
                    "memw", "0xC0000012", "0x7e", "sub_asic"},
                   env);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_HAS(r.out, "init 7: 0\n");
    // Reading two words returns the seeded word and the untouched zero at 0x10680014.
    EXPECT_HAS(r.out, "reg 0x10680010: 0 0x11223344 0x00000000\n");
    EXPECT_HAS(r.out, "regw 0x10680020: 0\n");
    // Memory address 0xC0000010 reads back the two bytes written at offset 0x10 of resource2.
    EXPECT_HAS(r.out, "mem 0xC0000010: 0 a1 b2\n");
    EXPECT_HAS(r.out, "memw 0xC0000012: 0\n");
    EXPECT_EQ(emu_reg(0, 0x10680020), 0xabcdu) << "the console writes the BAR the host maps";
    {
        // The byte written to 0xC0000012 is expected at offset 0x12 of the same BAR file.
        int fd = open(bar(0, "resource2").c_str(), O_RDONLY);
        uint8_t byte = 0;
        EXPECT_EQ(pread(fd, &byte, 1, 0x12), 1);
        close(fd);
        EXPECT_EQ(byte, 0x7e);
    }

    std::string log = emu_log(0);
    // A read of N units is sent as N devmem commands, 4 apart for words and 1 apart for bytes. The
    // console's check commands come first, in this order.
    EXPECT_HAS(log, "card=0 telnet test\ncard=0 telnet show version\n"
                    "card=0 telnet log backend log_backend_uart disable\n"
                    "card=0 telnet devmem 0x10680010 32\ncard=0 telnet devmem 0x10680014 32\n"
                    "card=0 telnet devmem 0x10680020 32 0xabcd\n"
                    "card=0 telnet devmem 0xc0000010 8\ncard=0 telnet devmem 0xc0000011 8\n"
                    "card=0 telnet devmem 0xc0000012 8 0x7e\n");
    // Several accesses go through the console, yet the warning must appear exactly once per
    // process.
    EXPECT_EQ(count_of(r.err, "unauthenticated telnet console at 127.0.0.1"), 1u) << r.err;
}

// A write through the console reaches the chip's register logic: the SerDes
// bus's control/data register is the same bus the ring devices reach.
TEST_F(Telnet, ConsoleWritesGoThroughRegisterHooks) {
    // The control register is written twice, so sbus_rd then reads back the last value written,
    // 0xbeef. After sbus_wr and one more control write, the register read returns what sbus_wr
    // sent.
    auto r = probe({"init", "7", "regw", "0x10680000", "0x210705", "regw", "0x10680000", "0xbeef", "sbus_rd", "0",
                    "5", "7", "sbus_wr", "0", "9", "3", "0x77", "regw", "0x10680000", "0x220309", "reg",
                    "0x10680000", "1"},
                   env);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_HAS(r.out, "sbus_rd 0: 0xbeef\n");
    EXPECT_HAS(r.out, "reg 0x10680000: 0 0x00000077\n");
}

TEST_F(Telnet, SetUpFailures) {
    struct telnet_case {
        const char* name;
        std::vector<std::string> env;
        std::string type;
        std::vector<std::string> out_has;
    };
    // In the second case the fixture's own console settings stay, but type 2 is requested, and
    // init must still fail.
    const telnet_case cases[] = {
        {"a port of 65536 is port 0", {"PAL_TELNET_IPADDR=127.0.0.1", "PAL_TELNET_PORT=65536"}, "7",
         {"Invalid IP address or port", "Telnet connection failed", "init 7: 1\n"}},
        {"the on-card type without the console's type check", env, "2", {"init 2: 1\n"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto r = probe({"init", c.type, "reg", "0x10680010", "1"}, c.env);
        EXPECT_EQ(r.status, 0) << r.err;
        for (const auto& s : c.out_has) EXPECT_HAS(r.out, s);
        EXPECT_HAS(r.out, "Failed to initialize PAL for platform type " + c.type + ", err 1");
    }
    EXPECT_LACKS(emu_log(0), "telnet devmem");
}

// ---- JTAG back-end ----

TEST(Jtag, SetUpAndRegisterAccess) {
    // JTAG_STUB and JTAG_STUB_NORD are paths supplied by the build.
    const std::string stub = std::string("JTAG_LIB_PATH=") + JTAG_STUB;
    struct jtag_case {
        const char* name;
        std::vector<std::string> env;
        std::vector<std::string> steps;
        std::vector<std::string> out_has;
        std::vector<std::string> out_lacks;
    };
    // In the register case STUB_JTAG_FAIL_RD=2 makes the stub's second read fail. The reg step
    // then returns 1 with the first word only, and 0x108 is never read, so the read stops at its
    // first failure. The port "abc" parses as 0.
    const jtag_case cases[] = {
        {"the host type fails before loading anything",
         {"PAL_J2C_PORT=7", stub},
         {"init", "7"},
         {"init 7: 1\n"},
         {"stub", "PAL_J2C_DEBUG"}},
        {"set-up and register access",
         {"PAL_J2C_PORT=7", stub, "SUB_ASIC=brisen", "STUB_JTAG_FAIL_RD=2"},
         {"init", "1", "reg", "0x100", "3", "regw", "0x200", "5", "mem", "0xC0000000", "1", "qsfp", "126", "4",
          "sub_asic", "teardown", "1"},
         {"stub loaded\nPAL_J2C_DEBUG - Successfully loaded JTAG library functions\nstub jtag_init(7)\n"
          "PAL_J2C_DEBUG - port 0x7 \nstub set_asic_target(brisen)\nstub jtag_reset(10)\nstub jtag_enable(10)\n"
          "init 1: 0\n",
          "stub jtag_rd(10, 0x100, 2)\nstub jtag_rd(10, 0x104, 2)\nJTAG Read failed!\n"
          "reg 0x100: 1 0xa5a50100 0x00000000 0x00000000\n",
          "stub jtag_wr(10, 0x200, 0x5, 2)\nregw 0x200: 0\n", "mem 0xC0000000: 1 00\n",
          "qsfp 126: 0 00 00 11 00\n", "sub_asic: 2\n", "teardown 1: 0\n"},
         {"jtag_rd(10, 0x108"}},
        {"a port that is no number, an unknown sub-ASIC",
         {"PAL_J2C_PORT=abc", stub, "SUB_ASIC=brisenx"},
         {"init", "1", "sub_asic"},
         {"stub jtag_init(0)\nPAL_J2C_DEBUG - port 0x0 \n", "init 1: 0\n", "sub_asic: 0\n"},
         {}},
        {"no library",
         {"PAL_J2C_PORT=7", "JTAG_LIB_PATH=/nonexistent/libjtag.so"},
         {"init", "1", "reg", "0x100", "1"},
         {"PAL_J2C_DEBUG - Failed to load JTAG library: /nonexistent/libjtag.so",
          "PAL_J2C_DEBUG - Failed to load JTAG functions for ostrel\n", "init 1: 1\n", "reg 0x100: 1 0x00000000\n"},
         {}},
        {"a library without jtag_rd",
         {"PAL_J2C_PORT=7", std::string("JTAG_LIB_PATH=") + JTAG_STUB_NORD},
         {"init", "1"},
         {"PAL_J2C_DEBUG - Failed to load jtag_rd: ", "PAL_J2C_DEBUG - Failed to load JTAG functions for ostrel\n",
          "init 1: 1\n"},
         {"Successfully"}},
        {"jtag_init fails: the registers stay out of reach",
         {"PAL_J2C_PORT=7", stub, "STUB_JTAG_FAIL_INIT=1"},
         {"init", "1", "reg", "0x100", "1"},
         {"PAL_J2C_DEBUG - unable to init jtag 7\n", "init 1: 1\n", "reg 0x100: 1 0x00000000\n"},
         {"jtag_reset", "jtag_rd"}},
    };
    // Each case runs in its own process, because the JTAG library is loaded and initialised once
    // per process.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto r = probe(c.steps, c.env);
        EXPECT_EQ(r.status, 0) << r.err;
        for (const auto& s : c.out_has) EXPECT_HAS(r.out, s);
        for (const auto& s : c.out_lacks) EXPECT_LACKS(r.out, s);
    }
}

// ---- named locks ----

class Locks : public ::testing::Test {
  protected:
    // Everything in /dev/shm goes, but in /tmp only the files the lock code or these tests create
    // are removed. That leaves each case with no lock record or lock file from an earlier one.
    void SetUp() override {
        emu::reset();
        for (const auto& dir : {"/dev/shm", "/tmp"}) {
            for (const auto& e : fs::directory_iterator(dir)) {
                std::string name = e.path().filename();
                if (std::string(dir) == "/dev/shm" || name.rfind(".pal_", 0) == 0 || name == "pal_lockfile" ||
                    name == "victim" || name == "counter") {
                    fs::remove_all(e.path());
                }
            }
        }
    }
};

TEST_F(Locks, KilledHolderIsTakenOver) {
    // The first process takes the lock and dies by SIGKILL while holding it, without unlocking.
    // Its pid and tid are kept for the owner line below.
    auto a = probe({"pid", "lock_init", "t_lock", "lock", "t_lock", "kill"});
    EXPECT_EQ(a.status, 128 + 9);
    EXPECT_HAS(a.out, "lock t_lock: 0\n");
    int pid = 0, tid = 0;
    ASSERT_EQ(sscanf(a.out.c_str(), "pid %d tid %d", &pid, &tid), 2) << a.out;

    // The second process finds the record, and its first lock succeeds even though the killed
    // holder never released it. The message text is matched exactly as the library prints it.
    auto b = probe({"log", "lock_init", "t_lock", "lock", "t_lock", "unlock", "t_lock", "lock", "t_lock"});
    EXPECT_EQ(b.status, 0) << b.err;
    EXPECT_HAS(b.out, "Lock:/dev/shm/t_lock exist");
    // The leading newline makes the count match whole lines, so both lock steps must have printed
    // 0.
    EXPECT_EQ(count_of(b.out, "\nlock t_lock: 0\n"), 2u) << b.out;
    std::string owner = "Owner pid:" + std::to_string(pid) + " tid:" + std::to_string(tid);
    EXPECT_HAS(b.err, owner + " of the (t_lock)lock hascrashed, locking-pid:");
    EXPECT_HAS(b.out, "Pal-trace " + owner + " the (t_lock)lock has crashed,locking-pid:");

    // A holder thread that ended: the same recovery inside one process, on a
    // lock this process created.
    auto c = probe({"lock_init", "u_lock", "thread_lock", "u_lock", "lock", "u_lock"});
    // The lock here was created in this process and taken by a thread that has already ended, so
    // the takeover must also work within one process.
    EXPECT_EQ(c.status, 0) << c.err;
    EXPECT_HAS(c.out, "thread lock: 0\n");
    EXPECT_HAS(c.out, " of the (u_lock)lock has crashed, locking-pid:");
    EXPECT_HAS(c.out, "lock u_lock: 0\n");
}

TEST_F(Locks, ProcessesShareOneRecord) {
    // Two processes in a row: the first creates the record and the second finds the same one.
    auto first = probe({"log", "lock_init", "qsfp_lock"});
    auto second = probe({"log", "lock_init", "qsfp_lock"});
    EXPECT_HAS(first.out, "Lock:/dev/shm/qsfp_lock is created");
    EXPECT_HAS(second.out, "Lock:/dev/shm/qsfp_lock exist");

    // Four processes each add 1 to the counter 100 times. Every read-then-rewrite happens under
    // c_lock, so 400 results only if no two processes were inside together.
    std::vector<std::thread> workers;
    for (int i = 0; i < 4; i++) {
        workers.emplace_back([] {
            auto r = probe({"count", "c_lock", "/tmp/counter", "100"});
            EXPECT_HAS(r.out, "count: done\n");
        });
    }
    for (auto& t : workers) t.join();
    EXPECT_EQ(read_file("/tmp/counter"), "400") << "an update lost: the lock let two processes in";
    // The shared record has a fixed size of 88 bytes, whoever created it.
    EXPECT_EQ(fs::file_size("/dev/shm/c_lock"), 88u);
}

TEST_F(Locks, OlderSchemeLockFile) {
    std::ofstream("/tmp/.pal_cpld.lck").close();
    // getlk asks from a forked child, because F_GETLK run in the process holding a record lock
    // does not report that lock as a conflict. The pid shown must therefore be the probe's own
    // pid.
    auto r = probe({"pid", "lock_init", "cpld_lock", "lock", "cpld_lock", "getlk", "/tmp/.pal_cpld.lck", "unlock",
                    "cpld_lock", "getlk", "/tmp/.pal_cpld.lck"});
    EXPECT_EQ(r.status, 0) << r.err;
    int pid = 0;
    ASSERT_EQ(sscanf(r.out.c_str(), "pid %d", &pid), 1);
    EXPECT_HAS(r.out, "getlk: held by " + std::to_string(pid) + "\n");
    EXPECT_HAS(r.out, "getlk: free\n");
    std::string rec = read_file("/dev/shm/cpld_lock");
    ASSERT_EQ(rec.size(), 88u);
    // The record begins with the lock's name and its terminating NUL.
    EXPECT_EQ(rec.substr(0, 10), std::string("cpld_lock") + '\0');
    // The four bytes at offset 72 must be 1, stored low byte first.
    EXPECT_EQ(rec.substr(72, 4), std::string("\x01\0\0\0", 4)) << "kind 1: the old cpld lock file";
}

// Lock files live in world-writable directories: what another user planted
// there is refused, never followed, truncated or mapped.
TEST_F(Locks, PlantedFilesAreRefused) {
    struct planted_case {
        const char* name;
        std::function<void()> plant;
        std::vector<std::string> steps;
        std::string expect;
    };
    const planted_case cases[] = {
        {"symlink as the record", [] { fs::create_symlink("/tmp/victim", "/dev/shm/ev_lock"); },
         {"lock_init", "ev_lock"}, "lock_init ev_lock: -1\n"},
        {"record of another owner",
         [] {
             std::ofstream("/dev/shm/own_lock") << std::string(88, '\0');
             // Changing the owner to uid 1000 requires the tests to run as root, so this is
             // asserted rather than assumed.
             ASSERT_EQ(chown("/dev/shm/own_lock", 1000, 1000), 0);
         },
         {"lock_init", "own_lock"}, "lock_init own_lock: -1\n"},
        {"FIFO as the record", [] { ASSERT_EQ(mkfifo("/dev/shm/fifo_lock", 0666), 0); }, {"lock_init", "fifo_lock"},
         "lock_init fifo_lock: -1\n"},
        {"symlink as the host-wide lock file", [] { fs::create_symlink("/tmp/victim", "/tmp/pal_lockfile"); },
         {"lock_init", "any_lock"}, "lock_init any_lock: -1\n"},
        {"symlink as an older scheme's lock file", [] { fs::create_symlink("/tmp/victim", "/tmp/.pal_qsfp.lck"); },
         {"lock_init", "qsfp_lock", "lock", "qsfp_lock"}, "lock qsfp_lock: -1\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // SetUp runs again for each case because the fixture runs it only once per test, and the
        // previous case's planted file would otherwise remain.
        SetUp();
        std::ofstream("/tmp/victim") << "keep";
        c.plant();
        auto r = probe(c.steps);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_HAS(r.out, c.expect);
        EXPECT_EQ(read_file("/tmp/victim"), "keep");
    }
}

// ---- SerDes bus ----

TEST_F(Locks, SerdesBusThroughTheRingDevices) {
    // The log is cleared so every expected entry comes from this probe alone.
    emu::ctl("log clear");
    auto r = probe({"sbus_wr", "0", "5", "7", "0x1234", "sbus_rd", "0", "5", "7", "sbus_rst", "0", "5", "sbus_rd",
                    "0", "5", "7", "sbus_wr", "3", "1", "2", "0x42", "sbus_rd", "3", "1", "2"});
    EXPECT_EQ(r.status, 0) << r.err;
    // After the reset, the same address reads back 0 in place of the 0x1234 written before.
    EXPECT_HAS(r.out, "sbus_wr 0: 0\nsbus_rd 0: 0x1234\nsbus_rst 0: 0\nsbus_rd 0: 0x0\n");
    EXPECT_HAS(r.out, "sbus_rd 3: 0x42\n");
    std::string log = emu_log(0);
    // The payload is three 32-bit words, low byte first: receiver 5, address 7 and value 0x1234.
    // ep is the ring number.
    EXPECT_HAS(log, "card=0 sbus ep=0 op=0x400c6161 scope=0 tag=0 len=12 data=050000000700000034120000\n");
    EXPECT_HAS(log, "card=0 sbus ep=0 op=0xc00c6162 ");
    EXPECT_HAS(log, "card=0 sbus ep=0 op=0x400c6163 ");
    EXPECT_HAS(log, "card=0 sbus ep=3 op=0xc00c6162 ");
    // With ring devices present, the SerDes bus register on card 0 is never written.
    EXPECT_EQ(emu_reg(0, 0x10680000), 0u) << "the registers stay untouched while the devices answer";
    // The device path creates a per-ring lock record and a shared one.
    EXPECT_TRUE(fs::exists("/dev/shm/sbus0_lock"));
    EXPECT_TRUE(fs::exists("/dev/shm/sbus_lock"));

    // Ring 4 does not exist: no lock, no device, no register.
    for (const auto& e : fs::directory_iterator("/dev/shm")) fs::remove(e.path());
    emu::ctl("log clear");
    r = probe({"sbus_rd", "4", "5", "7"});
    EXPECT_HAS(r.out, "Pal-trace Invalid sbus ring number 4 for thread_id ");
    EXPECT_HAS(r.out, "sbus_rd 4: 0x0\n");
    EXPECT_TRUE(fs::is_empty("/dev/shm"));
    EXPECT_LACKS(emu_log(0), "sbus");
}

TEST_F(Locks, SerdesBusFallsBackToRegistersPerOperation) {
    // Ring 0's device is hidden for this probe only. It is renamed back before any expectation
    // runs, so a failed check cannot leave it missing for later tests.
    fs::rename("/dev/sbus0", "/dev/sbus0.off");
    emu::ctl("log clear");
    auto r = probe({"sbus_rd", "0", "5", "7", "sbus_rd", "1", "5", "7", "sbus_wr", "1", "5", "7", "0x99"});
    fs::rename("/dev/sbus0.off", "/dev/sbus0");
    EXPECT_EQ(r.status, 0) << r.err;
    // The control word goes to the register and the data register, the same
    // one, reads it back: the BAR file has no SerDes-bus controller behind it.
    EXPECT_HAS(r.out, "sbus_rd 0: 0x220705\nsbus_rd 1: 0x220705\nsbus_wr 1: 0\n");
    std::string log = emu_log(0);
    EXPECT_LACKS(log, "op=0xc00c6162") << "after ring 0 had no device, no ring is tried for reads";
    EXPECT_HAS(log, "card=0 sbus ep=1 op=0x400c6161 ") << "writes still try their device";
    EXPECT_EQ(emu_reg(0, 0x10680000), 0x220705u);
}

// ---- the card the requests go to ----

TEST(CardChoice, HyvoBdfNamesTheCard) {
    emu::reset();
    auto cards = emu::cards();
    // Only card 1 gets a CPLD id different from the default, so the value read shows which card
    // was reached.
    emu::ctl("set 1 cpld_id 0x3b");
    auto r = probe({"boardcfg_nparts", "cpld_id"}, {"HYVO_BDF=" + cards[1].bdf});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_HAS(r.out, "boardcfg_nparts: 0 3\ncpld_id: 0x3b\n");
    // The board-configuration request goes to card 1's endpoint, and card 0 sees no traffic on
    // that endpoint.
    EXPECT_HAS(emu_log(1), "grell ep=1 op=0x10001");
    EXPECT_LACKS(emu_log(0), "ep=1 ");

    r = probe({"boardcfg_nparts", "cpld_id"});
    EXPECT_HAS(r.out, "boardcfg_nparts: 0 3\ncpld_id: 0x39\n") << "without HYVO_BDF: the default card";

    // With card 1's endpoint unbound and HYVO_BDF still naming card 1, the call fails with -1 and
    // leaves the count at 0.
    emu::ctl("bind 1 grell off");
    emu::ctl("log clear");
    r = probe({"boardcfg_nparts"}, {"HYVO_BDF=" + cards[1].bdf});
    EXPECT_HAS(r.out, "boardcfg_nparts: -1 0\n");
    EXPECT_LACKS(emu_log(1), "ep=1 ");
}

}  // namespace
