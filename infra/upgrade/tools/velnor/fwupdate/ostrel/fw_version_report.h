// The version report: which firmware a card holds, as one JSON text that the
// "show firmware" command and the API's version query parse.
//
// The text is written by hand, entry by entry, in a fixed layout (one blank
// before an entry key, three before an object key, member lines of the
// card's partition metadata as the JSON processor prints them, seven blanks
// in). SUC and CPLD versions come from the card's version record, everything
// else from the metadata the card keeps per partition, which one JSON
// processor, kept running for the process, prints for every card. Texts from
// the card are escaped, so the report is always valid JSON.
//
// Runs in the card's worker thread after fwupdate_init.
#pragma once

#include <cstdint>
#include <string>

#include "infra/upgrade/tools/velnor/fwupdate/ostrel/fwupdate_state.h"
#include "sdk/include/sdk/sdk_ret.h"

// Appends the report to out: the running images only, or (all) both banks
// and the gold firmware. 0; else the status of the version request or of the
// first entry that failed, out then holding what was appended before.
sdk::sdk_ret_t firmware_get(fw_session_s& ses, bool all, std::string& out);

// Starts the JSON processor the reports of the process share, so that its
// start (tens of milliseconds) runs beside the card selection and the cards'
// sessions rather than ahead of the first report's files. One that cannot
// start leaves each file a processor of its own, as when it fails at its
// first use; one no report used is ended at once when the process ends,
// without the wait a used one gets to finish.
void fw_version_report_prepare();

// Appends one entry of the report: firmware name ("uboot_tpl", "suc", "soc",
// "goldfw", "dtb", "fw_cfg", "cpld"), bank letter ("A", "B" or empty), whether
// the entry's bank is the one the SUC runs. separator is shared by the
// entries of one report: empty before the first, "," after it. The partition
// metadata files the entry fetches are deleted once read.
sdk::sdk_ret_t firmware_info_json_append(fw_session_s& ses, std::string name, std::string letter, bool running,
                                         std::string& separator, std::string& out);

// Reads the card's image versions into ses.image_versions;
// on failure the level-1 trace "Failed to get image version info for <bdf>,
// err <status>" and the request's status.
sdk::sdk_ret_t fw_image_versions_read(fw_session_s& ses);

// Whether the board carries no gold firmware entry in the full report.
bool fw_board_without_gold(uint32_t board_id);
