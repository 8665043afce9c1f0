// Directories, time-out, shell runner and the small text helpers.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <thread>

#include <gtest/gtest.h>

#include "app/runtime/ip_addr.h"
#include "app/runtime/runtime.h"

namespace {

// The getters fix their directory once per process, so each case runs in a
// child of its own.
void dir_print(const char* var, const char* value, bool conf) {
    // A null value unsets the variable, so the getter falls back to its built-in directory; the 1
    // makes setenv replace any value the test process already had.
    if (value) {
        setenv(var, value, 1);
    } else {
        unsetenv(var);
    }
    // The text goes to stderr because EXPECT_EXIT matches its pattern against the child's stderr;
    // the brackets pin the exact path, so an added or missing slash fails the match.
    fprintf(stderr, "[%s]", (conf ? conf_dir_get() : oper_dir_get()).c_str());
    // On a refused directory the getter ends the child with code 1 before this line, which is why
    // those cases expect 1 and not 0.
    exit(0);
}

TEST(RuntimeDirs, FixedFromTheEnvironmentOrDefault) {
    // The threadsafe style starts the test binary afresh for each death test, so no directory
    // fixed earlier in this process carries into the child.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The given directory has to exist to be accepted; an error because it is already there is of
    // no concern.
    mkdir("/tmp/velnor-oper", 0700);
    EXPECT_EXIT(dir_print("VELNOR_OPER_DIR", nullptr, false), ::testing::ExitedWithCode(0), "^\\[/tmp/velnor/\\]$");
    EXPECT_EXIT(dir_print("VELNOR_CONF_DIR", nullptr, true), ::testing::ExitedWithCode(0),
                "^\\[/etc/korvex/velnor/\\]$");
    // Used exactly as given: no slash is added.
    EXPECT_EXIT(dir_print("VELNOR_OPER_DIR", "/tmp/velnor-oper", false), ::testing::ExitedWithCode(0),
                "^\\[/tmp/velnor-oper\\]$");
    // The whole message is matched, ending with the strerror text for ENOENT and a single newline.
    EXPECT_EXIT(dir_print("VELNOR_OPER_DIR", "/tmp/missing/", false), ::testing::ExitedWithCode(1),
                "^ERROR - VELNOR_OPER_DIR /tmp/missing/ doesn't exist or doesn't have required permissions, err "
                "No such file or directory\n$");
    EXPECT_EXIT(dir_print("VELNOR_CONF_DIR", "/tmp/missing/", true), ::testing::ExitedWithCode(1),
                "^ERROR - VELNOR_CONF_DIR /tmp/missing/ doesn't exist or doesn't have required permissions, err "
                "No such file or directory\n$");
}

// A value is taken only if it parses as a whole number from 1 to INT_MAX. Zero, a sign-negative
// value, letters, trailing junk, an empty string and 99999999999 (beyond int) all give back the
// default passed in, 30.
TEST(Runtime, CmdTimeoutTakesOnlyAPositiveNumber) {
    struct {
        const char* value;  // nullptr: unset
        int expected;
    } cases[] = {
        {nullptr, 30}, {"5", 5}, {"+7", 7}, {"2147483647", 2147483647},
        // none of these may put the deadline at the start
        {"0", 30}, {"-1", 30}, {"abc", 30}, {"12abc", 30}, {"", 30}, {"99999999999", 30},
    };
    for (const auto& c : cases) {
        if (c.value) {
            setenv("TARVOK_CMD_TIMEOUT", c.value, 1);
        } else {
            unsetenv("TARVOK_CMD_TIMEOUT");
        }
        EXPECT_EQ(cmd_timeout_get(30), c.expected) << (c.value ? c.value : "(unset)");
    }
    // Unset again so later tests in this process see the default.
    unsetenv("TARVOK_CMD_TIMEOUT");
}

// Numbers read before a bad entry stay in the vector: "1,,2" fails with {1} kept. A trailing comma
// or letters after digits end the list quietly, while an empty entry, a minus sign or 4294967296
// fail.
TEST(Runtime, ParseU32List) {
    struct {
        const char* text;
        int rc;
        std::vector<uint32_t> numbers;
    } cases[] = {
        {"1,2,3", 0, {1, 2, 3}},
        {"", 0, {}},
        {"1,2,", 0, {1, 2}},
        {"12abc", 0, {12}},
        {" 7", 0, {7}},
        {"4294967295", 0, {4294967295u}},
        {"1,,2", -1, {1}},
        {",1", -1, {}},
        {"4294967296", -1, {}},
        {"5,99999999999999999999999", -1, {5}},
        {"abc", -1, {}},
        {"-1", -1, {}},
    };
    for (const auto& c : cases) {
        std::vector<uint32_t> numbers;
        EXPECT_EQ(parse_u32_list(c.text, numbers), c.rc) << c.text;
        EXPECT_EQ(numbers, c.numbers) << c.text;
    }
}

// With drop set only one trailing newline goes ("a\n\n" gives "a\n"). An exit code comes back as
// itself, but a killing signal gives the raw wait status, here 9.
TEST(Runtime, ShellCmdRun) {
    struct {
        const char* cmd;
        bool drop;
        int status;
        std::string out;
    } cases[] = {
        {"printf 'abc\\n'", true, 0, "abc"},
        {"printf 'abc\\n'", false, 0, "abc\n"},
        {"printf 'a\\n\\n'", true, 0, "a\n"},
        {"printf abc; exit 3", true, 3, "abc"},
        {"printf 'a\\0b'", false, 0, std::string("a\0b", 3)},
        {"kill -9 $$", true, 9, ""},  // raw wait status of a signal
        {"head -c 5000 /dev/zero | tr '\\0' x", false, 0, std::string(5000, 'x')},
    };
    for (const auto& c : cases) {
        // Starting from "stale" shows the output replaces what the string held and is not appended
        // to it.
        std::string out = "stale";
        EXPECT_EQ(shell_cmd_run(c.cmd, out, c.drop), c.status) << c.cmd;
        EXPECT_EQ(out, c.out) << c.cmd;
    }
}

TEST(Runtime, TextHelpers) {
    // Letters are lowered and spaces become underscores; other punctuation is kept.
    EXPECT_EQ(format_string_for_json("Rx Drops"), "rx_drops");
    EXPECT_EQ(format_string_for_json("PCIe BDF (Port-1)"), "pcie_bdf_(port-1)");

    char* buf = nullptr;
    size_t len = 0;
    FILE* f = open_memstream(&buf, &len);
    print_separator(5, f);
    // A width of 0 still writes the newline.
    print_separator(0, f);
    // The buffer and length of an open_memstream are only up to date after fflush or fclose.
    fclose(f);
    EXPECT_EQ(std::string(buf, len), "-----\n\n");
    free(buf);

    std::string now = current_time_str();
    // The ctime layout without its newline is 24 characters.
    EXPECT_EQ(now.size(), 24u) << now;  // "Wed Jun 30 21:49:08 1993"
    EXPECT_EQ(now.find('\n'), std::string::npos);
}

TEST(IpAddr, ProtocolNames) {
    EXPECT_STREQ(ip_proto_to_str(6), "TCP");
    EXPECT_STREQ(ip_proto_to_str(58), "ICMPV6");
    EXPECT_STREQ(ip_proto_to_str(112), "VRRP");
    // Numbers with no name come back as decimal text.
    EXPECT_STREQ(ip_proto_to_str(200), "200");
    EXPECT_STREQ(ip_proto_to_str(0), "0");
}

TEST(IpAddr, ParseAndText) {
    struct {
        const char* text;
        int rc;
        uint8_t af;
        const char* shown;
    } cases[] = {
        {"10.1.2.3", 0, IP_AF_INET, "10.1.2.3"},
        {"10.1.2", 0, IP_AF_INET, "10.1.0.2"},  // inet_aton rules
        {"255.255.255.255", 0, IP_AF_INET, "255.255.255.255"},
        {"fe80::1", 0, IP_AF_INET6, "fe80::1"},
        {"::ffff:1.2.3.4", 0, IP_AF_INET6, "::ffff:1.2.3.4"},
        {"fe80::1::2", -1, IP_AF_NONE, "-"},
        {"10.1.2.3.4", -1, IP_AF_NONE, "-"},
        {"", -1, IP_AF_NONE, "-"},
    };
    for (const auto& c : cases) {
        ip_addr_t ip;
        // Filling with 0xa5 shows that a failed parse clears every byte and does not leave old
        // bytes in place.
        memset(&ip, 0xa5, sizeof(ip));
        EXPECT_EQ(ip_addr_parse(c.text, &ip), c.rc) << c.text;
        EXPECT_EQ(ip.af, c.af) << c.text;
        EXPECT_STREQ(ip_addr_to_str(ip), c.shown) << c.text;
        if (c.rc != 0) {
            ip_addr_t zero{};
            EXPECT_EQ(memcmp(&ip, &zero, sizeof(ip)), 0) << c.text;
        }
    }
    ip_addr_t ip;
    ASSERT_EQ(ip_addr_parse("10.1.2.3", &ip), 0);
    uint32_t v;
    memcpy(&v, ip.addr, 4);
    // IPv4 bytes hold the value in host order, so on a little-endian machine addr[0] is 0x03; IPv6
    // bytes below keep written order.
    EXPECT_EQ(v, 0x0a010203u);
    // The full 13-byte string counts, so the bytes after the embedded NUL make it fail.
    EXPECT_EQ(ip_addr_parse(std::string("10.1.2.3\0junk", 13), &ip), -1);
    ASSERT_EQ(ip_addr_parse("fe80::1", &ip), 0);
    EXPECT_EQ(ip.addr[0], 0xfe);
    EXPECT_EQ(ip.addr[15], 0x01);
}

TEST(IpAddr, FourTextsStayValidPerThread) {
    ip_addr_t a[4];
    const char* texts[] = {"1.1.1.1", "2.2.2.2", "3.3.3.3", "4.4.4.4"};
    for (int i = 0; i < 4; i++) ASSERT_EQ(ip_addr_parse(texts[i], &a[i]), 0);
    const char* shown[4];
    // Each call returns a pointer into a per-thread ring; four calls in a row leave all four texts
    // readable.
    for (int i = 0; i < 4; i++) shown[i] = ip_addr_to_str(a[i]);
    // Another thread's texts do not disturb this thread's ring.
    std::thread([&] {
        for (int i = 0; i < 8; i++) ip_addr_to_str(a[i % 4]);
    }).join();
    for (int i = 0; i < 4; i++) EXPECT_STREQ(shown[i], texts[i]);
}

}  // namespace
