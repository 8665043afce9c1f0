// The pipelines' cache counters read from the chip's registers: the pipelines
// and caches asked for, the hit and miss words each table takes, and a name
// refused before any card is asked.
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "cardmsg/jvx_device_msg.h"
#include "tests/pipeline/pipeline_test_util.h"

namespace {

using cardtest::CardCmd;
using cardtest::dashes;

struct pipe_s {
    const char* name;
    uint64_t stage;   // stage 0's block: instruction and MPU caches
    uint64_t dcache;  // stage 0's data cache
    unsigned stages;
};
const pipe_s k_ingress{"ingress", 0x41c40000, 0x41400000, 4};
const pipe_s k_egress{"egress", 0x41d40000, 0x41800000, 4};
const pipe_s k_sxdma{"sxdma", 0x230c0000, 0x22800000, 8};
const pipe_s k_uxdma0{"uxdma0", 0x32580000, 0x31400000, 8};
const pipe_s k_uxdma1{"uxdma1", 0x32780000, 0x31c00000, 8};

uint64_t pct(uint64_t part, uint64_t whole) { return whole ? part * 100 / whole : 0; }

class CacheStats : public CardCmd {
  protected:
    std::map<uint64_t, uint32_t> regs;  // what the test wrote; every other register reads 0

    void reg(uint64_t pa, uint32_t v) {
        regs[pa] = v;
        emu::ctl("reg 0 write " + std::to_string(pa) + " " + std::to_string(v));
    }
    uint32_t word(uint64_t pa) const {
        auto it = regs.find(pa);
        return it == regs.end() ? 0 : it->second;
    }
    static std::string hit_miss(const char* title, unsigned stages,
                                const std::vector<std::pair<uint64_t, uint64_t>>& hm) {
        char b[128];
        std::string out = std::string(title) + "\n" + dashes(64);
        snprintf(b, sizeof(b), "%-8s%-16s%-16s%-12s%-12s\n", "Stage", "Hit", "Miss", "Hit%", "Miss%");
        out += b + dashes(64);
        for (unsigned s = 0; s < stages; s++) {
            const auto [h, m] = hm[s];
            snprintf(b, sizeof(b), "%-8u%-16llu%-16llu%-12llu%-12llu\n", s, (unsigned long long)h,
                     (unsigned long long)m, (unsigned long long)pct(h, h + m), (unsigned long long)pct(m, h + m));
            out += b;
        }
        return out + dashes(64) + "\n";
    }
    // The tables of one pipeline as the registers the test wrote say.
    std::string tables(const pipe_s& p, bool mpu, bool ic, bool dc) const {
        char b[512];
        std::string out = std::string("P4 Pipeline : ") + p.name + "\n";
        if (mpu) {
            out += "MPU cache :\n" + dashes(202);
            snprintf(b, sizeof(b), "%-6s", "Stage");
            out += b;
            for (int k = 0; k < 6; k++) {
                snprintf(b, sizeof(b), "%-12s%-12s", ("MPU" + std::to_string(k) + "-Hit").c_str(),
                         ("MPU" + std::to_string(k) + "-Miss").c_str());
                out += b;
            }
            snprintf(b, sizeof(b), "%-12s%-12s%-14s%-14s\n", "Total Hit", "Total Miss", "Total Hit%", "Total Miss%");
            out += b + dashes(202);
            for (unsigned s = 0; s < p.stages; s++) {
                snprintf(b, sizeof(b), "%-6u", s);
                out += b;
                uint64_t th = 0, tm = 0;
                for (int k = 0; k < 6; k++) {
                    const uint64_t m = p.stage + s * 0x40000 + 0x108c + k * 0x200;
                    const uint64_t h = word(m + 4) & 0xffff, mi = word(m) & 0xffff;
                    snprintf(b, sizeof(b), "%-12llu%-12llu", (unsigned long long)h, (unsigned long long)mi);
                    out += b;
                    th += h;
                    tm += mi;
                }
                snprintf(b, sizeof(b), "%-12llu%-12llu%-14llu%-14llu\n", (unsigned long long)th,
                         (unsigned long long)tm, (unsigned long long)pct(th, th + tm),
                         (unsigned long long)pct(tm, th + tm));
                out += b;
            }
            out += dashes(202) + "\n";
        }
        if (ic) {
            std::vector<std::pair<uint64_t, uint64_t>> hm;
            for (unsigned s = 0; s < p.stages; s++) {
                const uint64_t sb = p.stage + s * 0x40000;
                const uint64_t a = word(sb + 0x200c), m = word(sb + 0x2010);
                hm.push_back({a >= m ? a - m : 0, m});
            }
            out += hit_miss("Instruction cache :", p.stages, hm);
        }
        if (dc) {
            std::vector<std::pair<uint64_t, uint64_t>> hm;
            for (unsigned s = 0; s < p.stages; s++) {
                const uint64_t d = p.dcache + s * 0x100000;
                hm.push_back({word(d + 0x83004), word(d + 0x83008)});
            }
            out += hit_miss("Data cache :", p.stages, hm);
        }
        return out + "\n";
    }
    std::vector<std::string> args(std::vector<std::string> more) const {
        std::vector<std::string> a = {"show", "pipeline", "internal", "statistics", "cache", "-c", uuid(0)};
        a.insert(a.end(), more.begin(), more.end());
        return a;
    }
};

// The instruction cache's hit is its access word less its miss word, or 0
// when the card's words say fewer accesses than misses.
TEST_F(CacheStats, InstructionCacheOfIngress) {
    reg(k_ingress.stage + 0x200c, 10);
    reg(k_ingress.stage + 0x2010, 4);
    reg(k_ingress.stage + 0x40000 + 0x200c, 3);
    reg(k_ingress.stage + 0x40000 + 0x2010, 7);
    reg(k_ingress.stage + 3 * 0x40000 + 0x200c, 0xffffffff);
    reg(k_ingress.stage + 3 * 0x40000 + 0x2010, 1);
    auto r = tarvok(args({"-p", "ingress", "-i"}));
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, "\nP4 Pipeline : ingress\n" +
                         hit_miss("Instruction cache :", 4, {{6, 4}, {0, 7}, {0, 0}, {0xfffffffe, 1}}) + "\n");
}

// Every supported pipeline in order with all three tables; MPU words cut to
// their low 16 bits; a later stage of a data-DMA pipeline and its data cache.
TEST_F(CacheStats, AllPipelinesAllCaches) {
    reg(k_ingress.stage + 0x108c + 4, 0x10001);  // unit 0 hit: 1
    reg(k_ingress.stage + 0x108c, 0x20002);      // unit 0 miss: 2
    reg(k_egress.stage + 0x40000 + 0x1a8c + 4, 9);
    reg(k_sxdma.dcache + 7 * 0x100000 + 0x83004, 1);
    reg(k_sxdma.dcache + 7 * 0x100000 + 0x83008, 2);
    reg(k_uxdma1.stage + 7 * 0x40000 + 0x200c, 5);
    auto r = tarvok(args({}));
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, "\n" + tables(k_ingress, true, true, true) + tables(k_egress, true, true, true) +
                         tables(k_sxdma, true, true, true) + tables(k_uxdma0, true, true, true) +
                         tables(k_uxdma1, true, true, true));
    char totals[64];
    snprintf(totals, sizeof(totals), "%-12d%-12d%-14d%-14d\n", 1, 2, 33, 66);
    EXPECT_NE(r.out.find(totals), std::string::npos);
}

// The tables come in one order whatever the flags' order; a table not asked
// for is not printed.
TEST_F(CacheStats, CachesAskedFor) {
    reg(k_uxdma0.dcache + 0x83004, 7);
    reg(k_uxdma0.stage + 0x2010, 3);
    struct {
        std::vector<std::string> flags;
        bool mpu, ic, dc;
    } cases[] = {
        {{"-d"}, false, false, true},
        {{"-d", "-m"}, true, false, true},
        {{"-i", "-d", "-m"}, true, true, true},
    };
    for (const auto& c : cases) {
        auto a = c.flags;
        a.insert(a.begin(), {"-p", "uxdma0"});
        auto r = tarvok(args(a));
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, "\n" + tables(k_uxdma0, c.mpu, c.ic, c.dc)) << c.flags[0];
    }
}

// A pipeline the chip keeps no cache counters for, or no pipeline at all, is
// refused with the help before any card is asked.
TEST_F(CacheStats, UnknownPipelineRefused) {
    for (const char* name : {"rxdma", "txdma", "Ingress", "bogus"}) {
        emu::ctl("log clear");
        auto r = tarvok(args({"-p", name}));
        EXPECT_EQ(r.status, 255);
        EXPECT_EQ(r.err.rfind(std::string("ERROR - Invalid pipeline '") + name + "' specified\n", 0), 0u) << r.err;
        EXPECT_NE((r.out + r.err).find("--p4-pipeline"), std::string::npos) << r.out;
        EXPECT_TRUE(sent(0, JVX_EP_DEVICE, DEVICE_INFO_GET_OPCODE).empty());
    }
}

// Two cards: the tables follow each other with no card heading.
TEST_F(CacheStats, TwoCards) {
    auto r = tarvok({"show", "pipeline", "internal", "statistics", "cache", "-p", "egress", "-i"});
    EXPECT_EQ(r.status, 0) << r.err;
    const std::string one = "P4 Pipeline : egress\n" +
                            hit_miss("Instruction cache :", 4, {{0, 0}, {0, 0}, {0, 0}, {0, 0}}) + "\n";
    EXPECT_EQ(r.out, "\n" + one + one);
}

}  // namespace
