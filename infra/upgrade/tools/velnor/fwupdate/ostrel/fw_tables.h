// The firmware engine's fixed tables: which firmware object a manifest name
// stands for, which image files make up a firmware type, which flash partition
// holds each image, the progress weight of writing it, and the card's flash
// partitions by number and name.
//
// The static tables are filled before main and only read afterwards, from any
// thread. The three revision-dependent maps are a set per package revision:
// each card's session points at the set of the package it installs
// (fw_tables_select_by_package_rev) without disturbing the others.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

// flash_partition_e, flash_partition_to_name and flash_partition_from_name
// are the flash service's wire numbers, beside its records.
#include "cardmsg/jvx_flash_msg.h"

struct fw_session_s;

using fw_name_map_t = std::unordered_map<std::string, std::string>;
using fw_files_map_t = std::unordered_map<std::string, std::vector<std::string>>;

// Chip names the engine accepts ("ostrel").
extern const std::vector<std::string> fw_supported_asics;

// Firmware that occupies exactly one partition: firmware name to partition name.
extern const fw_name_map_t fwname_to_partition;
// Firmware spread over several partitions: (image file object, firmware name)
// to partition name. The gold rows are keyed by the name "goldfw".
extern const std::map<std::pair<std::string, std::string>, std::string> fwfile_obj_to_partition;
// Partition (image) name to the progress weight of writing it.
extern const std::unordered_map<std::string, int32_t> fwname_to_weight;

// One revision's maps; read only, shared by every session that selected them.
struct fw_rev_tables_s {
    fw_name_map_t fwname_to_fwobj;   // firmware name to firmware object
    fw_name_map_t fwobj_to_fwtype;   // firmware object to firmware type
    fw_files_map_t fwtype_to_files;  // firmware type to its image file objects, in order
};

// The set a session holds until it selects one, and revision 3's: empty.
const fw_rev_tables_s& fw_rev_tables_none() noexcept;

// Points tables at the set of "rev2" or "rev3"; any other text leaves it as
// it is.
void fw_tables_select_by_package_rev(const fw_rev_tables_s*& tables, const std::string& rev);

// The image file objects of a firmware name through the three maps (name,
// object, type), in order; null after the level-1 trace "Unknown firmware
// name|object|type <what>" when a map lacks the step.
const std::vector<std::string>* fw_name_files_lookup(const fw_session_s& ses, const fw_rev_tables_s& tables, const std::string& fwname);
