/*
 * Entry points for command workers over the sdk::lib dispatch layer. card_sdk_map silences traces,
 * maps the resource function's BARs through palx86, then runs the once-per-process pal_init for
 * the x86_64 platform. The register and memory helpers forward to the dispatchers, casting away
 * const where the slots take mutable buffers. The two page-list functions only prepare the calling
 * thread's register mappings through palx86.
 */
#include "sdk/lib/pal/card_sdk.h"

#include <sys/mman.h>

#include "sdk/lib/logger/logger.h"
#include "sdk/platform/pal/src/ipc/x86_64/palx86.h"

card_sdk_map_e card_sdk_map(const std::string& rsc_bdf) {
    // Card-side layers stay silent while commands run.
    logger_init(null_logger_cb_);
    if (palx86_init_with_rsc_bdf(rsc_bdf.c_str()) != 0) return CARD_SDK_MAP_BARS_FAILED;
    if (sdk::lib::pal_init(sdk::platform::PLATFORM_TYPE_X86_64, nullptr) != sdk::lib::PAL_RET_OK) {
        return CARD_SDK_MAP_PAL_FAILED;
    }
    return CARD_SDK_MAP_OK;
}

void card_sdk_regs_prefault(const std::vector<uint64_t>& pages) {
    constexpr uint64_t k_page = 4096;
    if (!palx86ctx.initialised) return;
    // Pages are grouped into runs of adjacent ones, one madvise each: for 0x1000, 0x2000, 0x5000,
    // j stops at index 2, giving an 8192-byte run at 0x1000, then a 4096-byte run at 0x5000.
    for (size_t i = 0; i < pages.size();) {
        size_t j = i + 1;
        while (j < pages.size() && pages[j] == pages[j - 1] + k_page) j++;
        const uint64_t len = (j - i) * k_page;
        uint8_t* va;
        // A run that palx86_window_va does not resolve is skipped; the first madvise refusal ends
        // the whole loop.
        if (palx86_window_va(palx86ctx.regs, pages[i], len, &va) && madvise(va, len, MADV_POPULATE_READ) != 0) return;
        i = j;
    }
}

void card_sdk_regs_window(const std::vector<uint64_t>& pages) { palx86_regs_window_set(pages.data(), pages.size()); }

uint32_t pal_reg_rd32(uint64_t pa) {
    // Starts at 0 and the dispatcher's result is dropped, so a read through an empty slot returns
    // 0.
    uint32_t word = 0;
    sdk::lib::pal_reg_read(pa, &word, 1);
    return word;
}

int32_t pal_reg_rd32w(uint64_t pa, uint32_t* data, uint32_t num_words) {
    return sdk::lib::pal_reg_read(pa, data, num_words);
}

int32_t pal_reg_wr32(uint64_t pa, uint32_t value) { return sdk::lib::pal_reg_write(pa, &value, 1); }

// The dispatch slots take mutable buffers; writes never change them.
int32_t pal_reg_wr32w(uint64_t pa, const uint32_t* data, uint32_t num_words) {
    return sdk::lib::pal_reg_write(pa, const_cast<uint32_t*>(data), num_words);
}

int32_t pal_mem_rd(uint64_t pa, uint8_t* buffer, uint64_t size, uint32_t flags) {
    return sdk::lib::pal_mem_read(pa, buffer, size, flags);
}

int32_t pal_mem_wr(uint64_t pa, const uint8_t* buffer, uint64_t size, uint32_t flags) {
    return sdk::lib::pal_mem_write(pa, const_cast<uint8_t*>(buffer), size, flags);
}

// flags is accepted and not passed on.
void* pal_mem_map(uint64_t pa, uint64_t size, uint32_t) { return sdk::lib::pal_mem_map(pa, size); }
