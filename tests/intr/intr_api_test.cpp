// jvx_card_interrupts_get and jvx_card_interrupts_clear against the emulated
// cards' register windows. The interrupt tree is per thread, so each call
// runs in a thread of its own and counts from zero.

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "api/jvx_card_intr.h"
#include "api/jvx_util.h"
#include "sdk/lib/pal/card_sdk.h"
#include "sdk/lib/pal/pal.h"
#include "sdk/platform/pal/src/ipc/x86_64/palx86.h"
#include "sdk/rtos-shared/src/lib/asicpd/ostrel/asicerror/asicerror.h"
#include "tests/card/card_test_util.h"
#include "tests/support/proc_self.h"

namespace {

class CardIntrApi : public cardtest::CardCmd {
  protected:
    void reg_write(int card, uint64_t pa, uint32_t v) {
        emu::ctl({"reg", std::to_string(card), "write", std::to_string(pa), std::to_string(v)});
    }

    struct listed_s {
        jvx_status_e status;
        std::string error;
        std::vector<jvx_card_interrupt_info_s> infos;
    };
    listed_s list(jvx_card_handle_s handle, bool all) {
        listed_s r;
        std::thread([&] {
            jvx_card_interrupt_get_req_s req;
            req.handle = handle;
            req.all = all;
            req.cb = [](const jvx_card_interrupt_info_s* info, void* ctxt) {
                static_cast<std::vector<jvx_card_interrupt_info_s>*>(ctxt)->push_back(*info);
            };
            req.cb_ctxt = &r.infos;
            jvx_card_interrupt_get_rsp_s rsp;
            r.status = jvx_card_interrupts_get(&req, &rsp);
            r.error = rsp.error;
        }).join();
        return r;
    }
};

std::vector<std::string> names(const std::vector<jvx_card_interrupt_info_s>& infos) {
    std::vector<std::string> v;
    for (const auto& i : infos) v.push_back(i.name);
    return v;
}

TEST_F(CardIntrApi, ListsWhatMattersOrEverythingWithAll) {
    reg_write(1, 0x55a82130, 0x3);  // rtt_wr: error (ERROR), timeout (INFO, ignored)
    reg_write(1, 0x55a700b0, 0x3);  // parity: rdrspA (FATAL), rdrspB (FATAL, ignore first hit)
    reg_write(1, 0x10580320, 0x1);  // ecc: uncorrectable (HW_RMA)
    const time_t before = time(nullptr);
    listed_s r = list({uuid(1), ""}, false);
    ASSERT_EQ(r.status, JVX_STATUS_OK) << r.error;
    EXPECT_EQ(r.error, "");
    std::vector<std::string> got = names(r.infos);
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, (std::vector<std::string>{"ms.intr.int_intr_ecc_intr_state_uncorrectable",
                                             "pn.pni.pnirtt.int_rtt_wr_error",
                                             "pn.pni.pnitr.int_pcie_parity_err_rdrspA"}));
    for (const auto& i : r.infos) {
        EXPECT_EQ(i.count, 1u);
        EXPECT_GE(i.last_hit_sec, static_cast<uint64_t>(before));
        EXPECT_EQ(i.last_hit_nsec, 0u);
        if (i.name == "ms.intr.int_intr_ecc_intr_state_uncorrectable") {
            EXPECT_EQ(i.severity, 1u);
            EXPECT_EQ(i.desc, "ecc uncorrectable internal SRAM error");
        }
    }

    r = list({uuid(1), cards[1].bdf}, true);
    ASSERT_EQ(r.status, JVX_STATUS_OK);
    ASSERT_EQ(r.infos.size(), 5u);
    for (const auto& i : r.infos) {
        if (i.name == "pn.pni.pnitr.int_pcie_parity_err_rdrspB") {
            EXPECT_EQ(i.severity, 2u);
            EXPECT_TRUE(i.ignore_first_hit);
            EXPECT_FALSE(i.ignored);
        } else if (i.name == "pn.pni.pnirtt.int_rtt_wr_timeout") {
            EXPECT_EQ(i.severity, 4u);
            EXPECT_TRUE(i.ignored);
            EXPECT_FALSE(i.clear_by_zero);
        }
    }
    // The other card has nothing set: the callback is never called.
    r = list({"", cards[0].bdf}, true);
    EXPECT_EQ(r.status, JVX_STATUS_OK);
    EXPECT_TRUE(r.infos.empty());
}

TEST_F(CardIntrApi, FailuresCarryTheCardPrefix) {
    listed_s r = list({"not-a-uuid", ""}, false);
    EXPECT_EQ(r.status, JVX_STATUS_INVALID_INPUT);
    EXPECT_EQ(r.error, "NIC not-a-uuid () : ERROR - Invalid card handle\n");

    ASSERT_EQ(unlink(("/sys/bus/pci/devices/" + cards[0].rsc + "/resource0").c_str()), 0);
    r = list({uuid(0), ""}, false);
    EXPECT_EQ(r.status, JVX_STATUS_GENERIC_ERR);
    EXPECT_EQ(r.error, prefix(0) + "ERROR - Failed to initialize PAL with resource device " + cards[0].rsc + "\n");
    jvx_card_interrupt_clear_req_s creq{{uuid(0), ""}};
    jvx_card_interrupt_clear_rsp_s crsp;
    std::thread([&] { EXPECT_EQ(jvx_card_interrupts_clear(&creq, &crsp), JVX_STATUS_GENERIC_ERR); }).join();
    EXPECT_EQ(crsp.error, r.error);
}

// Registers that cannot be read leave the chip as it was: the clear reports
// them rather than a clean card.
TEST_F(CardIntrApi, ClearReportsRegistersItCouldNotRead) {
    static sdk::lib::pal_ret_t (*s_read)(uint64_t, uint32_t*, uint32_t);
    std::thread([&] {
        jvx_card_interrupt_clear_req_s req{{uuid(1), ""}};
        jvx_card_interrupt_clear_rsp_s rsp;
        ASSERT_EQ(jvx_card_interrupts_clear(&req, &rsp), JVX_STATUS_OK) << rsp.error;
        s_read = sdk::lib::gl_pal_info.reg_read;
        sdk::lib::gl_pal_info.reg_read = [](uint64_t a, uint32_t* d, uint32_t n) {
            return a == 0x55a82130 || a == 0x8080020 ? sdk::lib::PAL_RET_NOK : s_read(a, d, n);
        };
        const jvx_status_e st = jvx_card_interrupts_clear(&req, &rsp);
        sdk::lib::gl_pal_info.reg_read = s_read;
        EXPECT_EQ(st, JVX_STATUS_GENERIC_ERR);
        EXPECT_EQ(rsp.error, prefix(1) + "ERROR - Failed to read 2 interrupt registers\n");
    }).join();
}

using testsupport::page_present;

void leaf_pages_of(intr_reg_t* reg, std::vector<uint64_t>* pages) {
    if (reg->kind == INTR_REG_LEAF) pages->push_back(reg->address & ~uint64_t{0xfff});
    for (uint32_t i = 0; i < reg->field_count; i++) {
        if (reg->fields[i].child) leaf_pages_of(reg->fields[i].child, pages);
    }
}

// A scan's pages are made in the card's mapping before it reads them, not one
// fault at a time: every page of a leaf register reached from all_csrs, and
// only those.
TEST_F(CardIntrApi, LeafPagesAreMappedBeforeTheScan) {
    std::thread([&] {
        std::vector<uint64_t> want;
        leaf_pages_of(&intr_root_all_csrs(), &want);
        std::sort(want.begin(), want.end());
        want.erase(std::unique(want.begin(), want.end()), want.end());
        EXPECT_EQ(intr_leaf_pages(), want);

        jvx_card_handle_s handle{uuid(0), ""};
        std::string error;
        ASSERT_EQ(jvx_card_sdk_init(&handle, error), JVX_STATUS_OK) << error;
        uint64_t first = 0;
        ASSERT_EQ(pal_hw_x86_regs_pa_to_va(want.front(), &first), 0);
        EXPECT_FALSE(page_present(first));  // a fresh mapping: nothing made yet
        card_sdk_regs_prefault(intr_leaf_pages());
        size_t missing = 0;
        for (uint64_t pa : want) {
            uint64_t va = 0;
            if (pal_hw_x86_regs_pa_to_va(pa, &va) != 0 || !page_present(va)) missing++;
        }
        EXPECT_EQ(missing, 0u) << "of " << want.size();
    }).join();
}

// The scan reads its leaves through a window of their pages side by side (in
// the BAR's mapping each page would cost a page table of its own), and what
// it reads there is the card's.
TEST_F(CardIntrApi, ScanReadsEveryLeafThroughTheRegisterWindow) {
    reg_write(1, 0x55a82130, 0x1);
    std::thread([&] {
        std::vector<std::string> found;
        jvx_card_interrupt_get_req_s req;
        req.handle = {uuid(1), ""};
        req.all = true;
        req.cb = [](const jvx_card_interrupt_info_s* info, void* ctxt) {
            static_cast<std::vector<std::string>*>(ctxt)->push_back(info->name);
        };
        req.cb_ctxt = &found;
        jvx_card_interrupt_get_rsp_s rsp;
        ASSERT_EQ(jvx_card_interrupts_get(&req, &rsp), JVX_STATUS_OK) << rsp.error;
        EXPECT_EQ(found, std::vector<std::string>{"pn.pni.pnirtt.int_rtt_wr_error"});
        size_t outside = 0;
        for (uint64_t pa : intr_leaf_pages()) {
            uint8_t* va = nullptr;
            if (!palx86_regs_window_va(pa, 4096, &va)) outside++;
        }
        EXPECT_EQ(outside, 0u) << "of " << intr_leaf_pages().size();
    }).join();
}

}  // namespace
