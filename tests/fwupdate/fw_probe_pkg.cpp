// Probe verbs of the package readers and checks, all named "pkg-...". FILE
// arguments: "asic" and "manifest" name the work directory's staged copies,
// "-" no file.
#include <unistd.h>

#include "infra/upgrade/tools/velnor/fwupdate/ostrel/fw_manifest.h"
#include "infra/upgrade/tools/velnor/fwupdate/ostrel/fw_package.h"
#include "infra/upgrade/tools/velnor/fwupdate/ostrel/fw_tables.h"
#include "infra/upgrade/tools/velnor/fwupdate/ostrel/fwupdate_state.h"
#include "tests/fwupdate/fw_probe.h"

namespace {

std::string file_arg(const fw_probe_s& p, const fw_probe_args_t& args, size_t i) {
    if (args.size() <= i || args[i] == "-") return "";
    if (args[i] == "asic") return fw_work_asic_manifest(p.ses);
    if (args[i] == "manifest") return fw_work_manifest(p.ses);
    return args[i];
}

// pkg-value|pkg-string|pkg-length|pkg-keys KEY [FILE]: "value <text>" (one line per key).
sdk::sdk_ret_t verb_value(fw_probe_s& p, const fw_probe_args_t& args) {
    std::string v;
    sdk::sdk_ret_t rc = manifest_values_get(p.ses, args[0], file_arg(p, args, 1), v);
    p.print("value " + v);
    return rc;
}

sdk::sdk_ret_t verb_string(fw_probe_s& p, const fw_probe_args_t& args) {
    std::string v;
    sdk::sdk_ret_t rc = manifest_string_get(p.ses, args[0], file_arg(p, args, 1), v);
    p.print("value " + v);
    return rc;
}

sdk::sdk_ret_t verb_length(fw_probe_s& p, const fw_probe_args_t& args) {
    int32_t n = -1;
    sdk::sdk_ret_t rc = manifest_length_get(p.ses, args[0], file_arg(p, args, 1), n);
    p.print("length " + std::to_string(n));
    return rc;
}

sdk::sdk_ret_t verb_keys(fw_probe_s& p, const fw_probe_args_t& args) {
    std::vector<std::string> keys;
    sdk::sdk_ret_t rc = manifest_keys_get(p.ses, args[0], file_arg(p, args, 1), keys);
    for (const auto& k : keys) p.print("key " + k);
    return rc;
}

sdk::sdk_ret_t verb_hash(fw_probe_s& p, const fw_probe_args_t& args) {
    p.print("hash " + tar_member_hash_get(p.ses, args[0], args[1], args[2]));
    return sdk::SDK_RET_OK;
}

// pkg-revision [0|1]: the revision (from the staged MANIFEST unless 0), and the
// thread's firmware tables selected for it.
sdk::sdk_ret_t verb_revision(fw_probe_s& p, const fw_probe_args_t& args) {
    std::string rev = "(unset)";
    sdk::sdk_ret_t rc = package_revision_get(p.ses, args.empty() || args[0] != "0", rev);
    p.print("rev " + rev);
    if (rc == sdk::SDK_RET_OK) fw_tables_select_by_package_rev(p.ses.tables, rev);
    return rc;
}

// pkg-stage PACKAGE: the integrity check; prints which copies the work directory holds.
sdk::sdk_ret_t verb_stage(fw_probe_s& p, const fw_probe_args_t& args) {
    sdk::sdk_ret_t rc = verify_package_manifests(p.ses, args[0], fw_work_asic_manifest(p.ses));
    for (const auto& f : {fw_work_manifest(p.ses), fw_work_asic_manifest(p.ses)}) {
        if (access(f.c_str(), F_OK) == 0) p.print("staged " + f.substr(f.rfind('/') + 1));
    }
    return rc;
}

sdk::sdk_ret_t verb_verify(fw_probe_s& p, const fw_probe_args_t& args) { return verify_package(p.ses, args[0]); }

// pkg-compat [BOARD]: the check for BOARD, else the card's board id, with the
// chip name the session read from the card.
sdk::sdk_ret_t verb_compat(fw_probe_s& p, const fw_probe_args_t& args) {
    p.ses.asic_name = p.ses.card_info.asic;
    return check_package_compatibility(p.ses, args.empty() ? p.ses.card_info.board_id : args[0]);
}

}  // namespace

FW_PROBE_VERB("pkg-value", "KEY [FILE]", 1, verb_value);
FW_PROBE_VERB("pkg-string", "KEY [FILE]", 1, verb_string);
FW_PROBE_VERB("pkg-length", "KEY [FILE]", 1, verb_length);
FW_PROBE_VERB("pkg-keys", "KEY [FILE]", 1, verb_keys);
FW_PROBE_VERB("pkg-hash", "PACKAGE MEMBER ALGO", 3, verb_hash);
FW_PROBE_VERB("pkg-revision", "[0|1]", 0, verb_revision);
FW_PROBE_VERB("pkg-stage", "PACKAGE", 1, verb_stage);
FW_PROBE_VERB("pkg-verify", "PACKAGE", 1, verb_verify);
FW_PROBE_VERB("pkg-compat", "[BOARD]", 0, verb_compat);
