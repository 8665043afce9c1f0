// The queue lister's predicates over records the emulator's encoder placed:
// the state groups, error-disabled, busy and in-use rules.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "commands/rdma/rdma_qstate_filter.h"
#include "tests/rdma/rdma_test_util.h"

namespace {

using namespace rdmatest;

// Selections by their flags: e error-disabled, a all, r reset, x error,
// c active, p in-progress.
rdma_q_state_sel_s sel(const std::string& flags) {
    // Each of the six flags named here is assigned from whether its letter appears anywhere in the
    // string, so letter order does not matter ("ea" and "ae" give the same selection) and letters
    // outside the six are ignored.
    rdma_q_state_sel_s s;
    s.error_disabled = flags.find('e') != std::string::npos;
    s.state_all = flags.find('a') != std::string::npos;
    s.state_reset = flags.find('r') != std::string::npos;
    s.state_error = flags.find('x') != std::string::npos;
    s.state_active = flags.find('c') != std::string::npos;
    s.state_in_progress = flags.find('p') != std::string::npos;
    return s;
}

class QstateFilter : public RdmaLif {};

// Each case writes one record, then checks every space-separated selection in matching as a match
// and every one in failing as a non-match; a selection such as "rxcp" is one request with four
// state flags, not four requests.
TEST_F(QstateFilter, SelectionTable) {
    struct filter_case {
        const char* name;
        const char* type;  // "send" or "receive"
        const char* record;
        const char* matching;  // selections that match
        const char* failing;   // selections that do not
    } cases[] = {
        {"receive init, in use", "receive", "rqcb0.state=1,rqcb0.dst_qp=9", "a", "r x c p rxcp e ea"},
        {"receive init, error-disabled", "receive", "rqcb0.state=1,rqcb0.dst_qp=9,rqcb4.tx_qp_err_disabled=1", "e ea a",
         "rxcp"},
        {"receive active, idle", "receive",
         "rqcb0.state=4,rqcb0.dst_qp=9,rqcb1.proxy_pindex=3,rqcb1.s0.rc.spec_cindex=3", "c a cp", "p x r"},
        {"receive active, ring 5 behind", "receive", "rqcb0.state=3,rqcb0.ring5.pi=2,rqcb0.ring5.ci=1", "p c", "x r"},
        {"receive active, proxy ahead", "receive", "rqcb0.state=4,rqcb1.proxy_pindex=3,rqcb1.s0.rc.spec_cindex=1", "p",
         "x"},
        {"receive active, proxy ahead, not RC", "receive",
         "rqcb0.state=4,rqcb1.service=1,rqcb1.proxy_pindex=3,rqcb1.s0.rc.spec_cindex=1", "c", "p"},
        {"receive error states", "receive", "rqcb0.state=5", "x a", "c r p"},
        {"receive reset, never used", "receive", "rqcb0.ring0.pi=4", "", "a r ea x c p arxcp"},
        {"receive reset, in use", "receive", "rqcb0.dst_qp=1", "r a", "x c p"},
        {"send drained", "send", "sqcb0.state=6,sqcb2.dst_qp=3", "x a", "c p r"},
        {"send error, error-disabled on receive side", "send", "sqcb0.state=2,sqcb5.rx_qp_err_disabled=1", "e ea x",
         "c"},
        {"send active, error-disabled clear", "send", "sqcb0.state=4,sqcb2.dst_qp=3", "a c", "ea e p"},
        {"send active, ring 3 behind", "send", "sqcb0.state=3,sqcb0.ring3.pi=1", "p", "x"},
        {"send transmit error-disabled, reset", "send", "sqcb4.tx_qp_err_disabled=1", "", "e ea a"},
        {"send transmit error-disabled, in use", "send", "sqcb4.tx_qp_err_disabled=1,sqcb2.dst_qp=1", "e ea", "x"},
        {"send state 7", "send", "sqcb0.state=7,sqcb2.dst_qp=3", "x", "e c"},
    };
    // One counter per queue type gives each case its own queue index within its type, so no two
    // cases of a type share a record: the nine receive cases take receive queues 0 to 8, and "send
    // drained" takes send queue 0.
    uint32_t id[2] = {0, 0};
    for (const filter_case& c : cases) {
        SCOPED_TRACE(c.name);
        // The bool indexes the counters: false (0) counts receive queues and true (1) counts send
        // queues.
        const bool send = std::string(c.type) == "send";
        const uint32_t q = id[send]++;
        // The case's field assignments land in queue q of its type on LIF 5, the LIF whose info
        // tables are read below.
        fields(5, c.type, q, c.record);
        const queue_info_s& table = info[send ? RDMA_QTYPE_SEND : RDMA_QTYPE_RECV];
        const auto match = [&](const std::string& flags) {
            // Each call builds a fresh selection from its flag letters, so one case can try many
            // selections against the same record.
            return send ? rdma_sq_filter_match(q, table, sel(flags)) : rdma_rq_filter_match(q, table, sel(flags));
        };
        // Splitting on whitespace means an empty list checks nothing: "receive reset, never used"
        // has no matching selections and is checked only against failing ones.
        std::istringstream yes(c.matching), no(c.failing);
        // The streamed text names the selection, and SCOPED_TRACE names the case, so a failure
        // shows both.
        for (std::string f; yes >> f;) EXPECT_TRUE(match(f)) << "selection " << f;
        for (std::string f; no >> f;) EXPECT_FALSE(match(f)) << "selection " << f;
    }
}

// Admin queue 1 has only a nonzero log_num_wqes, and queue 0 has other fields set but no
// log_num_wqes; the matcher's outcome follows the ring size, not whether the record has any
// content.
TEST_F(QstateFilter, AdminQueueListedWithRing) {
    fields(5, "admin", 1, "aqcb0.log_num_wqes=3");
    fields(5, "admin", 0, "aqcb0.log_wqe_size=6,aqcb0.q.total=1");
    EXPECT_FALSE(rdma_aq_filter_match(0, info[RDMA_QTYPE_ADMIN]));
    EXPECT_TRUE(rdma_aq_filter_match(1, info[RDMA_QTYPE_ADMIN]));
}

}  // namespace
