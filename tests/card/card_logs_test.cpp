// show card logs, show card coredump and clear card coredump against the
// emulator; the log collection's bounds and the stamp rewrite on their own.
#include <dirent.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <sstream>

#include "cardmsg/card_cmd_msg.h"
#include "cardmsg/jvx_card_svc_msg.h"
#include "commands/card/card_logs.h"
#include "commands/card/show_card_logs.h"
#include "tests/card/card_test_util.h"

namespace {

using cardtest::CardCmd;
using cardtest::dashes;
using cardtest::like;

std::string file_read(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::vector<std::string> dir_entries(const std::string& dir) {
    std::vector<std::string> names;
    if (DIR* d = opendir(dir.c_str())) {
        while (dirent* e = readdir(d)) {
            if (e->d_name[0] != '.') names.push_back(e->d_name);
        }
        closedir(d);
    }
    std::sort(names.begin(), names.end());
    return names;
}

std::string hex(const std::string& bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string out = "hex:";
    for (unsigned char c : bytes) out += {digits[c >> 4], digits[c & 15]};
    return out;
}

// --- the stamp rewrite and the status texts, on their own ---

TEST(CardLogTime, StampsCountFromTheBase) {
    setenv("TZ", "UTC", 1);
    tzset();
    struct tm base {};
    base.tm_year = 2026 - 1900, base.tm_mon = 11, base.tm_mday = 12, base.tm_hour = 5;
    struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"[00:01:05.250,000] up\n", "[2026-12-12 05:01:05.000] up\n"},
        {"x [01:59:59.1000,999999] carry [00:00:01.0,0]\n", "x [2026-12-12 07:00:00.000] carry [00:00:01.0,0]\n"},
        {"[00:00:59.1500,2000000] ms and us add seconds", "[2026-12-12 05:01:02.000] ms and us add seconds\n"},
        {"[48:00:00.0,0] days", "[2026-12-14 05:00:00.000] days\n"},
        {"[ERROR] y\n", "[ERROR] y\n"},
        {"[12:30] two fields\n", "[12:30] two fields\n"},
        {"no brackets\n[unclosed\n\n", "no brackets\n[unclosed\n\n"},
        // Read as "%u:%u:%u.%u,%u" reads: blanks before a number, long
        // numbers, text after the seconds.
        {"[ 1:02:03] blank\n", "[2026-12-12 06:02:03.000] blank\n"},
        {"[0000000001:0:0.0,0] ten digits\n", "[2026-12-12 06:00:00.000] ten digits\n"},
        {"[1:2:3 am] tail\n[1:2:3.] dot\n", "[2026-12-12 06:02:03.000] tail\n[2026-12-12 06:02:03.000] dot\n"},
        {"[] [1:2:3]\n", "[] [1:2:3]\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in);
        std::string text = c.in;
        EXPECT_EQ(card_log_time_convert(&text, base), 0);
        EXPECT_EQ(text, c.out);
    }
    // Hours no calendar holds: the text stays as it was.
    std::string text = "[4294967295:0:0.0,0] far\n";
    EXPECT_EQ(card_log_time_convert(&text, base), 255);
    EXPECT_EQ(text, "[4294967295:0:0.0,0] far\n");
}

// A large log is rewritten an hour at a time; across a change of UTC offset
// each stamp must still be what mktime gives for it on its own.
TEST(CardLogTime, StampsAcrossOffsetChangesMatchMktime) {
    struct {
        const char* tz;
        int mon, mday, hour, isdst;
    } bases[] = {
        {"Europe/Berlin", 2, 28, 22, 0},   // into summer time
        {"Europe/Berlin", 9, 24, 23, 1},   // back to winter time
        {"Europe/Berlin", 2, 28, 22, -1},  // zone decides
        {"Australia/Lord_Howe", 9, 3, 23, 0},  // a half-hour change
        {"UTC", 11, 31, 23, 0},
    };
    for (const auto& b : bases) {
        SCOPED_TRACE(b.tz);
        setenv("TZ", b.tz, 1);
        tzset();
        struct tm base {};
        base.tm_year = 2026 - 1900, base.tm_mon = b.mon, base.tm_mday = b.mday, base.tm_hour = b.hour;
        base.tm_min = 17, base.tm_sec = 42, base.tm_isdst = b.isdst;
        std::string text, want;
        for (unsigned i = 0; i < 2000; i++) {
            const unsigned h = i / 300, m = i * 7 % 60, s = i * 13 % 61;
            char line[64];
            snprintf(line, sizeof(line), "[%02u:%02u:%02u.500,000] line %u\n", h, m, s, i);
            text += line;
            // What one mktime per stamp gives, carried as the rewrite carries.
            int64_t sec = base.tm_sec + s, min = base.tm_min + m, hour = base.tm_hour + h;
            if (sec > 60) min += sec / 60, sec %= 60;
            if (min > 60) hour += min / 60, min %= 60;
            struct tm t = base, local;
            t.tm_sec = static_cast<int>(sec), t.tm_min = static_cast<int>(min), t.tm_hour = static_cast<int>(hour);
            const time_t when = mktime(&t);
            ASSERT_TRUE(localtime_r(&when, &local));
            char stamp[30];
            strftime(stamp, sizeof(stamp), "[%Y-%m-%d %H:%M:%S.000]", &local);
            want += stamp;
            want += line + strlen("[00:00:00.500,000]");
        }
        EXPECT_EQ(card_log_time_convert(&text, base), 0);
        EXPECT_EQ(text, want);
    }
    setenv("TZ", "UTC", 1);
    tzset();
}

TEST(CardLogTime, StatusTexts) {
    EXPECT_STREQ(sdk_ret_to_str(0), "ok");
    EXPECT_STREQ(sdk_ret_to_str(61), "failed to restart driver");
    EXPECT_STREQ(sdk_ret_to_str(62), "unknown error");
    EXPECT_STREQ(sdk_ret_to_str(65), "deletion in progress");
    EXPECT_STREQ(sdk_ret_to_str(255), "unspecified error");
    EXPECT_STREQ(sdk_ret_to_str(300), "unknown error");
}

TEST(CardLogFileName, OnlyTheNameLosesBlanksAndColons) {
    const std::string t = "Sat Dec 12 05:49:50 2026";
    EXPECT_EQ(card_log_file_name("/var/log/my nic", "0000:03:00.0", t, false, CARD_LOG_SECURE_MONITOR),
              "/var/log/my nic/secure_monitor_log_0000-03-00.0_Sat_Dec_12_05-49-50_2026.log");
    EXPECT_EQ(card_log_file_name("/tmp/velnor/", "0000:03:00.0", t, true, CARD_LOG_NON_PERSISTENT),
              "/tmp/velnor//log_0000-03-00.0.log");
    EXPECT_EQ(card_log_file_name("d", "b", t, true, CARD_LOG_PERSISTENT), "d/persistent_log_b.log");
    EXPECT_EQ(card_log_file_name("d", "b", t, true, CARD_LOG_BOOT_FAULT), "d/boot_fault_log_b.log");
}

// --- collection against the emulator ---

class CardLogs : public CardCmd {
  protected:
    void SetUp() override {
        CardCmd::SetUp();
        ASSERT_EQ(system("rm -rf /tmp/logs_out /tmp/velnor"), 0);
    }
    card_s card(int i) const {
        card_s c;
        c.uuid = uuid(i), c.bdf = cards[i].bdf, c.grell_bdf = cards[i].grell, c.core_bdf = cards[i].core;
        return c;
    }
    testsupport::run_result logs(std::vector<std::string> args, std::vector<std::string> env = {}) {
        args.insert(args.begin(), {"show", "card", "logs"});
        env.insert(env.begin(), {"TZ=UTC", "-TARVOK_CRON_JOB"});
        return tarvok(args, env);
    }
};

TEST_F(CardLogs, ConsoleLogInChunksWithStampsFromTheBootTime) {
    const std::string log = std::string("[00:00:01.250,000] a\n[ERROR] y\n[00:01:05.500,000] b") + '\0' + "c\n";
    set(0, "log_console", hex(log));
    set(0, "log_chunk", std::to_string(log.size() / 3 + 1));
    set(0, "log_suc", "suc text\n");
    set(0, "clock_offset", "0");
    set(0, "uptime", "3600");
    const time_t before = time(nullptr);
    auto r = logs({"-c", uuid(0)});
    const time_t after = time(nullptr);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");

    // Three console chunks, each after the first carrying the card's continuation.
    auto reqs = sent(0, JVX_EP_COREDUMP, CONSOLE_LOG_GET_OPCODE);
    ASSERT_EQ(reqs.size(), 3u);
    EXPECT_EQ(reqs[0], "0500000000000000");
    EXPECT_EQ(reqs[1].substr(0, 4), "045a");
    EXPECT_EQ(sent(0, JVX_EP_COREDUMP, SUC_LOG_GET_OPCODE).size(), 1u);

    // The boot time is the card's clock less its uptime; the stamps count from it.
    char want[2][64];
    for (int i = 0; i < 2; i++) {
        bool found = false;
        for (time_t now = before - 3; now <= after && !found; now++) {
            time_t stamp = now - 3600 + (i ? 65 : 1);
            struct tm t;
            gmtime_r(&stamp, &t);
            strftime(want[i], sizeof(want[i]), "[%Y-%m-%d %H:%M:%S.000]", &t);
            found = r.out.find(want[i]) != std::string::npos;
        }
        EXPECT_TRUE(found) << r.out;
    }
    EXPECT_EQ(r.out, "\nNIC : " + uuid(0) + " (" + cards[0].bdf + ")\n\nCard non-persistent logs:\n\n" + want[0] +
                         " a\n[ERROR] y\n" + want[1] + " b c\n\n\nSUC Logs:\n\nsuc text\n\n" + dashes(100) + "\n");

    // The log shown is kept in the operational directory too.
    auto files = dir_entries("/tmp/velnor");
    ASSERT_EQ(files.size(), 1u);
    EXPECT_TRUE(like(files[0], "log_" + std::string(cards[0].bdf).replace(4, 1, "-").replace(7, 1, "-") +
                                   "_*-##-##_####.log"))
        << files[0];
}

TEST_F(CardLogs, AllKindsIntoADirectory) {
    // The boot-fault log (the second fault log asked for) fails.
    emu::ctl(emu::fault(0, k_fault_log_get_msg, "status 5 skip=2"));
    set(0, "log_fault_empty", "1");
    auto r = logs({"--all", "-c", uuid(0), "-o", "/tmp/logs_out/my logs"});
    EXPECT_EQ(r.status, 255) << r.err;
    EXPECT_EQ(r.err, prefix(0) + "ERROR - Boot fault logs collection failed, status 5\n");
    auto files = dir_entries("/tmp/logs_out/my logs");
    ASSERT_EQ(files.size(), 4u);
    std::string lines;
    for (const char* kind : {"persistent_log_", "log_", "secure_monitor_log_", "boot_fault_log_"}) {
        for (const auto& f : files) {
            if (f.rfind(kind, 0) != 0) continue;
            const bool bad = std::string(kind) == "boot_fault_log_";
            lines += prefix(0) + (bad ? "Unsuccessful" : "Successful") + " (/tmp/logs_out/my logs/" + f + ")\n";
            const std::string body = file_read("/tmp/logs_out/my logs/" + f);
            if (bad) {
                EXPECT_EQ(body, prefix(0) + "ERROR - Boot fault logs collection failed, status 5\n\n");
            } else {
                EXPECT_EQ(body.rfind("NIC : " + uuid(0) + " (" + cards[0].bdf + ")\n\nCard ", 0), 0u) << body;
            }
        }
    }
    EXPECT_EQ(r.out, "\n\n" + lines);
    EXPECT_NE(file_read("/tmp/logs_out/my logs/" + files[3]).find("secure monitor 0: no events\n"), std::string::npos);
    // One empty fault-log chunk is asked again, with the continuation it carried.
    auto reqs = sent(0, JVX_EP_COREDUMP, FAULT_LOG_GET_OPCODE);
    ASSERT_GE(reqs.size(), 2u);
    EXPECT_EQ(reqs[0], "0100000000000000");
    EXPECT_EQ(reqs[1], "0100000000100000");
}

TEST_F(CardLogs, CronJobAppendsToOneFile) {
    const std::vector<std::string> cron{"TARVOK_CRON_JOB="};
    set(0, "log_persistent", "first\n");
    ASSERT_EQ(logs({"-p", "-c", uuid(0), "-o", "/tmp/logs_out"}, cron).status, 0);
    set(0, "log_persistent", "second\n");
    ASSERT_EQ(logs({"-p", "-c", uuid(0), "-o", "/tmp/logs_out"}, cron).status, 0);
    set(0, "log_persistent", "");
    auto r = logs({"-p", "-c", uuid(0), "-o", "/tmp/logs_out"}, cron);
    ASSERT_EQ(r.status, 0) << r.err;
    std::string name = "persistent_log_" + cards[0].bdf + ".log";
    for (char& c : name) c = c == ':' ? '-' : c;
    EXPECT_EQ(dir_entries("/tmp/logs_out"), std::vector<std::string>{name});
    const std::string head = "NIC : " + uuid(0) + " (" + cards[0].bdf + ")\n\nCard persistent logs:\n\n";
    EXPECT_EQ(file_read("/tmp/logs_out/" + name), head + "first\n\n" + head + "second\n\n");
    EXPECT_EQ(r.out, "\n" + prefix(0) + "Successful (/tmp/logs_out/" + name + ")\n");
}

TEST_F(CardLogs, SucFailureBesideAGoodConsoleLog) {
    emu::ctl(emu::fault(0, k_suc_log_get_msg, "errno 5"));
    set(0, "log_console", "console\n");
    auto r = logs({"-c", uuid(0)});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_NE(r.out.find("console\n\n\nSUC Logs:\n\nSUC logs collection failed, err 5\n\n" + dashes(100)),
              std::string::npos)
        << r.out;
}

TEST_F(CardLogs, HostileCardsAreBounded) {
    // Replies that announce more and carry nothing end the collection.
    set(0, "log_endless", "1");
    set(0, "log_console", "");
    std::string error, text;
    EXPECT_EQ(card_console_log_collect(card(0), CONSOLE_LOG_NON_PERSISTENT, &error, &text), -1);
    EXPECT_EQ(error, "Console logs collection failed, no log data in 1000 replies\n");
    // A log that never ends stops at the cap.
    set(0, "log_console", "endless\n");
    error.clear(), text.clear();
    EXPECT_EQ(card_console_log_collect(card(0), CONSOLE_LOG_PERSISTENT, &error, &text, 20000), -1);
    EXPECT_EQ(error, "Console logs collection failed, log exceeds 20000 bytes\n");
    EXPECT_LE(text.size(), 20000u);
    set(0, "log_secure_monitor", "x");
    error.clear(), text.clear();
    EXPECT_EQ(card_fault_log_collect(card(0), FAULT_LOG_SECURE_MONITOR, &error, &text, 5000), -1);
    EXPECT_EQ(error, "Secure monitor logs collection failed, log exceeds 5000 bytes\n");

    // A byte count beyond the reply is held to what arrived.
    set(0, "log_endless", "0");
    set(0, "log_suc", "abc");
    emu::ctl(emu::fault(0, k_suc_log_get_msg, "size 18"));
    error.clear(), text.clear();
    EXPECT_EQ(card_suc_log_collect(card(0), &error, &text), 0) << error;
    EXPECT_EQ(text, "ab");

    // Console texts lose their NULs but the last; a fault status other than 0 and 11 fails.
    set(0, "log_persistent", hex(std::string("AB\0CD\0", 6)));
    text.clear();
    EXPECT_EQ(card_console_log_collect(card(0), CONSOLE_LOG_PERSISTENT, &error, &text), 0);
    EXPECT_EQ(text, std::string("AB CD\0", 6));
    EXPECT_EQ(card_fault_log_collect(card(0), 3, &error, &text), -1);
    EXPECT_EQ(error, "Invalid card logs type 3\n");
}

// A fault-log reply that ends before its continuation word (four bytes:
// status 0 alone) does not send the collection back to the log's start: the
// same chunk is asked again and the log comes once, whole.
TEST_F(CardLogs, ShortFaultReplyKeepsItsPlace) {
    const std::string log(3000, 'm');
    set(0, "log_secure_monitor", log);
    emu::ctl(emu::fault(0, k_fault_log_get_msg, "size 4 skip=1 times=1"));
    std::string error, text;
    EXPECT_EQ(card_fault_log_collect(card(0), FAULT_LOG_SECURE_MONITOR, &error, &text), 0) << error;
    EXPECT_EQ(text, log);
    auto reqs = sent(0, JVX_EP_COREDUMP, FAULT_LOG_GET_OPCODE);
    ASSERT_GE(reqs.size(), 3u);
    EXPECT_EQ(reqs[1], reqs[2]);
}

// The peak resident memory of one run of argv, in KiB (its own, from
// wait4), with its output in out and err; -1 when it could not be run.
long peak_kib(const std::vector<std::string>& argv, const std::string& asan_options, std::string* out,
              std::string* err) {
    const std::string out_path = "/tmp/peak.out", err_path = "/tmp/peak.err";
    const pid_t pid = fork();
    if (pid < 0) return -1;
    if (pid == 0) {
        std::vector<char*> args;
        for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        setenv("ASAN_OPTIONS", asan_options.c_str(), 1);
        if (!freopen(out_path.c_str(), "w", stdout) || !freopen(err_path.c_str(), "w", stderr)) _exit(127);
        execv(args[0], args.data());
        _exit(127);
    }
    int st = 0;
    struct rusage ru {};
    if (wait4(pid, &st, 0, &ru) != pid) return -1;
    *out = file_read(out_path);
    *err = file_read(err_path);
    return ru.ru_maxrss;
}

// A card whose console log never ends and is garbage: the collection stops
// at the cap, and the process holds about the cap, never much more (a log
// grown by copies, or kept, rewritten and escaped after it failed, took
// several times as much).
TEST_F(CardLogs, EndlessGarbageStaysWithinTwiceTheCap) {
    // The sanitizer keeps freed blocks for a while; without that, what the
    // run itself holds shows.
    const char* asan = getenv("ASAN_OPTIONS");
    const std::string options = std::string(asan ? asan : "") + ":quarantine_size_mb=0";
    const std::vector<std::string> argv = {testsupport::built("tarvok"), "show", "card", "logs", "-c", uuid(0)};
    std::string out, err;
    const long base = peak_kib(argv, options, &out, &err);
    ASSERT_GT(base, 0) << err;

    // Stamps, brackets, line ends and control bytes in no order.
    std::string garbage;
    uint32_t x = 12345;
    const char pieces[] = "[0:1:2.3,4]\n\x1b\x00\x07\r\t:.,]";
    for (int i = 0; i < 997; i++) {
        x = x * 1103515245 + 12345;
        garbage += (x >> 16) % 3 ? static_cast<char>(x >> 8) : pieces[(x >> 20) % (sizeof(pieces) - 1)];
    }
    set(0, "log_console", hex(garbage));
    set(0, "log_suc", "");
    set(0, "log_endless", "1");
    const long peak = peak_kib(argv, options, &out, &err);
    EXPECT_NE(err.find("Console logs collection failed, log exceeds " + std::to_string(CARD_LOG_MAX_BYTES) + " bytes"),
              std::string::npos)
        << err;
    EXPECT_EQ(err.find("Sanitizer"), std::string::npos) << err;
    EXPECT_LT(peak - base, static_cast<long>(2 * CARD_LOG_MAX_BYTES / 1024));
}

TEST_F(CardLogs, NulsOnTheTerminal) {
    set(0, "log_secure_monitor", hex(std::string("one\0two\x1b[2J\0three", 18)));
    auto r = logs({"-s", "-c", uuid(0)});
    EXPECT_EQ(r.status, 0) << r.err;
    // The first NUL is taken out, the text ends at the second; escapes are shown.
    EXPECT_NE(r.out.find("Card secure-monitor logs:\n\nonetwo\\x1b[2J\n" + dashes(100)), std::string::npos) << r.out;
    EXPECT_EQ(dir_entries("/tmp/velnor"), std::vector<std::string>{});  // only the non-persistent log is kept
}

// --- core dumps ---

using CardCoredump = CardCmd;

TEST_F(CardCoredump, ShowIntoADirectory) {
    // Card 0 holds a SoC dump and no SUC dump.
    auto r = tarvok({"show", "card", "coredump", "-o", "/tmp/dumps", "-c", uuid(0)});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "\n" + prefix(0) + "Successful (no SUC coredump found)\n\n");
    auto files = dir_entries("/tmp/dumps");
    ASSERT_EQ(files.size(), 2u);
    std::string bdf = cards[0].bdf;
    for (char& c : bdf) c = c == ':' ? '-' : c;
    EXPECT_TRUE(like(files[0], "coredump_nic_" + bdf + "_" + uuid(0) + "_*-##-##_####.txt")) << files[0];
    EXPECT_EQ(files[1], "suc_" + files[0]);
    EXPECT_EQ(file_read("/tmp/dumps/" + files[1]), "\n");
    EXPECT_EQ(file_read("/tmp/dumps/" + files[0]).rfind("#CD:This is a compressed coredump.\n#CD:BEGIN#\n", 0), 0u);

    // Without --out-dir the dumps follow the line.
    r = tarvok({"show", "card", "coredump", "-c", uuid(1)});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out.rfind("\n" + prefix(1) + "Successful (no SoC coredump found)\n\n\nSUC coredump:\n#CD:BEGIN#\n", 0),
              0u)
        << r.out;
}

TEST_F(CardCoredump, DirectoryThatCannotBeMade) {
    ASSERT_EQ(system("rm -rf /tmp/dumps && touch /tmp/dumps"), 0);
    auto r = tarvok({"show", "card", "coredump", "-o", "/tmp/dumps/x", "-c", uuid(0)});
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.out, "\n" + prefix(0) + "Unsuccessful\n\n\n");
    EXPECT_EQ(r.err, prefix(0) + "ERROR - Failed to create coredump directory /tmp/dumps/x, err Not a directory\n");
}

TEST_F(CardCoredump, ClearRunsBothClears) {
    auto r = tarvok({"clear", "card", "coredump"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "\n" + prefix(0) + "Successful\n" + prefix(1) + "Successful\n\n");
    EXPECT_EQ(emu::ctl("get 0 coredump_size"), "0\n");
    EXPECT_EQ(emu::ctl("get 1 suc_coredump_size"), "0\n");

    emu::ctl(emu::fault(1, k_coredump_clear_msg, "errno 5"));
    emu::ctl(emu::fault(1, k_suc_coredump_clear_msg, "errno 6"));
    r = tarvok({"clear", "card", "coredump", "--card", uuid(1)});
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.out, "\n" + prefix(1) + "Unsuccessful\n\n\n");
    EXPECT_TRUE(like(r.err, prefix(1) + "ERROR - *5\n" + prefix(1) + "ERROR - *6\n")) << r.err;
}

}  // namespace
