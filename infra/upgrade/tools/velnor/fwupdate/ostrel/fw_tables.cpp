/*
 * Holds the engine's static lookup tables, built before main, and the per-revision sets: the
 * "rev2" set is built on first use and an empty set serves sessions that have selected nothing or
 * selected "rev3". A session keeps a pointer to its set, changed by
 * fw_tables_select_by_package_rev, and fw_name_files_lookup resolves a firmware name to its image
 * file objects by chaining the three maps of that set. Every set is static and read-only, so the
 * pointers and the vectors they lead to stay valid for the program's life.
 */
#include "infra/upgrade/tools/velnor/fwupdate/ostrel/fw_tables.h"

#include "base/text_field.h"
#include "infra/upgrade/tools/velnor/fwupdate/ostrel/fwupdate_state.h"

const std::vector<std::string> fw_supported_asics = {"ostrel"};

const fw_name_map_t fwname_to_partition = {
    {"partition_table", "soc-partition-table"},
    {"dtb", "soc-dtb"},
    {"oprom", "oprom"},
    {"fw_cfg", "soc-fwcfg"},
    {"cpld", "fpga-cfg"},
    {"goldcpld", "fpga-gold-cfg"},
};

// The key pairs an image file object with its firmware name because one file object lands in
// different partitions: ("kernel_fit", "soc") goes to soc-zephyr, ("kernel_fit", "suc") to suc-app
// and ("kernel_fit", "goldfw") to soc-gold-zephyr.
const std::map<std::pair<std::string, std::string>, std::string> fwfile_obj_to_partition = {
    {{"kernel_fit", "soc"}, "soc-zephyr"},
    {{"uboot", "soc"}, "soc-uboot"},
    {{"uboot_spl", "soc"}, "soc-ubootspl"},
    {{"kernel_fit", "suc"}, "suc-app"},
    {{"boot", "suc"}, "suc-boot"},
    {{"goldubootspl", "goldfw"}, "soc-gold-ubootspl"},
    {{"kernel_fit", "goldfw"}, "soc-gold-zephyr"},
};

// Keyed by the partition names produced by the two maps above, not by firmware names.
const std::unordered_map<std::string, int32_t> fwname_to_weight = {
    {"suc-boot", 20},  {"suc-app", 90},      {"soc-partition-table", 20}, {"soc-gold-ubootspl", 20},
    {"soc-gold-zephyr", 80}, {"soc-ubootspl", 20}, {"soc-uboot", 20}, {"soc-uboottpl", 20},
    {"soc-zephyr", 90}, {"soc-dtb", 20},     {"oprom", 20},               {"fpga-boot", 100},
    {"fpga-cfg", 100},
};

namespace {

// The "rev2" set, made by the first thread that selects it: only a firmware
// installation reads it, so no other command line builds its maps.
const fw_rev_tables_s& fw_rev2_tables() {
    // A function-local static is built once, and concurrent first callers wait for it; the
    // designated initializers must follow the declaration order of fw_rev_tables_s.
    static const fw_rev_tables_s tables{
        .fwname_to_fwobj = {
            {"partition_table", "partition_table"},
            {"uboot_tpl", "uboot_tpl"},
            {"suc", "suc"},
            {"soc", "soc"},
            {"dtb", "device_config"},
            {"cpld", "cpld"},
            {"oprom", "oprom"},
            {"fw_cfg", "fw_cfg"},
            {"goldfw", "gold"},
        },
        // No type for "oprom": the option ROM installer does not go by file lists.
        .fwobj_to_fwtype = {
            {"partition_table", "partition_table"},
            {"uboot_tpl", "uboot_tpl"},
            {"suc", "suc"},
            {"soc", "soc"},
            {"device_config", "device_config"},
            {"cpld", "cpld"},
            {"fw_cfg", "fw_cfg"},
            {"gold", "gold"},
        },
        .fwtype_to_files = {
            {"partition_table", {"image"}},
            {"uboot_tpl", {"image"}},
            {"suc", {"kernel_fit", "boot"}},
            {"soc", {"kernel_fit", "uboot", "uboot_spl"}},
            {"device_config", {"device_config"}},
            {"cpld", {"cpld"}},
            {"goldcpld", {"cpld"}},
            {"fw_cfg", {"fw_cfg"}},
            {"gold", {"kernel_fit", "goldubootspl"}},
        },
    };
    return tables;
}

}  // namespace

const fw_rev_tables_s& fw_rev_tables_none() noexcept {
    // One empty set for both uses, so a session that has selected nothing and one that selected
    // "rev3" point at the same object.
    static const fw_rev_tables_s none;
    return none;
}

void fw_tables_select_by_package_rev(const fw_rev_tables_s*& tables, const std::string& rev) {
    // The pointer is set to a static set and never owns it; callers must not free it.
    if (rev == "rev2") {
        tables = &fw_rev2_tables();
    } else if (rev == "rev3") {
        // Revision 3 packages have no tables yet: every lookup finds nothing.
        tables = &fw_rev_tables_none();
    }
}

const std::vector<std::string>* fw_name_files_lookup(const fw_session_s& ses, const fw_rev_tables_s& tables, const std::string& fwname) {
    const fw_name_map_t& fwname_to_fwobj = tables.fwname_to_fwobj;
    const fw_name_map_t& fwobj_to_fwtype = tables.fwobj_to_fwtype;
    const fw_files_map_t& fwtype_to_files = tables.fwtype_to_files;
    // Example: "dtb" gives object "device_config", type "device_config" and files
    // {"device_config"}; "oprom" has an object but no type, so it fails at the second step with
    // "Unknown firmware object oprom".
    const auto obj = fwname_to_fwobj.find(fwname);
    if (obj == fwname_to_fwobj.end()) {
        // The caller's name passes through text_safe; the object and type names printed below come
        // from the static tables and are printed as they are.
        FWUPDATE_TRACE(ses, TRACE_LEVEL_ERROR, "Unknown firmware name %s", text_safe(fwname).c_str());
        return nullptr;
    }
    const auto type = fwobj_to_fwtype.find(obj->second);
    if (type == fwobj_to_fwtype.end()) {
        FWUPDATE_TRACE(ses, TRACE_LEVEL_ERROR, "Unknown firmware object %s", obj->second.c_str());
        return nullptr;
    }
    const auto files = fwtype_to_files.find(type->second);
    if (files == fwtype_to_files.end()) {
        FWUPDATE_TRACE(ses, TRACE_LEVEL_ERROR, "Unknown firmware type %s", type->second.c_str());
        return nullptr;
    }
    // The pointer leads into tables and stays valid as long as that set does.
    return &files->second;
}
