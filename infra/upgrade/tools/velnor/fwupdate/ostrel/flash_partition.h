// The card's flash partitions. The numbers travel in the flash service's
// requests (a 32-bit field) and must never change.
#pragma once

#include <cstdint>
#include <cstring>

enum flash_partition_e : uint32_t {
    FLASH_PARTITION_SUC_BOOT = 0,
    FLASH_PARTITION_SUC_APP = 1,
    FLASH_PARTITION_SOC_PARTITION_TABLE = 2,
    FLASH_PARTITION_SOC_GOLD_UBOOTSPL = 3,
    FLASH_PARTITION_SOC_GOLD_ZEPHYR = 4,
    FLASH_PARTITION_SOFTROM_0 = 5,
    FLASH_PARTITION_SOFTROM_1 = 6,
    FLASH_PARTITION_SARNOCFW = 7,
    FLASH_PARTITION_SOC_UBOOTSPL = 8,
    FLASH_PARTITION_SOC_UBOOT = 9,
    FLASH_PARTITION_SOC_ZEPHYR = 10,
    FLASH_PARTITION_SOC_DTB = 11,
    FLASH_PARTITION_OPROM = 12,
    FLASH_PARTITION_SOC_FWCFG = 13,
    FLASH_PARTITION_RUNTIME_LOG = 14,
    FLASH_PARTITION_COREDUMP = 15,
    FLASH_PARTITION_FPGA_BOOT = 16,
    FLASH_PARTITION_FPGA_CFG = 17,
    FLASH_PARTITION_SOC_UBOOTTPL = 18,
    FLASH_PARTITION_XCVR_EEPROM = 19,
    FLASH_PARTITION_FPGA_GOLD_CFG = 20,
    FLASH_PARTITION_INVALID = 21,
};

// Names of partitions 0 to 20, by number.
inline constexpr const char* k_flash_partition_names[FLASH_PARTITION_INVALID] = {
    "suc-boot",  "suc-app",  "soc-partition-table", "soc-gold-ubootspl", "soc-gold-zephyr", "softrom-0",
    "softrom-1", "sarnocfw", "soc-ubootspl",        "soc-uboot",         "soc-zephyr",      "soc-dtb",
    "oprom",     "soc-fwcfg", "runtime-log",        "coredump",          "fpga-boot",       "fpga-cfg",
    "soc-uboottpl", "xcvr-eeprom", "fpga-gold-cfg",
};

// The name of a partition number; "unknown" for 21 and every other number.
inline const char* flash_partition_to_name(uint32_t partition) {
    return partition < FLASH_PARTITION_INVALID ? k_flash_partition_names[partition] : "unknown";
}

// The number of an exact, case-sensitive partition name; 21 for any other
// text, the empty one and null included.
inline flash_partition_e flash_partition_from_name(const char* name) {
    for (uint32_t i = 0; name && i < FLASH_PARTITION_INVALID; i++) {
        if (strcmp(name, k_flash_partition_names[i]) == 0) return static_cast<flash_partition_e>(i);
    }
    return FLASH_PARTITION_INVALID;
}
