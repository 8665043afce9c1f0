// Probe verbs of the session set-up and of the card's queries, boot and
// session requests.
#include <cstdlib>
#include <fstream>

#include "infra/upgrade/tools/velnor/fwupdate/ostrel/fwupdate_state.h"
#include "infra/upgrade/tools/velnor/fwupdate/ostrel/rfc.h"
#include "tests/fwupdate/fw_probe.h"

namespace {

// Parses with base 0, so "0x10" gives 16 and "010" gives 8; text that is not a number gives 0 with
// no error, and the result is cut to 32 bits.
uint32_t num(const std::string& s) { return static_cast<uint32_t>(strtoul(s.c_str(), nullptr, 0)); }

// A partition by number or name.
uint32_t partition_arg(const std::string& s) {
    // A leading digit picks the numeric parse ("3" gives 3); anything else is looked up by name.
    // An empty argument reads the terminating '\0', so it goes to the name lookup.
    return isdigit(static_cast<unsigned char>(s[0])) ? num(s) : flash_partition_from_name(s.c_str());
}

// Prints a file the request wrote under the client's output directory.
void print_file(fw_probe_s& p, const std::string& name) {
    // The name is appended to dev_oper_dir with no separator added, so the directory text must
    // already end in one.
    std::ifstream in(p.ses.rfc.dev_oper_dir + name);
    // A missing file prints one "no file" line; the read loop below then yields nothing.
    if (!in) p.print("no file " + name);
    for (std::string line; std::getline(in, line);) p.print("file " + line);
}

// init: fwupdate_init for --bdf as the API calls it; prints the card record.
sdk::sdk_ret_t verb_init(fw_probe_s& p, const fw_probe_args_t&) {
    // The parameters come from the probe's options and environment, so init must run before any
    // verb that reads p.ses.
    fwupdate_init_params_s params;
    params.bdf = p.bdf;
    params.oper_dir = p.oper_dir;
    params.conf_dir = p.conf_dir;
    params.trace_level = p.trace_level;
    params.trace_cb = fw_probe_trace_cb;
    // The trace context is the probe itself, so engine trace messages land in p.lines in call
    // order.
    params.trace_cb_ctxt = &p;
    sdk::sdk_ret_t status = fwupdate_init(params, p.ses);
    // The card record is printed even when init fails, showing whatever p.ses.card_info holds
    // then.
    const rfc_card_info_s& c = p.ses.card_info;
    p.print("card " + c.board_id + " " + c.asic + " soc " + c.soc_running + "/" + c.soc_startup + " suc " +
            c.suc_running + "/" + c.suc_startup + " lcs " + c.life_cycle_state + " key " + c.board_keyname);
    return status;
}

// versions [FILE]: the four groups into the thread's record (printed, one
// "<group> <index> <text>" a line) or into files (printed).
sdk::sdk_ret_t verb_versions(fw_probe_s& p, const fw_probe_args_t& args) {
    if (!args.empty()) {
        // With FILE, no record pointer is passed and the results go to four files named
        // "<prefix>-FILE.txt"; each one that is missing prints "no file".
        sdk::sdk_ret_t status = rfc_version_info_get(p.ses.rfc, p.bdf.c_str(), args[0].c_str(), nullptr);
        for (const char* prefix : {"suc", "fpga", "sri", "soc"}) print_file(p, std::string(prefix) + "-" + args[0] + ".txt");
        return status;
    }
    sdk::sdk_ret_t status = rfc_version_info_get(p.ses.rfc, p.bdf.c_str(), nullptr, &p.ses.image_versions);
    // Prints each entry with its index, e.g. "suc 2 <text>"; the counts passed below must not
    // exceed the arrays in image_versions.
    auto group = [&](const char* name, const std::string* v, size_t n) {
        for (size_t i = 0; i < n; i++) p.print(std::string(name) + " " + std::to_string(i) + " " + v[i]);
    };
    group("suc", p.ses.image_versions.suc, 4);
    group("fpga", p.ses.image_versions.fpga, 4);
    group("secure", p.ses.image_versions.secure, 5);
    group("soc", p.ses.image_versions.soc, 14);
    return status;
}

// metadata PARTITION [RUNNING]: RUNNING defaults to 1 and is cut to 8 bits.
sdk::sdk_ret_t verb_metadata(fw_probe_s& p, const fw_probe_args_t& args) {
    const uint32_t part = partition_arg(args[0]);
    sdk::sdk_ret_t status =
        rfc_partition_metadata(p.ses.rfc, part, p.bdf.c_str(), static_cast<uint8_t>(args.size() > 1 ? num(args[1]) : 1));
    // The file read back is named after the partition, "<name>.txt", and is read only on success.
    if (status == sdk::SDK_RET_OK) print_file(p, std::string(flash_partition_to_name(part)) + ".txt");
    return status;
}

sdk::sdk_ret_t verb_signed_metadata(fw_probe_s& p, const fw_probe_args_t& args) {
    const uint32_t part = partition_arg(args[0]);
    sdk::sdk_ret_t status = rfc_partition_signed_metadata(p.ses.rfc, part, p.bdf.c_str());
    if (status == sdk::SDK_RET_OK) print_file(p, std::string(flash_partition_to_name(part)) + "_signed.txt");
    return status;
}

sdk::sdk_ret_t verb_partition_info(fw_probe_s& p, const fw_probe_args_t& args) {
    bool found = false;
    // Flushes stdout on both sides of the call, so anything the call writes to stdout itself goes
    // out at once and not mixed into a later buffer.
    fflush(stdout);
    sdk::sdk_ret_t status = rfc_partition_info(p.ses.rfc, p.bdf.c_str(), partition_arg(args[0]), found);
    fflush(stdout);
    // The found flag is printed whatever the status, starting from false.
    p.print(found ? "found" : "not found");
    if (status == sdk::SDK_RET_OK) print_file(p, "partition_info.txt");
    return status;
}

sdk::sdk_ret_t verb_firmware_type(fw_probe_s& p, const fw_probe_args_t& args) {
    // The type goes on its own line; this verb always returns SDK_RET_OK, so its status line never
    // reflects the query.
    p.print("type " + std::to_string(rfc_firmware_type(p.ses.rfc, num(args[0]), p.bdf.c_str())));
    return sdk::SDK_RET_OK;
}

sdk::sdk_ret_t verb_boot_set(fw_probe_s& p, const fw_probe_args_t& args) {
    return rfc_set_startup_image(p.ses.rfc, num(args[0]), p.bdf.c_str());
}

// validate TYPE PARTITION, or validate PARTITION (no boot target).
sdk::sdk_ret_t verb_validate(fw_probe_s& p, const fw_probe_args_t& args) {
    // One argument uses the form with no boot target and no version output; two take TYPE first,
    // then PARTITION.
    if (args.size() == 1) return rfc_validate_startup_image(p.ses.rfc, partition_arg(args[0]), p.bdf.c_str());
    // "(unset)" stays visible when the call does not write the version.
    std::string version = "(unset)";
    sdk::sdk_ret_t status = rfc_validate_startup_image(p.ses.rfc, num(args[0]), partition_arg(args[1]), p.bdf.c_str(), version);
    p.print("version " + version);
    return status;
}

sdk::sdk_ret_t verb_secure_boot(fw_probe_s& p, const fw_probe_args_t& args) {
    return rfc_secure_boot_update(p.ses.rfc, num(args[0]), p.bdf.c_str());
}

sdk::sdk_ret_t verb_secure_image_update(fw_probe_s& p, const fw_probe_args_t& args) {
    return rfc_secure_image_info_update(p.ses.rfc, num(args[0]), num(args[1]), p.bdf.c_str());
}

sdk::sdk_ret_t verb_secure_image_info(fw_probe_s& p, const fw_probe_args_t& args) {
    // FILE is both the name handed to the engine and the stem of the file read back, "FILE.txt".
    sdk::sdk_ret_t status = rfc_secure_image_info(p.ses.rfc, args[0].c_str(), num(args[1]), p.bdf.c_str());
    if (status == sdk::SDK_RET_OK) print_file(p, args[0] + ".txt");
    return status;
}

sdk::sdk_ret_t verb_signature_verify(fw_probe_s& p, const fw_probe_args_t& args) {
    return rfc_image_signature_verify(p.ses.rfc, partition_arg(args[0]), p.bdf.c_str());
}

sdk::sdk_ret_t verb_op_start(fw_probe_s& p, const fw_probe_args_t&) { return rfc_start_fwupdate_operation(p.ses.rfc, p.bdf.c_str()); }
sdk::sdk_ret_t verb_op_abort(fw_probe_s& p, const fw_probe_args_t&) { return rfc_abort_fwupdate_operation(p.ses.rfc, p.bdf.c_str()); }

}  // namespace

// Each line registers at static initialisation; main checks only the minimum argument count, and
// extra arguments pass through unchecked.
FW_PROBE_VERB("init", "", 0, verb_init);
FW_PROBE_VERB("versions", "[FILE]", 0, verb_versions);
FW_PROBE_VERB("metadata", "PARTITION [RUNNING]", 1, verb_metadata);
FW_PROBE_VERB("signed-metadata", "PARTITION", 1, verb_signed_metadata);
FW_PROBE_VERB("partition-info", "PARTITION", 1, verb_partition_info);
FW_PROBE_VERB("firmware-type", "TYPE", 1, verb_firmware_type);
FW_PROBE_VERB("boot-set", "TYPE", 1, verb_boot_set);
// A minimum of one lets both validate forms through; the verb chooses by argument count.
FW_PROBE_VERB("validate", "[TYPE] PARTITION", 1, verb_validate);
FW_PROBE_VERB("secure-boot", "OPTION", 1, verb_secure_boot);
FW_PROBE_VERB("secure-image-update", "TYPE OPCODE", 2, verb_secure_image_update);
FW_PROBE_VERB("secure-image-info", "FILE TYPE", 2, verb_secure_image_info);
FW_PROBE_VERB("signature-verify", "PARTITION", 1, verb_signature_verify);
FW_PROBE_VERB("op-start", "", 0, verb_op_start);
FW_PROBE_VERB("op-abort", "", 0, verb_op_abort);
