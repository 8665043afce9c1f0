// What the remote flash client reads from a card and the engine keeps per
// thread: the card information and the image version texts.
#pragma once

#include <cstdint>
#include <string>

struct rfc_card_info_s {
    std::string board_id;                 // "0x" and eight lower-case hexadecimal digits
    std::string asic;                     // "quenra", "ostrel" or "unknown"
    std::string board_keyname;
    std::string life_cycle_state;         // "disabled", "open", "soft_prod", "prod", "rip", "unknown"
    std::string secure_life_cycle_state;  // written only while secure boot is on
    uint8_t board_sigchk = 0;             // low 8 bits of the signature-check word
    uint8_t board_hw_fuse = 0;
    uint8_t board_secure_boot = 0;
    uint8_t board_secure_enable = 0;
    uint64_t life_cycle_state_fuses = 0;
    std::string soc_running;  // "A", "B" or "G"
    std::string suc_running;  // "A" or "B"
    std::string soc_startup;  // "A", "B", "G" or "unknown"
    std::string suc_startup;  // "A" or "B"
};

// The 27 version texts of a card's flash images, in the four groups the card
// reports them in, each group in record order.
struct rfc_image_version_info_u {
    std::string suc[4];      // "uboot_a", "app_a", "uboot_b", "app_b"
    std::string fpga[4];     // "fpga_boot_a", "fpga_cfg_a", "fpga_boot_b", "fpga_cfg_b"
    std::string secure[5];   // "softrom_0", "softrom_1", "Gold Ubootspl", "Gold Zephyr", "Uboottpl"
    std::string soc[14];     // "Sarnoc-A" ... "Oprom-A", "Sarnoc-B" ... "Oprom-B"
};
