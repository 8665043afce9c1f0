// Shared between the API's own files only.
#pragma once

#include <cstdint>
#include <string>

#include "api/jvx_card_handle.h"
#include "api/jvx_status.h"
#include "nic_ipc/nic_ipc_pci.h"

// jvx_card_handle_validate that also hands out the card's identity record
// when it had to read it (*info_read), so that a caller needing the record
// does not run the serial-number lookup a second time.
jvx_status_e jvx_card_handle_validate_info(jvx_card_handle_s* handle, nic_ipc_card_info_s* info, bool* info_read);

// What one lspci run tells of a host port: failure nonzero (lspci's exit
// status, or -1 when the port is not there or not a BDF) when it could not be
// told whether the port has the AER and DPC capabilities.
struct jvx_host_port_caps_s {
    int failure = 0;
    bool aer = false;
    bool dpc = false;
};
jvx_host_port_caps_s jvx_host_port_caps(const std::string& bdf);
// Writes the AER Uncorrectable Error Mask and the DPC Control of a host port
// where it has the capability (nothing when its capabilities are unknown).
// 0, or 19 with the per-card text naming the registers that failed.
jvx_status_e jvx_host_port_caps_write(const jvx_card_handle_s& handle, const std::string& host_port,
                                      const jvx_host_port_caps_s& caps, uint32_t aer, uint32_t dpc,
                                      std::string* err);

// Card profiles: the files the firmware engine keeps in the card's directory
// below the configuration directory, and the profile file of a package.
inline constexpr char JVX_CARD_PROFILE_FILE[] = "card_profile.json";
inline constexpr char JVX_CARD_CONF[] = "card.conf";
inline constexpr char JVX_DEFAULT_PROFILE[] = "default";
// <conf>/<bdf>/
std::string jvx_card_profile_dir(const std::string& bdf);
// A stored file, read without waiting on a FIFO; false when it cannot be read
// whole (missing, no regular file, larger than a profile file can be).
bool jvx_card_profile_file_read(const std::string& path, std::string* text);
// The "card-profile" of the card's card.conf; "default" when there is none.
std::string jvx_card_active_profile(const std::string& bdf);
// The package's card_profile.json, wherever it lies in the archive; false
// when tar finds none.
bool jvx_package_profile_file(const std::string& image, std::string* text);
std::string jvx_profile_not_found_text(const std::string& image);
std::string jvx_profile_parse_failed_text(const std::string& image);
