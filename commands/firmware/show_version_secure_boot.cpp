// tarvok show version firmware internal secure-boot: each card's secure-boot
// chain (the sarnoc firmware, bootloader-1, bootloader-31 and the life-cycle
// state with its fuses), asked of the card's flash service directly. Text
// only.
#include <cinttypes>
#include <cstdio>
#include <string>

#include "app/runtime/card_ipc.h"
#include "app/runtime/card_run.h"
#include "base/text_field.h"
#include "cardmsg/jvx_flash_msg.h"
#include "commands/firmware/show_version.h"

namespace {

// The deadline handed to the card runner for one card's whole query: the channel open, the
// card-information exchange and up to four record exchanges all fall under it.
constexpr int k_secure_boot_timeout_s = 10;
constexpr size_t k_separator_width = 60;

// Worded so that a failure of this exchange is reported with the name CARD_INFO_GET and the words
// "get card information".
constexpr auto k_card_info_msg = k_fwupdate_card_info_get_msg.worded("CARD_INFO_GET", "get card information");

// The records in the order they are asked, each with the words of its
// failure texts.
struct secure_image_query_s {
    // The word sent with the request, which is also the case that secure_image_store picks to keep
    // the response.
    uint32_t type;
    card_msg_def_s<fwupdate_word_s, fwupdate_secure_image_info_get_rsp_s> msg;
};
// secure_boot_query walks these in this order and stops at the first failure. A card whose bl1
// exchange fails therefore keeps its sarnoc values but ends with the bl1 error.
constexpr secure_image_query_s k_queries[] = {
    {FWUPDATE_SECURE_IMAGE_SARNOC, k_secure_image_info_get_msg.worded("SECURE_IMAGE_INFO_GET", "get sarnoc firmware")},
    {FWUPDATE_SECURE_IMAGE_BL1, k_secure_image_info_get_msg.worded("SECURE_IMAGE_INFO_GET", "get boot loader 1")},
    {FWUPDATE_SECURE_IMAGE_BL31, k_secure_image_info_get_msg.worded("SECURE_IMAGE_INFO_GET", "get boot loader 31")},
    {FWUPDATE_SECURE_IMAGE_FUSES, k_secure_image_info_get_msg.worded("SECURE_IMAGE_INFO_GET", "get LCS")},
};

// Every record arrives in the same response layout, and each type copies only its own fields. A
// type outside the four leaves the context unchanged. The two partition fields are read from the
// same response members for sarnoc and bl1, but are kept apart per image.
void secure_image_store(show_secure_boot_fw_ctxt_s& c, uint32_t type, const fwupdate_secure_image_info_get_rsp_s& r) {
    switch (type) {
        case FWUPDATE_SECURE_IMAGE_SARNOC:
            c.sarnoc_version = r.sarnoc_version;
            c.sarnoc_ar_version = r.sarnoc_ar_version;
            c.sarnoc_ar_counter = r.sarnoc_ar_nv_count;
            c.sarnoc_next_partition = r.next_boot_partition;
            c.sarnoc_current_partition = r.current_boot_partition;
            break;
        case FWUPDATE_SECURE_IMAGE_BL1:
            c.bl1_version = r.bl1_version;
            c.bl1_ar_version = r.bl1_ar_version;
            c.bl1_ar_counter = r.bl1_ar_nv_count;
            c.bl1_next_partition = r.next_boot_partition;
            c.bl1_current_partition = r.current_boot_partition;
            break;
        case FWUPDATE_SECURE_IMAGE_BL31:
            // The text ends within its field, so a field the card filled
            // whole loses its last byte to the terminator.
            c.bl31_version = jvx_text_field(r.bl31_version).substr(0, sizeof(r.bl31_version) - 1);
            break;
        case FWUPDATE_SECURE_IMAGE_FUSES:
            c.lcs_current = r.lcs_boot_state;
            c.lcs_next = r.lcs_next_state;
            c.fuse = r.fuse;
            c.sarnoc_enable = r.sarnoc_enable;
            c.bl1_fuse = r.bl1_current_fuse;
            break;
    }
}

// Returns the first failure's text, or empty when every exchange succeeded. Values stored before a
// failure stay in c.
std::string secure_boot_query(show_secure_boot_fw_ctxt_s& c) {
    card_ipc_channel_s ch;
    std::string err = card_ipc_open(&ch, c.card);
    if (!err.empty()) return err;
    fwupdate_card_info_get_rsp_s info{};
    err = card_ipc_exchange(&ch, c.card, k_card_info_msg, fwupdate_card_info_get_req_s{}, &info);
    if (!err.empty()) return err;
    c.secure_boot = info.secure_boot;
    // A card with secure_boot 0 is asked nothing more, so its record fields keep their zero
    // defaults. The text view checks the same byte and prints only the not-running line.
    if (c.secure_boot == 0) return "";
    for (const auto& q : k_queries) {
        fwupdate_secure_image_info_get_rsp_s rsp{};
        err = card_ipc_exchange(&ch, c.card, q.msg, fwupdate_word_s{q.type}, &rsp);
        if (!err.empty()) return err;
        secure_image_store(c, q.type, rsp);
    }
    return "";
}

// All four formatters indent by two and pad labels to 36 columns, so the colons line up within a
// card's block whatever the value's format.
void row_u64(const char* label, uint64_t v) { printf("  %-36s : %" PRIu64 "\n", label, v); }
void row_u(const char* label, unsigned v) { printf("  %-36s : %u\n", label, v); }
void row_s(const char* label, const std::string& v) { printf("  %-36s : %s\n", label, v.c_str()); }
void row_x(const char* label, unsigned v) { printf("  %-36s : 0x%x\n", label, v); }

// sarnoc and bl1 share this because both records carry the same five values. The parameters take
// current before next, which is also the printed order.
void image_rows(uint64_t version, uint64_t ar_version, unsigned current, unsigned next, uint64_t ar_counter) {
    row_u64("Version", version);
    row_u64("Anti-rollback version", ar_version);
    row_u("Current partition", current);
    row_u("Next boot partition", next);
    row_u64("Anti-rollback counter", ar_counter);
}

}  // namespace

// Values 0 to 4 index the names, so 3 gives "prod"; 5 or 255 give "unknown".
const char* secure_boot_lcs_name(uint8_t lcs) {
    static const char* const k_names[] = {"disabled", "open", "soft_prod", "prod", "rip"};
    return lcs < std::size(k_names) ? k_names[lcs] : "unknown";
}

void show_secure_boot_fw_cb(show_secure_boot_fw_ctxt_s& ctxt) {
    ctxt.error = secure_boot_query(ctxt);
    // The status follows the error text alone: any non-empty text makes it -1.
    ctxt.status = ctxt.error.empty() ? 0 : -1;
}

void show_secure_boot_fw_text(const show_secure_boot_fw_ctxt_s& c) {
    printf("NIC  : %s (%s)\n%s\n", c.card.uuid.c_str(), c.card.bdf.c_str(),
           std::string(k_separator_width, '-').c_str());
    if (c.secure_boot == 0) {
        fputs("Secure firmware is not running\n\n", stdout);
        return;
    }
    // The heading's spelling is the system's own.
    fputs("Sarnoc firmare:\n", stdout);
    image_rows(c.sarnoc_version, c.sarnoc_ar_version, c.sarnoc_current_partition, c.sarnoc_next_partition,
               c.sarnoc_ar_counter);
    fputs("\nBootLoader-1 (bl1):\n", stdout);
    image_rows(c.bl1_version, c.bl1_ar_version, c.bl1_current_partition, c.bl1_next_partition, c.bl1_ar_counter);
    fputs("\nBootLoader-31 (bl31):\n", stdout);
    // The bl31 text comes from the card, so it passes through text_safe before it is printed.
    row_s("Version", text_safe(c.bl31_version));
    fputs("\nLife cycle state (LCS):\n", stdout);
    row_s("Current boot state", secure_boot_lcs_name(c.lcs_current));
    row_s("Next boot state", secure_boot_lcs_name(c.lcs_next));
    // The fuse values are shown in hex, while the versions and counters above are shown in
    // decimal.
    row_x("Fuse", c.fuse);
    row_x("Sarnoc enable", c.sarnoc_enable);
    row_x("Bootloader1 fuse", c.bl1_fuse);
    fputs("\n", stdout);
}

int ShowVersionFwInternalSecBootCmd::Run(const std::vector<std::string>& args) {
    // There is no fill and no lock here: each context needs only its card. The runner prints
    // errors with a blank line before the first and after them, and calls the text view per card.
    return card_view_run<show_secure_boot_fw_ctxt_s>(this, {
        .work = {.cb = show_secure_boot_fw_cb, .timeout_s = k_secure_boot_timeout_s},
        .errors = {.blank_before_first = true, .blank_after = true},
        .text = show_secure_boot_fw_text,
    });
}
