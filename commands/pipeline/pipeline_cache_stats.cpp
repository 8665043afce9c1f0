/*
 * Reads the hit and miss counters of the pipelines' stage caches straight from chip registers and
 * prints them. pipeline_cache_stats_get_cb first sets up the card's SDK access and resolves the
 * pipeline name to ids, refusing an unsupported one. It then maps every register page it will read
 * in one call and fills ctxt.stats[id][stage] in the header's slot layout.
 * print_pipeline_cache_stats walks the same ids and prints a table for each cache asked for. The
 * base tables and stage counts decide which pipelines and stages exist.
 */
#include "commands/pipeline/pipeline_cache_stats.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <string>
#include <vector>

#include "app/runtime/card_sdk.h"
#include "base/card_prefix.h"

namespace {

// Indexed by pipeline id. The names at ids 2 and 3 are never printed, since those ids are
// unsupported.
const char* const k_pipeline_names[PIPELINE_ID_COUNT] = {"ingress", "egress", "rxdma", "txdma",
                                                         "sxdma",   "uxdma0", "uxdma1"};
// Stage blocks (instruction and MPU caches), a stage every 0x40000; data
// caches, a stage every 0x100000. 0: the pipeline has no such block.
constexpr uint64_t k_stage_base[PIPELINE_ID_COUNT] = {0x41c40000, 0x41d40000, 0,         0,
                                                     0x230c0000, 0x32580000, 0x32780000};
constexpr uint64_t k_dcache_base[PIPELINE_ID_COUNT] = {0x41400000, 0x41800000, 0,         0,
                                                      0x22800000, 0x31400000, 0x31c00000};
constexpr uint64_t STAGE_STRIDE = 0x40000;
constexpr uint64_t DCACHE_STRIDE = 0x100000;
constexpr uint64_t ICACHE_ACCESS = 0x200c;  // accesses; hits are what the misses leave
constexpr uint64_t ICACHE_MISS = 0x2010;
constexpr uint64_t DCACHE_HIT = 0x83004;
constexpr uint64_t DCACHE_MISS = 0x83008;
constexpr uint64_t MPU_MISS = 0x108c;  // unit k's miss word; its hit word follows
constexpr uint64_t MPU_UNIT_STRIDE = 0x200;
constexpr uint64_t PAGE = 0x1000;

// Example: ingress (id 0) stage 2 starts at 0x41c40000 + 2 * 0x40000 = 0x41cc0000.
uint64_t stage_base(uint8_t id, uint32_t s) { return k_stage_base[id] + s * STAGE_STRIDE; }
uint64_t dcache_base(uint8_t id, uint32_t s) { return k_dcache_base[id] + s * DCACHE_STRIDE; }

// The ids the view covers: every supported one for "all", else the one named.
std::vector<uint8_t> pipeline_ids(const std::string& name) {
    // A name pipeline_name_to_id does not know yields PIPELINE_ID_INVALID; the get callback
    // refuses it and the printer skips it.
    if (name != "all") return {pipeline_name_to_id(name)};
    std::vector<uint8_t> ids;
    for (uint8_t id = 0; id < PIPELINE_ID_COUNT; id++) {
        if (pipeline_cache_supported(id)) ids.push_back(id);
    }
    return ids;
}

// Whole percent, truncated: 1 of 3 gives 33. An empty total gives 0 instead of dividing by zero.
uint64_t percent(uint64_t part, uint64_t whole) { return whole ? part * 100 / whole : 0; }

void separator(int n) { printf("%s\n", std::string(static_cast<size_t>(n), '-').c_str()); }

// at is the cache's hit slot and its miss slot is at + 1; only the pipeline's own stage count is
// shown.
void hit_miss_table(const char* title, const pipeline_cache_stats_ctxt_s& ctxt, uint8_t id, size_t at) {
    printf("%s\n", title);
    separator(64);
    printf("%-8s%-16s%-16s%-12s%-12s\n", "Stage", "Hit", "Miss", "Hit%", "Miss%");
    separator(64);
    for (uint32_t s = 0; s < pipeline_stage_count(id); s++) {
        const uint64_t hit = ctxt.stats[id][s].c[at];
        const uint64_t miss = ctxt.stats[id][s].c[at + 1];
        printf("%-8u%-16" PRIu64 "%-16" PRIu64 "%-12" PRIu64 "%-12" PRIu64 "\n", s, hit, miss,
               percent(hit, hit + miss), percent(miss, hit + miss));
    }
    separator(64);
    printf("\n");
}

// Each row adds the six units' 16-bit counts into the stage totals, and the total percentages are
// taken from those sums.
void mpu_table(const pipeline_cache_stats_ctxt_s& ctxt, uint8_t id) {
    printf("MPU cache :\n");
    separator(202);
    printf("%-6s", "Stage");
    for (uint32_t k = 0; k < PIPELINE_MPU_UNITS; k++) {
        const std::string unit = "MPU" + std::to_string(k);
        printf("%-12s%-12s", (unit + "-Hit").c_str(), (unit + "-Miss").c_str());
    }
    printf("%-12s%-12s%-14s%-14s\n", "Total Hit", "Total Miss", "Total Hit%", "Total Miss%");
    separator(202);
    for (uint32_t s = 0; s < pipeline_stage_count(id); s++) {
        printf("%-6u", s);
        uint64_t hits = 0;
        uint64_t misses = 0;
        for (uint32_t k = 0; k < PIPELINE_MPU_UNITS; k++) {
            const uint64_t hit = ctxt.stats[id][s].c[2 * k];
            const uint64_t miss = ctxt.stats[id][s].c[2 * k + 1];
            printf("%-12" PRIu64 "%-12" PRIu64, hit, miss);
            hits += hit;
            misses += miss;
        }
        printf("%-12" PRIu64 "%-12" PRIu64 "%-14" PRIu64 "%-14" PRIu64 "\n", hits, misses,
               percent(hits, hits + misses), percent(misses, hits + misses));
    }
    separator(202);
    printf("\n");
}

}  // namespace

// Ids 2 and 3 have no name here, so neither can be selected by name.
uint8_t pipeline_name_to_id(const std::string& name) {
    static const std::pair<const char*, uint8_t> known[] = {
        {"ingress", 0}, {"egress", 1}, {"sxdma", 4}, {"uxdma0", 5}, {"uxdma1", 6}};
    for (const auto& [n, id] : known) {
        if (name == n) return id;
    }
    return PIPELINE_ID_INVALID;
}

bool pipeline_cache_supported(uint8_t id) {
    // The bound test comes first, so the table reads never index past the arrays. Mask 0x73 has
    // bits 0, 1, 4, 5 and 6 set, the same ids that have both base addresses.
    return id < PIPELINE_ID_COUNT && k_dcache_base[id] != 0 && (0x73u >> id & 1) && k_stage_base[id] != 0;
}

uint32_t pipeline_stage_count(uint8_t id) {
    // Mask 0x6c covers ids 2, 3, 5 and 6, which get 8 stages, and 0x03 covers ids 0 and 1, which
    // get 4. Any other id, sxdma's 4 among them, also gets 8, so ingress shows stages 0 to 3.
    if (0x6cu >> id & 1) return 8;
    if (0x03u >> id & 1) return 4;
    return 8;
}

void pipeline_cache_stats_get_cb(pipeline_cache_stats_ctxt_s& ctxt) {
    // Register reads need the SDK set up first; ctxt.error is handed to card_sdk_init and not set
    // here.
    if (card_sdk_init(ctxt.card, ctxt.error) < 0) {
        ctxt.status = -1;
        return;
    }
    const std::vector<uint8_t> ids = pipeline_ids(ctxt.pipeline);
    for (uint8_t id : ids) {
        // Only a name that pipeline_name_to_id does not know can fail here, because "all" yields
        // supported ids alone.
        if (!pipeline_cache_supported(id)) {
            ctxt.status = -1;
            ctxt.error =
                nic_msg_format(ctxt.card, "ERROR - Specified pipeline " + ctxt.pipeline + " is not supported\n");
            return;
        }
    }
    // The counters lie megabytes apart: the pages the reads below touch are
    // mapped side by side, and in one go.
    std::vector<uint64_t> pages;
    for (uint8_t id : ids) {
        for (uint32_t s = 0; s < pipeline_stage_count(id); s++) {
            // Each block's reads fall in one page. The six MPU units' words run from +0x108c to
            // +0x1a90, all in the page at +0x1000, and each cache's counter pair also shares a
            // page. Example: ingress stage 2's MPU page is 0x41cc1000.
            if (ctxt.mpu) pages.push_back((stage_base(id, s) + MPU_MISS) & ~(PAGE - 1));
            if (ctxt.icache) pages.push_back((stage_base(id, s) + ICACHE_ACCESS) & ~(PAGE - 1));
            if (ctxt.dcache) pages.push_back((dcache_base(id, s) + DCACHE_HIT) & ~(PAGE - 1));
        }
    }
    // Sorting and then unique drops pages asked for twice before they are mapped.
    std::sort(pages.begin(), pages.end());
    pages.erase(std::unique(pages.begin(), pages.end()), pages.end());
    card_sdk_regs_window(pages);

    for (uint8_t id : ids) {
        for (uint32_t s = 0; s < pipeline_stage_count(id); s++) {
            auto& c = ctxt.stats[id][s].c;
            const uint64_t sb = stage_base(id, s);
            if (ctxt.icache) {
                const uint32_t access = pal_reg_rd32(sb + ICACHE_ACCESS);
                const uint32_t miss = pal_reg_rd32(sb + ICACHE_MISS);
                // Hit is accesses minus misses, held at 0 when misses exceed accesses rather than
                // wrapping.
                c[PIPELINE_ICACHE_HIT] = access >= miss ? access - miss : 0;
                c[PIPELINE_ICACHE_HIT + 1] = miss;
            }
            if (ctxt.dcache) {
                const uint64_t db = dcache_base(id, s);
                c[PIPELINE_DCACHE_HIT] = pal_reg_rd32(db + DCACHE_HIT);
                c[PIPELINE_DCACHE_HIT + 1] = pal_reg_rd32(db + DCACHE_MISS);
            }
            if (ctxt.mpu) {
                for (uint32_t k = 0; k < PIPELINE_MPU_UNITS; k++) {
                    const uint64_t m = sb + MPU_MISS + k * MPU_UNIT_STRIDE;
                    // Unit k's miss word is at +0x108c + k * 0x200 and its hit word 4 bytes later,
                    // and only the low 16 bits of each are kept. For k = 2 these are +0x148c and
                    // +0x1490.
                    c[2 * k] = pal_reg_rd32(m + 4) & 0xffff;
                    c[2 * k + 1] = pal_reg_rd32(m) & 0xffff;
                }
            }
        }
    }
    ctxt.status = 0;
}

// Unsupported ids are skipped without a message, because the get callback already refused them.
// Tables come in the order MPU, instruction cache, data cache.
void print_pipeline_cache_stats(const pipeline_cache_stats_ctxt_s& ctxt) {
    for (uint8_t id : pipeline_ids(ctxt.pipeline)) {
        if (!pipeline_cache_supported(id)) continue;
        printf("P4 Pipeline : %s\n", k_pipeline_names[id]);
        if (ctxt.mpu) mpu_table(ctxt, id);
        if (ctxt.icache) hit_miss_table("Instruction cache :", ctxt, id, PIPELINE_ICACHE_HIT);
        if (ctxt.dcache) hit_miss_table("Data cache :", ctxt, id, PIPELINE_DCACHE_HIT);
        printf("\n");
    }
}
