// Scan, walk, clear and dump of the interrupt tree over a recording register
// back-end (no card): what is read and written, what is counted and handled.
// Each case runs in a thread of its own, so it starts from a fresh tree.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <boost/property_tree/json_parser.hpp>
#include <boost/property_tree/ptree.hpp>
#include <gtest/gtest.h>

#include "sdk/lib/logger/logger.h"
#include "sdk/rtos-shared/src/lib/asicpd/ostrel/asicerror/asicerror.h"
#include "tests/support/pal_record.h"

namespace {

// The tree lives per thread, so any lookup through leaf() must run inside the same thread as the
// scans whose counts it reads.
template <class F>
void in_thread(F f) {
    std::thread(f).join();
}

// Walks every field and keeps the leaf whose name matches. Returning false lets the walk go on, so
// with duplicate names the last one wins. Returns nullptr when no leaf matches.
intr_reg_t* leaf(const std::string& name) {
    struct find_s {
        const std::string* name;
        intr_reg_t* found;
    } find{&name, nullptr};
    walk_interrupts([](intr_reg_t* r, intr_field_t* f, void* v) {
        auto* fs = static_cast<find_s*>(v);
        if (f->child && f->child->kind == INTR_REG_LEAF && *fs->name == f->child->name) fs->found = f->child;
        return false;
    }, &find);
    return find.found;
}

// Lower-case hex with no padding, the form the tests compare against the entries in rec.seen.
std::string hex(uint64_t v) {
    char b[32];
    snprintf(b, sizeof(b), "0x%lx", static_cast<unsigned long>(v));
    return b;
}

// The leaves in scan order: groups in all_csrs order, each group's leaves in
// field order.
std::vector<intr_reg_t*> leaves_in_order() {
    // Expects exactly two levels under all_csrs, groups and then leaves. Each group field's child
    // is dereferenced without a null check.
    std::vector<intr_reg_t*> out;
    intr_reg_t& all = intr_root_all_csrs();
    for (uint32_t i = 0; i < all.field_count; i++) {
        intr_reg_t* g = all.fields[i].child;
        for (uint32_t j = 0; j < g->field_count; j++) out.push_back(g->fields[j].child);
    }
    return out;
}

// Filled by record_handler through intr_init and emptied in SetUp, so each test sees only its own
// handled fields.
std::vector<std::pair<intr_reg_t*, intr_field_t*>> g_handled;
void record_handler(intr_reg_t* reg, intr_field_t* field) { g_handled.push_back({reg, field}); }

std::vector<std::string> g_traces;
// Messages longer than the 2048-byte buffer are cut. The module and level numbers are prefixed so
// tests can match "1 1 [...".
int32_t capture_trace(uint32_t mod, uint32_t level, const char* fmt, ...) {
    char b[2048];
    va_list ap;
    va_start(ap, fmt);
    vsnprintf(b, sizeof(b), fmt, ap);
    va_end(ap);
    g_traces.push_back(std::to_string(mod) + " " + std::to_string(level) + " " + b);
    return 0;
}

class IntrScan : public ::testing::Test {
  protected:
    // Installs the recording handler and the trace capture before each test.
    void SetUp() override {
        g_handled.clear();
        g_traces.clear();
        intr_cfg_s cfg{record_handler};
        intr_init(&cfg);
        logger_init(capture_trace);
    }
    // Resetting the handler and logger stops later suites from writing into this file's vectors.
    void TearDown() override {
        g_intr_handler = nullptr;
        logger_init(null_logger_cb_);
    }
    // The recorder answers reads from its regs map (unset addresses read 0) and logs each access
    // in seen as "r addr" or "w addr value".
    paltest::pal_recorder rec;
};

TEST_F(IntrScan, ReadsEveryLeafOnceAndWritesOnlyWhenClearing) {
    in_thread([&] {
        const std::vector<intr_reg_t*> order = leaves_in_order();
        // The return value counts failed reads: 0 here. A scan that is not clearing performs no
        // writes.
        EXPECT_EQ(traverse_interrupts(false), 0u);
        ASSERT_EQ(rec.seen.size(), 1269u);
        for (size_t i = 0; i < order.size(); i++) EXPECT_EQ(rec.seen[i], "r " + hex(order[i]->address));

        // Clearing: each leaf written right after its read, with the value
        // read, quiet leaves included.
        rec.regs[0x55a82130] = 0x3;
        rec.clear_seen();
        EXPECT_EQ(traverse_interrupts(true), 0u);
        ASSERT_EQ(rec.seen.size(), 2 * 1269u);
        for (size_t i = 0; i < order.size(); i++) {
            EXPECT_EQ(rec.seen[2 * i], "r " + hex(order[i]->address));
            // Writing back the value read clears exactly the bits that were set. Quiet leaves read
            // 0 and are written 0.
            EXPECT_EQ(rec.seen[2 * i + 1],
                      "w " + hex(order[i]->address) + (order[i]->address == 0x55a82130 ? " 0x3" : " 0x0"));
        }
    });
}

// Bits 0 and 3 of a two-field leaf: field 0 counted and handled; bit 3 has no
// field, is neither counted nor handled, but is written back.
TEST_F(IntrScan, BitWithoutFieldIsOnlyWrittenBack) {
    // 0x9 sets bits 0 and 3. With only two fields, bit 3 matches no field, but it is still part of
    // the value written back.
    in_thread([&] {
        intr_reg_t* l = leaf("ms.intr.int_intr_ecc");
        ASSERT_NE(l, nullptr);
        ASSERT_EQ(l->field_count, 2);
        rec.regs[l->address] = 0x9;
        const time_t before = time(nullptr);
        traverse_interrupts(true);
        EXPECT_EQ(l->fields[0].count, 1u);
        EXPECT_GE(l->fields[0].last_hit, before);
        EXPECT_EQ(l->fields[1].count, 0u);
        ASSERT_EQ(g_handled.size(), 1u);
        EXPECT_EQ(g_handled[0].first, l);
        EXPECT_EQ(g_handled[0].second, &l->fields[0]);
        EXPECT_EQ(rec.writes().size(), 1269u);
        // The recorder keeps written values, so writing back the 0x9 that was read leaves the
        // register unchanged.
        EXPECT_EQ(rec.regs[l->address], 0x9u);
    });
}

// Bit 1 of each leaf is set. First scan: both are counted and neither is handled. Second scan:
// rdrspB is past its first hit and gets handled, while the ignored timeout is counted but never
// handled.
TEST_F(IntrScan, IgnoredFieldsAreCountedNotHandled) {
    in_thread([&] {
        // rdrspB: ignore the first hit.
        intr_reg_t* parity = leaf("pn.pni.pnitr.int_pcie_parity_err");
        // timeout: ignored.
        intr_reg_t* rtt = leaf("pn.pni.pnirtt.int_rtt_wr");
        ASSERT_TRUE(parity && rtt);
        rec.regs[parity->address] = 0x2;
        rec.regs[rtt->address] = 0x2;
        traverse_interrupts(false);
        EXPECT_EQ(parity->fields[1].count, 1u);
        EXPECT_EQ(rtt->fields[1].count, 1u);
        EXPECT_TRUE(g_handled.empty());
        traverse_interrupts(false);
        EXPECT_EQ(parity->fields[1].count, 2u);
        EXPECT_EQ(rtt->fields[1].count, 2u);
        ASSERT_EQ(g_handled.size(), 1u);
        EXPECT_EQ(g_handled[0].second, &parity->fields[1]);
    });
}

// A leaf with a set bit whose field clears by writing 0 is written with 0;
// with only other bits set it is written with what was read.
TEST_F(IntrScan, ClearByWritingZero) {
    // Field 0 must clear by zero. The loop picks the first later field without that flag and uses
    // bit i as its bit, which assumes field i sits at bit i.
    in_thread([&] {
        intr_reg_t* l = leaf("sxg.stg[7].int_dbg_axi");
        ASSERT_NE(l, nullptr);
        ASSERT_EQ(l->fields[0].flags, INTR_FLAG_CLEAR_BY_ZERO);
        uint32_t other = 0;
        for (uint32_t i = 1; i < l->field_count && !other; i++) {
            if (!(l->fields[i].flags & INTR_FLAG_CLEAR_BY_ZERO)) other = 1u << i;
        }
        ASSERT_NE(other, 0u);
        const std::string w = "w " + hex(l->address) + " ";
        // With bit 0 set the leaf is written with 0. With only the other bit set it is written
        // with the value read.
        for (auto [status, written] : {std::pair<uint32_t, uint32_t>{1 | other, 0}, {other, other}}) {
            rec.regs[l->address] = status;
            rec.clear_seen();
            traverse_interrupts(true);
            const auto writes = rec.writes();
            EXPECT_NE(std::find(writes.begin(), writes.end(), w + hex(written)), writes.end()) << status;
        }
    });
}

TEST_F(IntrScan, FailedReadsAreTracedCountedAndScanGoesOn) {
    in_thread([&] {
        // Statics let the capture-free lambda, which can convert to the plain function pointer
        // reg_read needs, reach the bad address and the saved reader.
        static uint64_t s_bad;
        intr_reg_t* l = leaf("pn.pni.pnirtt.int_rtt_wr");
        ASSERT_NE(l, nullptr);
        s_bad = l->address;
        auto saved = sdk::lib::gl_pal_info.reg_read;
        static sdk::lib::pal_ret_t (*s_next)(uint64_t, uint32_t*, uint32_t);
        s_next = saved;
        sdk::lib::gl_pal_info.reg_read = [](uint64_t a, uint32_t* d, uint32_t n) {
            if (a == s_bad) return sdk::lib::PAL_RET_NOK;
            return s_next(a, d, n);
        };
        const uint32_t failed = traverse_interrupts(true);
        // The real reader is put back before any assertion, so a failed check cannot leave the
        // failing reader in place.
        sdk::lib::gl_pal_info.reg_read = saved;
        EXPECT_EQ(failed, 1u);
        ASSERT_EQ(g_traces.size(), 1u);
        EXPECT_TRUE(g_traces[0].rfind("1 1 [ostrel_intr.cpp:", 0) == 0) << g_traces[0];
        EXPECT_NE(g_traces[0].find("] pal reg read failed for addr: 0x55a82130\n"), std::string::npos) << g_traces[0];
        // Every one of the 1269 leaves still gets a write, including the one whose read failed.
        EXPECT_EQ(rec.writes().size(), 1269u);
    });
}

// The recorder is shared, but the counts are not: thread b sees 1 hit after thread a saw 2.
TEST_F(IntrScan, ThreadsCountTheirOwnHits) {
    rec.regs[0x55a82130] = 0x1;
    uint64_t counts[2] = {};
    std::thread a([&] {
        traverse_interrupts(false);
        traverse_interrupts(false);
        counts[0] = leaf("pn.pni.pnirtt.int_rtt_wr")->fields[0].count;
    });
    a.join();
    std::thread b([&] {
        traverse_interrupts(false);
        counts[1] = leaf("pn.pni.pnirtt.int_rtt_wr")->fields[0].count;
    });
    b.join();
    EXPECT_EQ(counts[0], 2u);
    EXPECT_EQ(counts[1], 1u);
}

// Returning true ends the loop over the current register's fields only; the walk then goes on with
// the next group.
TEST_F(IntrScan, WalkStopsOnlyTheCurrentRegister) {
    in_thread([] {
        struct visit_s {
            size_t fields = 0;
            const intr_reg_t* stopped = nullptr;
        } v;
        walk_interrupts([](intr_reg_t* r, intr_field_t* f, void* arg) {
            auto* vs = static_cast<visit_s*>(arg);
            vs->fields++;
            // Stop at the first field of the first group with more than one.
            if (r->kind == INTR_REG_GROUP && r->field_count > 1 && !vs->stopped && f == &r->fields[0]) {
                vs->stopped = r;
                return true;
            }
            return false;
        }, &v);
        ASSERT_NE(v.stopped, nullptr);
        // Skipped: the group's other fields and every leaf below them (the
        // first field's leaf too, since the loop ends before descending).
        size_t skipped = 0;
        // The other fields of the stopped group are never visited (the +1 for i > 0), and neither
        // are the fields of any leaf under the group.
        for (uint32_t i = 0; i < v.stopped->field_count; i++) {
            skipped += v.stopped->fields[i].child->field_count + (i > 0 ? 1 : 0);
        }
        // The total is root, group and leaf fields: 340 groups, 1269 leaves and 9558 leaf fields,
        // less the skipped ones.
        EXPECT_EQ(v.fields, 340u + 1269u + 9558u - skipped);
    });
}

TEST_F(IntrScan, ClearInterruptsResetsCountsNotTimes) {
    in_thread([&] {
        rec.regs[0x55a82130] = 0x1;
        traverse_interrupts(false);
        intr_field_t& f = leaf("pn.pni.pnirtt.int_rtt_wr")->fields[0];
        ASSERT_EQ(f.count, 1u);
        const time_t hit = f.last_hit;
        // Counts go back to 0 but last_hit keeps the time of the last hit.
        clear_interrupts();
        EXPECT_EQ(f.count, 0u);
        EXPECT_EQ(f.last_hit, hit);
    });
}

// The dump lines: which fields each callback writes, and the line itself.
TEST_F(IntrScan, DumpCallbacks) {
    in_thread([&] {
        rec.regs[0x55a82130] = 0x3;  // error (ERROR), timeout (INFO, ignored)
        rec.regs[0x55a700b0] = 0x2;  // rdrspB (FATAL, ignore first hit)
        traverse_interrupts(false);
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        // A non-blocking read end lets drain() stop once the pipe is empty instead of blocking.
        fcntl(fds[0], F_SETFL, O_NONBLOCK);
        auto drain = [&] {
            std::string out;
            char b[4096];
            for (ssize_t n; (n = read(fds[0], b, sizeof(b))) > 0;) out.append(b, static_cast<size_t>(n));
            return out;
        };
        // Adapts the dump callbacks, which take an int* descriptor, to walk_interrupts' void*
        // context.
        auto walk_with = [&](bool (*cb)(intr_reg_t*, intr_field_t*, int*)) {
            struct ctx_s {
                bool (*cb)(intr_reg_t*, intr_field_t*, int*);
                int fd;
            } c{cb, fds[1]};
            walk_interrupts([](intr_reg_t* r, intr_field_t* f, void* v) {
                auto* cs = static_cast<ctx_s*>(v);
                return cs->cb(r, f, &cs->fd);
            }, &c);
        };
        walk_with(intr_dump_cb);
        const std::string some = drain();
        walk_with(intr_dump_all_cb);
        const std::string all = drain();

        const intr_field_t& err = leaf("pn.pni.pnirtt.int_rtt_wr")->fields[0];
        struct tm t {};
        localtime_r(&err.last_hit, &t);
        char line[1024];
        snprintf(line, sizeof(line), "%04d-%02d-%02d %02d:%02d:%02d %-65s %-11lu %-9s %-15s %-40s\n",
                 t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec,
                 "pn.pni.pnirtt.int_rtt_wr_error", 1ul, "ERROR", "F/F/F",
                 "Write Round Trip Time exceed limit error interrupt");
        // The default dump holds only the error line. The ignored timeout, and rdrspB still on its
        // ignored first hit, appear only with intr_dump_all_cb, which gives three lines.
        EXPECT_EQ(some, line);
        EXPECT_NE(all.find(line), std::string::npos);
        EXPECT_NE(all.find(" pn.pni.pnirtt.int_rtt_wr_timeout "), std::string::npos);
        EXPECT_NE(all.find(" F/T/F "), std::string::npos);
        EXPECT_NE(all.find(" pn.pni.pnitr.int_pcie_parity_err_rdrspB "), std::string::npos);
        EXPECT_EQ(std::count(all.begin(), all.end(), '\n'), 3);

        // To the trace when there is no descriptor; true for a closed one.
        intr_reg_t* rtt = leaf("pn.pni.pnirtt.int_rtt_wr");
        int none = -1;
        // A descriptor of -1 sends the line to the trace instead, and the call returns false so
        // the walk goes on.
        EXPECT_FALSE(intr_dump_field(rtt, &rtt->fields[0], &none));
        ASSERT_EQ(g_traces.size(), 1u);
        EXPECT_NE(g_traces[0].find("] name pn.pni.pnirtt.int_rtt_wr_error, count 1, severity ERROR, flags F/F/F, "
                                   "desc Write Round Trip Time exceed limit error interrupt"),
                  std::string::npos)
            << g_traces[0];
        close(fds[1]);
        close(fds[0]);
        int closed = fds[1];
        // A closed descriptor makes it return true.
        EXPECT_TRUE(intr_dump_field(rtt, &rtt->fields[0], &closed));
    });
}

TEST_F(IntrScan, DumpJson) {
    in_thread([&] {
        rec.regs[0x55a82130] = 0x1;
        traverse_interrupts(false);
        boost::property_tree::ptree out;
        intr_dump_json_ctxt_s ctxt{nullptr, &out};
        walk_interrupts(intr_dump_json_cb, &ctxt);
        // Only the error field is dumped. Its entry has an empty key, as an array element does in
        // a property tree.
        ASSERT_EQ(out.size(), 1u);
        const auto& obj = out.front();
        EXPECT_EQ(obj.first, "");
        std::vector<std::string> keys;
        for (const auto& kv : obj.second) keys.push_back(kv.first);
        EXPECT_EQ(keys, (std::vector<std::string>{"name", "severity", "count", "flag", "description", "timestamp"}));
        EXPECT_EQ(obj.second.get<std::string>("name"), "pn.pni.pnirtt.int_rtt_wr_error");
        EXPECT_EQ(obj.second.get<std::string>("count"), "1");
        EXPECT_EQ(obj.second.get<std::string>("flag"), "F/F/F");
        // 19 characters is the width of "YYYY-MM-DD HH:MM:SS".
        EXPECT_EQ(obj.second.get<std::string>("timestamp").size(), 19u);
    });
}

TEST(IntrEvents, CacheAndCheck) {
    in_thread([] {
        intr_reg_t* l = leaf("pn.pni.pnirtt.int_rtt_wr");
        ASSERT_NE(l, nullptr);
        // A field with no entry in the event map is reported.
        EXPECT_TRUE(intr_check_for_events(l, &l->fields[0]));
        g_intr_event_map[{l->id, l->fields[0].id}] = 5;
        g_intr_event_map[{l->id, l->fields[1].id}] = SDK_IPC_EVENT_ALWAYS;
        // A field mapped to event 5 is not reported until a notify message carrying 5 comes in. A
        // field mapped to SDK_IPC_EVENT_ALWAYS is always reported.
        EXPECT_FALSE(intr_check_for_events(l, &l->fields[0]));
        EXPECT_TRUE(intr_check_for_events(l, &l->fields[1]));
        const uint32_t five = 5;
        intr_event_notify_cb(std::make_shared<sdk::ipc::ipc_msg>(sdk::ipc::ipc_msg{&five, sizeof(five)}), nullptr);
        EXPECT_TRUE(intr_check_for_events(l, &l->fields[0]));
        intr_event_cache_set(40);  // ignored, not out of bounds
        intr_subscribe_for_events();
        // The map and the cache entry are reset at the end so later tests do not start with event
        // 5 set.
        g_intr_event_map.clear();
        g_intr_event_cache[5] = false;
    });
}

}  // namespace
