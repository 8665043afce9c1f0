// The collective library's telemetry file as the reader takes it: every key
// of the file into its record, numbers written as text or as JSON numbers
// and converted as the library's conversions do, and the files that end the
// process with their error on stderr and exit status 1.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "commands/rdma/tezra_telemetry.h"

namespace {

using ::testing::ExitedWithCode;
using ::testing::HasSubstr;
using ::testing::StartsWith;
using ::testing::StrEq;

// Fixed path shared by every case. Each case rewrites it through file_write before parsing, so the
// cases must run one after another and not in parallel.
const char* const k_path = "/tmp/tezra_telemetry.json";

// A whole file with two queue pairs in one channel of one device; each
// @NAME@ stands for a part a case may replace.
const char* const k_doc = R"({"app_name": "allreduce", "process_id": @PID@, "start_time": "2026-12-14 10:00:00",
 "end_time": "2026-12-14 10:05:00", "num_device": @ND@, "extra": {"ignored": [1, 2]},
 "device": @DEVICES@})";
// The second queue pair and channel 7 are fixed text. Its @NAME@ tokens are replaced only after
// @DEVICE@ has brought this text into the document, on a later pass of doc.
const char* const k_device = R"({"id": @DID@, "eth_device": "enpA0", "roce_device": "roceA0", "num_channel": @NCH@,
  @DEVSTATUS@ "channel": [
   {"id": 3, "num_queue_pair": 2, @CHSTATUS@ "stats": @CHSTATS@,
    "queue_pair": [
     @QP1@,
     {"id": 101, "status": "active", "stats": {"wqe_completion_stats": []}}]},
   {"id": 7, "num_queue_pair": 0, "status": "idle", "stats": {}, "queue_pair": []}],
  "stats": @DEVSTATS@})";

// Only the names listed here are ever replaced, and a key in parts that is not listed here is
// ignored. The defaults write some numbers as text ("12", "31"), and the second histogram entry
// has no num_wqe, so the plain file already tests both of these.
const std::map<std::string, std::string> k_defaults = {
    {"PID", "4242"},
    {"ND", "1"},
    {"DEVICES", "[@DEVICE@]"},
    {"DEVICE", k_device},
    {"DID", "5"},
    {"NCH", "2"},
    {"DEVSTATUS", R"("status": "active",)"},
    {"CHSTATUS", R"("status": "active",)"},
    {"CHSTATS", R"({"num_wqe_sent": 21, "num_wqe_rcvd": 22, "num_cts_sent": 23, "num_data_qp": 24, "num_cts_qp": 25})"},
    {"QP1", R"({"id": 100, "status": "active", "stats": {"num_wqe_sent": 11, "num_wqe_rcvd": "12",
        "num_wqe_completed": 13, "num_slot_miss": 14, "wqe_completion_ns_min": 15, "wqe_completion_ns_max": 16,
        "wqe_completion_stats": [{"latency_in_ns": 1000, "num_wqe": 5}, {"latency_in_ns": 2000}]}})"},
    {"DEVSTATS", R"({"wqe_stats": {"num_wqe_sent": "31", "num_wqe_rcvd": 32,
        "wqe_size_stats": [{"wqe_size": 4096, "num_wqe": 7}, {"wqe_size": 64, "num_wqe": 8}]},
        "num_cts_sent": 33, "num_data_qp": 34, "num_cts_qp": 35, "cq_poll_count": 36})"},
};

// The document with the given parts in place of the defaults.
std::string doc(const std::map<std::string, std::string>& parts = {}) {
    std::string text = k_doc;
    // Passes repeat until one replaces nothing, because a value can bring in new tokens. Traced in
    // the map's alphabetical order: pass 1 replaces DEVICES, ND and PID. Pass 2 replaces DEVICE
    // (from "[@DEVICE@]"), then DEVSTATS, DEVSTATUS, DID, NCH and QP1, which come after it in that
    // pass. Pass 3 replaces CHSTATS and CHSTATUS, which sort before DEVICE and were skipped in
    // pass 2. Pass 4 finds nothing and ends the loop.
    for (bool again = true; again;) {
        again = false;
        for (const auto& [name, value] : k_defaults) {
            const std::string token = "@" + name + "@";
            // Only the first occurrence of a token is replaced per pass, so a token that appears
            // twice is handled on the next pass.
            const size_t at = text.find(token);
            if (at == std::string::npos) continue;
            const auto given = parts.find(name);
            // A part given as an empty string deletes the token. For DEVSTATUS and CHSTATUS, that
            // removes the whole "status" key together with its trailing comma.
            text.replace(at, token.size(), given != parts.end() ? given->second : value);
            again = true;
        }
    }
    return text;
}

// Unlinking first removes any old name at the path, including a link, before ofstream creates a
// new regular file in its place.
void file_write(const std::string& text, const char* path = k_path) {
    unlink(path);
    std::ofstream(path) << text;
}

// EXPECT rather than ASSERT, so the record is still returned when the result is not 0. A file that
// cannot be read ends the process instead of returning.
rdma_tezra_telemetry_s parsed(const std::string& text) {
    file_write(text);
    rdma_tezra_telemetry_s t;
    EXPECT_EQ(parse_tezra_telemetry_json(k_path, &t), 0);
    return t;
}

TEST(TezraTelemetry, EveryKeyIntoItsRecordInFileOrder) {
    const rdma_tezra_telemetry_s t = parsed(doc());
    EXPECT_EQ(t.app_name, "allreduce");
    EXPECT_EQ(t.process_id, 4242u);
    EXPECT_EQ(t.start_time, "2026-12-14 10:00:00");
    EXPECT_EQ(t.end_time, "2026-12-14 10:05:00");
    EXPECT_EQ(t.num_device, 1u);
    ASSERT_EQ(t.device.size(), 1u);
    const rdma_tezra_device_s& d = t.device[0];
    EXPECT_EQ(d.id, 5u);
    EXPECT_EQ(d.eth_device, "enpA0");
    EXPECT_EQ(d.roce_device, "roceA0");
    EXPECT_EQ(d.num_channel, 2u);
    // The device's sent and received counts come from inside wqe_stats. Its other counters come
    // from the stats object itself.
    EXPECT_EQ(d.stats.num_wqe_sent, 31u);
    EXPECT_EQ(d.stats.num_wqe_rcvd, 32u);
    ASSERT_EQ(d.stats.wqe_size_stats.size(), 2u);
    EXPECT_EQ(d.stats.wqe_size_stats[0].wqe_size, 4096u);
    EXPECT_EQ(d.stats.wqe_size_stats[0].num_wqe, 7u);
    EXPECT_EQ(d.stats.wqe_size_stats[1].wqe_size, 64u);
    EXPECT_EQ(d.stats.wqe_size_stats[1].num_wqe, 8u);
    EXPECT_EQ(d.stats.num_cts_sent, 33u);
    EXPECT_EQ(d.stats.num_data_qp, 34u);
    EXPECT_EQ(d.stats.num_cts_qp, 35u);
    EXPECT_EQ(d.stats.cq_poll_count, 36u);

    ASSERT_EQ(d.channel.size(), 2u);
    const rdma_tezra_channel_s& ch = d.channel[0];
    EXPECT_EQ(ch.id, 3u);
    EXPECT_EQ(ch.num_queue_pair, 2u);
    EXPECT_EQ(ch.num_wqe_sent, 21u);
    EXPECT_EQ(ch.num_wqe_rcvd, 22u);
    EXPECT_EQ(ch.num_cts_sent, 23u);
    EXPECT_EQ(ch.num_data_qp, 24u);
    EXPECT_EQ(ch.num_cts_qp, 25u);
    ASSERT_EQ(ch.queue_pair.size(), 2u);
    const rdma_tezra_qp_s& qp = ch.queue_pair[0];
    EXPECT_EQ(qp.id, 100u);
    EXPECT_EQ(qp.stats.num_wqe_sent, 11u);
    // Written as the text "12", it reads the same as the number 12.
    EXPECT_EQ(qp.stats.num_wqe_rcvd, 12u);
    EXPECT_EQ(qp.stats.num_wqe_completed, 13u);
    EXPECT_EQ(qp.stats.num_slot_miss, 14u);
    EXPECT_EQ(qp.stats.wqe_completion_ns_min, 15u);
    EXPECT_EQ(qp.stats.wqe_completion_ns_max, 16u);
    ASSERT_EQ(qp.stats.wqe_completion_stats.size(), 2u);
    EXPECT_EQ(qp.stats.wqe_completion_stats[0].latency_in_ns, 1000u);
    EXPECT_EQ(qp.stats.wqe_completion_stats[0].num_wqe, 5u);
    EXPECT_EQ(qp.stats.wqe_completion_stats[1].latency_in_ns, 2000u);
    // The second histogram entry has no num_wqe key, so its count reads as 0.
    EXPECT_EQ(qp.stats.wqe_completion_stats[1].num_wqe, 0u);
    EXPECT_EQ(ch.queue_pair[1].id, 101u);
    EXPECT_TRUE(ch.queue_pair[1].stats.wqe_completion_stats.empty());

    // A channel with empty stats and no queue pairs: zeros, nothing else.
    EXPECT_EQ(d.channel[1].id, 7u);
    // Channel 7 has "stats": {}, so all its counters stay 0.
    EXPECT_EQ(d.channel[1].num_wqe_sent, 0u);
    EXPECT_TRUE(d.channel[1].queue_pair.empty());
}

// Files that read, each checked where it differs from the plain one.
TEST(TezraTelemetry, NumbersAsTheLibraryConvertsThem) {
    using check_fn = std::function<void(const rdma_tezra_telemetry_s&)>;
    // parts overrides the tokens of doc, and check runs on the parsed record. SCOPED_TRACE in the
    // loop puts what in the message of any failure.
    struct read_case {
        const char* what;
        std::map<std::string, std::string> parts;
        check_fn check;
    };
    const std::vector<read_case> cases = {
        {"a number as text and as a number alike", {{"PID", "\"12\""}, {"DID", "12"}},
         [](const auto& t) {
             EXPECT_EQ(t.process_id, 12u);
             EXPECT_EQ(t.device[0].id, 12u);
         }},
        {"a 32-bit id keeps its low 32 bits", {{"DID", "4294967297"}, {"PID", "\"4294967298\""}},
         [](const auto& t) {
             // 4294967297 is 2^32 + 1 and 4294967298 is 2^32 + 2. After conversion, each field
             // keeps only its low 32 bits, giving 1 and 2.
             EXPECT_EQ(t.device[0].id, 1u);
             EXPECT_EQ(t.process_id, 2u);
         }},
        {"leading digits count, the rest is ignored", {{"PID", "\" 12abc\""}, {"DID", "7.9"}},
         [](const auto& t) {
             // std::stoull skips leading blanks and stops at the first character that is not a
             // digit: " 12abc" reads as 12 and "7.9" as 7.
             EXPECT_EQ(t.process_id, 12u);
             EXPECT_EQ(t.device[0].id, 7u);
         }},
        {"a minus sign wraps", {{"PID", "-1"}, {"CHSTATS", R"({"num_wqe_sent": "-1", "num_data_qp": -2})"}},
         [](const auto& t) {
             // std::stoull accepts "-1" and negates it as an unsigned value, which gives
             // UINT64_MAX. A 32-bit field keeps the low half, so -1 becomes UINT32_MAX and -2
             // becomes UINT32_MAX - 1.
             EXPECT_EQ(t.process_id, UINT32_MAX);
             EXPECT_EQ(t.device[0].channel[0].num_wqe_sent, UINT64_MAX);
             EXPECT_EQ(t.device[0].channel[0].num_data_qp, UINT32_MAX - 1);
         }},
        {"the largest 64-bit counter", {{"CHSTATS", R"({"num_wqe_rcvd": 18446744073709551615})"}},
         [](const auto& t) { EXPECT_EQ(t.device[0].channel[0].num_wqe_rcvd, UINT64_MAX); }},
        {"device counters inside wqe_stats are not read",
         {{"DEVSTATS", R"({"wqe_stats": {"wqe_size_stats": [], "num_cts_sent": 1, "num_data_qp": 2, "num_cts_qp": 3,
             "cq_poll_count": 4}})"}},
         [](const auto& t) {
             const rdma_tezra_device_stats_s& s = t.device[0].stats;
             // The sum is 0 only when none of the four counters was read from inside wqe_stats.
             // They are read from the level of stats alone.
             EXPECT_EQ(s.num_cts_sent + s.num_data_qp + s.num_cts_qp + s.cq_poll_count, 0u);
             EXPECT_TRUE(s.wqe_size_stats.empty());
         }},
        {"no devices, the count kept as written", {{"DEVICES", "[]"}, {"ND", "5"}},
         [](const auto& t) {
             // num_device is not compared with the length of the list.
             EXPECT_TRUE(t.device.empty());
             EXPECT_EQ(t.num_device, 5u);
         }},
        {"the members of an object in place of a list, names ignored, in order",
         {{"DEVICES", R"({"b": @DEVICE@, "a": {"id": 1, "eth_device": "e", "roce_device": "r", "num_channel": 0,
             "channel": [], "status": 0, "stats": {"wqe_stats": {"wqe_size_stats": []}}}})"}},
         [](const auto& t) {
             // The children of an object are read in file order, "b" before "a", and their names
             // are dropped. A numeric status of 0 is accepted here.
             ASSERT_EQ(t.device.size(), 2u);
             EXPECT_EQ(t.device[0].id, 5u);
             EXPECT_EQ(t.device[0].channel.size(), 2u);
             EXPECT_EQ(t.device[1].id, 1u);
         }},
    };
    for (const read_case& c : cases) {
        SCOPED_TRACE(c.what);
        c.check(parsed(doc(c.parts)));
    }

    // Nothing but the required keys: defaults everywhere else.
    const rdma_tezra_telemetry_s t = parsed(R"({"device": [{"id": 1, "eth_device": "e", "roce_device": "r",
        "num_channel": 0, "channel": [], "status": 0, "stats": {"wqe_stats": {"wqe_size_stats": []}}}]})");
    // The file has only a device list, so every other top-level key keeps its default.
    EXPECT_EQ(t.app_name, "");
    EXPECT_EQ(t.process_id, 0u);
    EXPECT_EQ(t.start_time, "");
    EXPECT_EQ(t.num_device, 0u);
    ASSERT_EQ(t.device.size(), 1u);
    EXPECT_EQ(t.device[0].stats.num_wqe_sent, 0u);
}

// Each of these ends the process: its error and a line feed on stderr,
// exit status 1.
TEST(TezraTelemetry, FilesThatEndTheProcess) {
    // The threadsafe style starts the death test's child by re-running the test binary, not by
    // forking a parent that may already have threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    struct fail_case {
        const char* what;
        std::map<std::string, std::string> parts;
        ::testing::Matcher<const std::string&> err;
    };
    // A queue pair with stats and a histogram but no status key.
    const std::string qp_without_status = R"({"id": 100, "stats": {"wqe_completion_stats": []}})";
    // "stoull" and "stoul" are the what() texts of the exceptions that the standard conversions
    // throw. An object node has empty data, so it fails the conversion just as an empty id does.
    const std::vector<fail_case> cases = {
        {"a queue pair without status", {{"QP1", qp_without_status}}, StrEq("No such node (status)\n")},
        {"a channel without status", {{"CHSTATUS", ""}}, StrEq("No such node (status)\n")},
        {"a device without status", {{"DEVSTATUS", ""}}, StrEq("No such node (status)\n")},
        {"a queue pair without its histogram", {{"QP1", R"({"id": 100, "status": 0, "stats": {}})"}},
         StrEq("No such node (wqe_completion_stats)\n")},
        {"a device without wqe_stats", {{"DEVSTATS", R"({"num_cts_sent": 1})"}}, StrEq("No such node (wqe_stats)\n")},
        {"a process id of letters", {{"PID", "\"abc\""}}, StrEq("stoull\n")},
        {"a device count of letters", {{"ND", "\"abc\""}}, StrEq("stoul\n")},
        {"an object for a number", {{"NCH", "{\"n\": 2}"}}, StrEq("stoul\n")},
        {"an id beyond 64 bits", {{"DID", "18446744073709551616"}}, StrEq("stoull\n")},
        {"an empty id", {{"DID", "\"\""}}, StrEq("stoull\n")},
        {"a damaged file", {{"DEVICES", "[{\"id\": 1,"}}, StartsWith("<unspecified file>(")},
    };
    // Each case writes its own file, and the parse runs in a child process whose stderr and exit
    // code are checked.
    for (const fail_case& c : cases) {
        SCOPED_TRACE(c.what);
        file_write(doc(c.parts));
        rdma_tezra_telemetry_s t;
        EXPECT_EXIT(parse_tezra_telemetry_json(k_path, &t), ExitedWithCode(1), c.err);
    }

    struct text_case {
        const char* what;
        std::string text;
        ::testing::Matcher<const std::string&> err;
    };
    // Whole texts, for failures that the token template cannot build.
    const std::vector<text_case> texts = {
        {"no device list", R"({"app_name": "x"})", StrEq("No such node (device)\n")},
        {"an empty file", "", StartsWith("<unspecified file>(")},
        // The property-tree reader would descend once per bracket.
        {"nesting past the reader's bound", "{\"device\": " + std::string(100000, '[') + std::string(100000, ']') + "}",
         HasSubstr("nesting deeper than 256 levels")},
    };
    // Each text replaces the file before the parse runs in a child process.
    for (const text_case& c : texts) {
        SCOPED_TRACE(c.what);
        file_write(c.text);
        rdma_tezra_telemetry_s t;
        EXPECT_EXIT(parse_tezra_telemetry_json(k_path, &t), ExitedWithCode(1), c.err);
    }
}

// The user names the file: a link to it is read like the file itself, but
// only a regular file is read (a FIFO would block).
TEST(TezraTelemetry, ReadThroughALinkButOnlyARegularFile) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    file_write(doc());
    const char* link = "/tmp/tezra_link.json";
    const char* fifo = "/tmp/tezra_fifo.json";
    // Removing any leftovers first keeps symlink and mkfifo from failing on a name that already
    // exists.
    unlink(link);
    unlink(fifo);
    ASSERT_EQ(symlink(k_path, link), 0);
    ASSERT_EQ(mkfifo(fifo, 0600), 0);
    rdma_tezra_telemetry_s t;
    // The return value is not checked. A non-empty device list shows that the link was followed to
    // the file written above.
    parse_tezra_telemetry_json(link, &t);
    EXPECT_FALSE(t.device.empty());
    // The FIFO has no writer, so opening it for reading could block. The parse refuses it instead,
    // naming the path exactly as it was given.
    EXPECT_EXIT(parse_tezra_telemetry_json(fifo, &t), ExitedWithCode(1),
                StrEq(std::string("telemetry json ") + fifo + ": not a regular file\n"));
    unlink(link);
    unlink(fifo);
}

}  // namespace
