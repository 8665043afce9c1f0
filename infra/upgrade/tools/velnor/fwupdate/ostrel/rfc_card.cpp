// What the card knows about itself: image versions, partition metadata and
// signed metadata, the partition list, the firmware selection.
#include <cstring>
#include <string>
#include <vector>

#include "base/text_field.h"
#include "infra/upgrade/tools/velnor/fwupdate/ostrel/fw_manifest.h"
#include "infra/upgrade/tools/velnor/fwupdate/ostrel/rfc.h"

namespace {

// A version group: its file prefix, its keys in record order with the reply
// slot of each, and the order of the keys in its file.
struct version_group_s {
    // Version group id sent in the request; it tells the card which set of reply slots to fill.
    uint32_t group;
    // Start of the output file name, which becomes "<prefix>-<file_name>.txt", for example
    // "suc-versions.txt" when file_name is "versions".
    const char* prefix;
    const char* failure;  // traced when the group's request fails
    // How many entries of keys, slots and file_order are used; it must equal the length of the
    // rfc_image_version_info_u array that members returns (4, 4, 5 and 14 in the table below).
    size_t count;
    // Key names in record order: keys[i] names the record member i, and this array is not indexed
    // by reply slot.
    const char* keys[FWUPDATE_VERSION_SLOTS];
    // slots[i] is the reply slot that holds the text for record member i, so the reply order can
    // differ from the record order without moving the keys.
    uint8_t slots[FWUPDATE_VERSION_SLOTS];
    // file_order[j] is the record index written as the j-th line of the file; the slot is then
    // looked up through slots.
    uint8_t file_order[FWUPDATE_VERSION_SLOTS];  // record indexes
    // Returns the first element of this group's string array in the record, so version_group_get
    // can fill it by record index.
    std::string* (*members)(rfc_image_version_info_u& v);
};

// Two remappings are in use: secure writes its file in record order 0, 1, 4, 2, 3 (softrom_0,
// softrom_1, Uboottpl, Gold Ubootspl, Gold Zephyr), and soc swaps slots 4/5 and 11/12, so record 4
// "DTB-A Name" reads reply slot 5 and record 5 "DTB-A" reads slot 4.
const version_group_s k_version_groups[] = {
    {FWUPDATE_VERSION_GROUP_SUC, "suc", "Failed to get suc version", 4,
     {"uboot_a", "app_a", "uboot_b", "app_b"}, {0, 1, 2, 3}, {0, 1, 2, 3},
     [](rfc_image_version_info_u& v) { return v.suc; }},
    {FWUPDATE_VERSION_GROUP_FPGA, "fpga", "Failed to get fpga version", 4,
     {"fpga_boot_a", "fpga_cfg_a", "fpga_boot_b", "fpga_cfg_b"}, {0, 1, 2, 3}, {0, 1, 2, 3},
     [](rfc_image_version_info_u& v) { return v.fpga; }},
    {FWUPDATE_VERSION_GROUP_SECURE, "sri", "Failed to get secure image version", 5,
     {"softrom_0", "softrom_1", "Gold Ubootspl", "Gold Zephyr", "Uboottpl"}, {0, 1, 2, 3, 4}, {0, 1, 4, 2, 3},
     [](rfc_image_version_info_u& v) { return v.secure; }},
    // The card sends each bank's DTB version before its name; the record
    // keeps the name first.
    {FWUPDATE_VERSION_GROUP_SOC, "soc", "Failed to get non-secure image version", 14,
     {"Sarnoc-A", "Ubootspl-A", "Uboot-A", "Zephyr-A", "DTB-A Name", "DTB-A", "Oprom-A", "Sarnoc-B", "Ubootspl-B",
      "Uboot-B", "Zephyr-B", "DTB-B Name", "DTB-B", "Oprom-B"},
     {0, 1, 2, 3, 5, 4, 6, 7, 8, 9, 10, 12, 11, 13},
     {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13},
     [](rfc_image_version_info_u& v) { return v.soc; }},
};

std::string slot_text(const fwupdate_version_info_get_rsp_s& r, uint8_t slot) { return jvx_text_field(r.slot[slot]); }

// Asks the card for one version group; fills info when file_name is null, and otherwise writes the
// group's file. A null info together with a null file_name only checks that the exchange works.
sdk::sdk_ret_t version_group_get(const rfc_client_s& rc, const char* bdf, const char* file_name, const version_group_s& g,
                                 rfc_image_version_info_u* info) {
    rfc_xchg_buf_s buf{};
    const fwupdate_version_info_get_req_s q{g.group};
    // The request and the reply share buf: the reply is read back from the same bytes after
    // rfc_exchange.
    buf.put(q);
    rfc_xchg_s x;
    if (!rfc_exchange(rc, bdf, k_fwupdate_version_info_get_msg, buf.bytes, x)) {
        // x.opened separates a failure after the channel was opened (IPC error) from a failure to
        // open it at all.
        return x.opened ? sdk::SDK_RET_IPC_OP_ERR : sdk::SDK_RET_ERR;
    }
    const auto r = buf.get<fwupdate_version_info_get_rsp_s>();
    if (!file_name) {
        if (info) {
            std::string* members = g.members(*info);
            // Entry i of the record is taken from reply slot g.slots[i], so record order wins over
            // the card's order.
            for (size_t i = 0; i < g.count; i++) members[i] = slot_text(r, g.slots[i]);
        }
        return sdk::SDK_RET_OK;
    }
    FILE* f = rfc_output_file_open(rc, std::string(g.prefix) + "-" + file_name + ".txt");
    if (!f) return sdk::SDK_RET_IPC_OP_ERR;
    fputs("{\n", f);
    for (size_t i = 0; i < g.count; i++) {
        const uint8_t k = g.file_order[i];
        // One "key": "text" line per member, in file_order, with keys and slots both indexed by
        // record index k.
        fprintf(f, "\"%s\": \"%s\",\n", g.keys[k], slot_text(r, g.slots[k]).c_str());
    }
    fputs("}\n", f);
    fclose(f);
    return sdk::SDK_RET_OK;
}

bool in(uint32_t v, std::initializer_list<uint32_t> set) {
    for (uint32_t s : set) {
        if (v == s) return true;
    }
    return false;
}

// The partitions that carry signed metadata.
bool signed_partition(uint32_t partition) {
    return in(partition, {FLASH_PARTITION_SUC_APP, FLASH_PARTITION_SOC_GOLD_ZEPHYR, FLASH_PARTITION_SARNOCFW,
                          FLASH_PARTITION_SOC_ZEPHYR});
}

}  // namespace

// Queries the groups in table order: suc, fpga, secure, soc. The first failure is traced with that
// group's text and ends the run, so files or info fields from earlier groups stay written.
sdk::sdk_ret_t rfc_version_info_get(const rfc_client_s& rc, const char* bdf, const char* file_name, rfc_image_version_info_u* info) {
    for (const auto& g : k_version_groups) {
        sdk::sdk_ret_t status = version_group_get(rc, bdf, file_name, g, info);
        if (status != sdk::SDK_RET_OK) {
            RFC_TRACE(rc, TRACE_LEVEL_ERROR, "%s", g.failure);
            return status;
        }
    }
    return sdk::SDK_RET_OK;
}

// Writes one partition's metadata to "<name>.txt". running is passed to the card unchanged in the
// request.
sdk::sdk_ret_t rfc_partition_metadata(const rfc_client_s& rc, uint32_t partition, const char* bdf, uint8_t running) {
    // SUC and FPGA partitions are refused before any exchange and get SDK_RET_FILE_OPEN_ERR, not
    // an argument error.
    if (in(partition, {FLASH_PARTITION_SUC_BOOT, FLASH_PARTITION_SUC_APP, FLASH_PARTITION_FPGA_BOOT,
                       FLASH_PARTITION_FPGA_CFG, FLASH_PARTITION_FPGA_GOLD_CFG})) {
        RFC_TRACE(rc, TRACE_LEVEL_ERROR, "partition id %d not supported to get metadata", static_cast<int>(partition));
        return sdk::SDK_RET_FILE_OPEN_ERR;
    }
    const char* name = flash_partition_to_name(partition);
    rfc_xchg_buf_s buf{};
    const fwupdate_meta_data_get_req_s q{partition, running, {}};
    buf.put(q);
    rfc_xchg_s x;
    // Names the partition in the exchange so that rfc_exchange failures can refer to it.
    x.object = name;
    if (!rfc_exchange(rc, bdf, k_fwupdate_meta_data_get_msg, buf.bytes, x)) return rfc_xchg_status(x);
    const auto r = buf.get<fwupdate_meta_data_get_rsp_s>();
    FILE* f = rfc_output_file_open(rc, std::string(name) + ".txt");
    if (!f) return sdk::SDK_RET_FILE_OPEN_ERR;
    // The branch depends on the partition the card names in its reply, not on the partition
    // requested.
    if (r.partition == FLASH_PARTITION_SOC_DTB || r.partition == FLASH_PARTITION_SOC_FWCFG) {
        // Card texts, quoted: a '"' in a profile name must not break the file
        // the version report reads as JSON.
        fprintf(f, "{\n\"profile_name\": %s,\n\"version\": %s\n}\n", fw_json_quote(jvx_text_field(r.profile)).c_str(),
                fw_json_quote(jvx_text_field(r.version)).c_str());
    } else {
        // Copies at most FWUPDATE_META_DATA_MAX bytes even when the card's len is larger, so the
        // copy never reads past r.data.
        fwrite(r.data, 1, r.len < FWUPDATE_META_DATA_MAX ? r.len : FWUPDATE_META_DATA_MAX, f);
    }
    fclose(f);
    return sdk::SDK_RET_OK;
}

// Signed metadata goes to "<name>_signed.txt". The IPC channel is opened before the partition is
// checked, so an unsupported partition still opens it.
sdk::sdk_ret_t rfc_partition_signed_metadata(const rfc_client_s& rc, uint32_t partition, const char* bdf) {
    if (fwupdate_ipc_open(rc, bdf) != sdk::SDK_RET_OK) return sdk::SDK_RET_ERR;
    if (!signed_partition(partition)) {
        RFC_TRACE(rc, TRACE_LEVEL_ERROR, "read signed meta data not supported for %u", partition);
        return sdk::SDK_RET_INVALID_ARG;
    }
    const char* name = flash_partition_to_name(partition);
    rfc_xchg_buf_s buf{};
    const fwupdate_signed_meta_data_get_req_s q{partition};
    buf.put(q);
    rfc_xchg_s x;
    x.object = name;
    if (!rfc_exchange(rc, bdf, k_fwupdate_signed_meta_data_get_msg, buf.bytes, x)) return rfc_xchg_status(x);
    const auto r = buf.get<fwupdate_signed_meta_data_get_rsp_s>();
    FILE* f = rfc_output_file_open(rc, std::string(name) + "_signed.txt");
    if (!f) return sdk::SDK_RET_FILE_OPEN_ERR;
    // Copies raw card bytes with the same length clamp as the unsigned metadata.
    fwrite(r.data, 1, r.len < FWUPDATE_META_DATA_MAX ? r.len : FWUPDATE_META_DATA_MAX, f);
    fclose(f);
    return sdk::SDK_RET_OK;
}

namespace {

// Turns a slot number into its letter, or "NA" when flash_slot_letter has none for it.
const char* slot_or_na(uint32_t slot) {
    const char* letter = flash_slot_letter(slot);
    return letter ? letter : "NA";
}

// Prints the table to stdout; the 155-dash rule roughly matches the sum of the column widths.
void partition_table_print(const std::vector<flash_partition_info_s>& parts) {
    const std::string dashes(155, '-');
    printf("%s\n", dashes.c_str());
    printf("%-10s %-20s %-10s %-20s %-10s %-10s %-10s %-15s %s\n", "Id", "Name", "Type", "Type Name", "Size",
           "Running", "Startup", "Upgradable", "Version");
    printf("%s\n", dashes.c_str());
    for (const auto& p : parts) {
        // rsvd is shown as the type id and rsvd2 == 1 as "Upgradable", the same fields the file
        // lines print as type_id and upgrade-support.
        printf("%-10d %-20s %-10d %-20s %-10lx %-10s %-10s %-15s %s\n", p.id,
               text_safe(jvx_text_field(p.name)).c_str(), static_cast<int>(p.rsvd),
               text_safe(jvx_text_field(p.image_type)).c_str(), static_cast<unsigned long>(p.size),
               slot_or_na(p.running), slot_or_na(p.startup), p.rsvd2 == 1 ? "Y" : "N",
               text_safe(jvx_text_field(p.version)).c_str());
    }
}

}  // namespace

// Writes every listed partition to partition_info.txt and sets found when partition appears. found
// is only ever set to true, so the caller must clear it first. Passing FLASH_PARTITION_INVALID
// prints the full table instead of searching.
sdk::sdk_ret_t rfc_partition_info(const rfc_client_s& rc, const char* bdf, uint32_t partition, bool& found) {
    auto unlisted = [](uint32_t p) {
        return in(p, {FLASH_PARTITION_SOC_PARTITION_TABLE, FLASH_PARTITION_RUNTIME_LOG, FLASH_PARTITION_COREDUMP,
                      FLASH_PARTITION_FPGA_BOOT, FLASH_PARTITION_XCVR_EEPROM, FLASH_PARTITION_FPGA_GOLD_CFG});
    };
    // An unlisted partition is refused before any exchange, and found is left as it was.
    if (unlisted(partition)) {
        RFC_TRACE(rc, TRACE_LEVEL_ERROR, "Get partition info is not supported for partition id %u", partition);
        return sdk::SDK_RET_ERR;
    }
    rfc_xchg_buf_s buf{};
    const flash_partition_req_s count_q{0, {}, FLASH_PARTITION_COUNT};
    buf.put(count_q);
    rfc_xchg_s x;
    if (!rfc_exchange(rc, bdf, k_fwupdate_partition_count_msg, buf.bytes, x)) return rfc_xchg_status(x);
    // The count is the first reply byte, so at most 255 partitions are walked.
    const uint8_t count = buf.bytes[0];
    FILE* f = rfc_output_file_open(rc, "partition_info.txt");
    if (!f) return sdk::SDK_RET_FILE_OPEN_ERR;
    std::vector<flash_partition_info_s> parts;
    for (uint32_t i = 0; i < count; i++) {
        // The loop index is used directly as the partition id, so unlisted ids are skipped without
        // asking the card.
        if (unlisted(i)) continue;
        buf = {};
        const flash_partition_req_s q{static_cast<uint8_t>(i), {}, FLASH_PARTITION_INFO};
        buf.put(q);
        rfc_xchg_s one;
        if (!rfc_exchange(rc, bdf, k_fwupdate_partition_info_msg, buf.bytes, one)) {
            // The file is closed on failure. Lines written for earlier partitions stay in it.
            fclose(f);
            return rfc_xchg_status(one);
        }
        const auto r = buf.get<flash_partition_info_rsp_s>();
        const flash_partition_info_s& p = r.info;
        fprintf(f,
                "id: %-2d  id_name:%-20s  type_id:%-2d  type_name:%-20s  partition_size:%-10lx  running:%-2d  "
                "startup:%-2d  upgrade-support:%-2d  version:%s\n",
                p.id, jvx_text_field(p.name).c_str(), static_cast<int>(p.rsvd), jvx_text_field(p.image_type).c_str(),
                static_cast<unsigned long>(p.size), static_cast<int>(p.running), static_cast<int>(p.startup),
                static_cast<int>(p.rsvd2), jvx_text_field(p.version).c_str());
        parts.push_back(p);
        if (partition != FLASH_PARTITION_INVALID && static_cast<uint32_t>(p.id) == partition) found = true;
    }
    // The table is printed only after all partitions were read, so a failed exchange prints
    // nothing.
    if (partition == FLASH_PARTITION_INVALID) partition_table_print(parts);
    fclose(f);
    return sdk::SDK_RET_OK;
}

// Reads a partition's size from its info record. A reply with a different id counts as not found,
// and *size is left unchanged.
sdk::sdk_ret_t rfc_partition_size_get(const rfc_client_s& rc, uint32_t partition, const char* bdf, uint64_t* size) {
    rfc_xchg_buf_s buf{};
    // The partition id is cut to 8 bits, so an id above 255 is reported as not found by the id
    // check below.
    buf.put(flash_partition_req_s{static_cast<uint8_t>(partition), {}, FLASH_PARTITION_INFO});
    rfc_xchg_s x;
    if (!rfc_exchange(rc, bdf, k_fwupdate_partition_info_msg, buf.bytes, x)) return rfc_xchg_status(x);
    const auto r = buf.get<flash_partition_info_rsp_s>();
    if (static_cast<uint32_t>(r.info.id) != partition) return sdk::SDK_RET_ENTRY_NOT_FOUND;
    *size = r.info.size;
    return sdk::SDK_RET_OK;
}

// Returns the firmware type the card reports for image_type. Gold images and failed exchanges both
// give FWUPDATE_IMAGE_INVALID, so the caller cannot tell the two apart.
uint32_t rfc_firmware_type(const rfc_client_s& rc, uint32_t image_type, const char* bdf) {
    if (image_type == FWUPDATE_IMAGE_FW_GOLD) return FWUPDATE_IMAGE_INVALID;
    rfc_xchg_buf_s buf{};
    buf.put(image_type);
    rfc_xchg_s x;
    if (!rfc_exchange(rc, bdf, k_fwupdate_firmware_select_msg, buf.bytes, x)) return FWUPDATE_IMAGE_INVALID;
    const auto type = buf.get<uint32_t>();
    return type;
}
