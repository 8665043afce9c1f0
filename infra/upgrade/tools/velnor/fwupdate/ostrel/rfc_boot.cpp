// How the card boots, secure boot and its images, and the bracket of a
// firmware update job.
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <boost/property_tree/ptree.hpp>

#include "base/text_field.h"
#include "infra/upgrade/tools/velnor/fwupdate/ostrel/rfc.h"
#include "sdk/include/sdk/json_read.h"

namespace {

// The card keeps a validation going while it answers "still checking"; the
// host asks again every 2 s, at most RFC_VALIDATE_MAX_POLLS times.
constexpr unsigned k_validate_poll_s = 2;

}  // namespace

// The invalid type is refused before the channel is touched. After that, a channel that will not
// open gives SDK_RET_ERR, while a failed exchange gives rfc_xchg_status of the exchange (the reply
// length as a number, 255 where that is 0).
sdk::sdk_ret_t rfc_set_startup_image(const rfc_client_s& rc, uint32_t image_type, const char* bdf) {
    if (image_type == FWUPDATE_IMAGE_INVALID) {
        RFC_TRACE(rc, TRACE_LEVEL_ERROR, "firmware type is invalid %d\n", static_cast<int>(image_type));
        return sdk::SDK_RET_ERR;
    }
    if (fwupdate_ipc_open(rc, bdf) != sdk::SDK_RET_OK) return sdk::SDK_RET_ERR;
    RFC_TRACE(rc, TRACE_LEVEL_DEBUG, "sending ipc for setting boot options, image %u", image_type);
    rfc_xchg_buf_s buf{};
    // The request is one word, the image type; the reply carries nothing this function reads.
    buf.put(fwupdate_word_s{image_type});
    rfc_xchg_s x;
    if (!rfc_exchange(rc, bdf, k_fwupdate_boot_ops_set_msg, buf.bytes, x)) return rfc_xchg_status(x);
    RFC_TRACE(rc, TRACE_LEVEL_DEBUG, "setting boot options completed");
    return sdk::SDK_RET_OK;
}

// The card checks the checksum of the image in partition for boot target image_type. version is
// written only when the card answers valid, and is left as it was on every other path.
sdk::sdk_ret_t rfc_validate_startup_image(const rfc_client_s& rc, uint32_t image_type, uint32_t partition, const char* bdf,
                                          std::string& version) {
    const char* name = flash_partition_to_name(partition);
    // x is declared outside the loop so the failure trace reports the card errno of the last
    // exchange. It stays 0 when the channel never opened.
    rfc_xchg_s x;
    if (fwupdate_ipc_open(rc, bdf) == sdk::SDK_RET_OK) {
        RFC_TRACE(rc, TRACE_LEVEL_DEBUG, "Sending IPC for verify startup image %s, image id %u", name, partition);
        RFC_TRACE(rc, TRACE_LEVEL_INFO, "Verifying checksum of %s in progress...", name);
        // checking counts exchanges already answered "still checking". With RFC_VALIDATE_MAX_POLLS
        // at 300, the exchange at checking 299 is the last, so there are at most 300 exchanges and
        // 299 waits of 2 s.
        for (uint32_t checking = 0;; checking++) {
            rfc_xchg_buf_s buf{};
            // The request is rebuilt each round because the exchange overwrote buf with the
            // previous reply.
            buf.put(fwupdate_image_checksum_verify_req_s{partition, image_type});
            if (!rfc_exchange(rc, bdf, k_fwupdate_image_checksum_verify_msg, buf.bytes, x)) break;
            const auto r = buf.get<fwupdate_image_checksum_verify_rsp_s>();
            if (r.state == FWUPDATE_VERIFY_VALID) {
                version = jvx_text_field(r.version);
                return sdk::SDK_RET_OK;
            }
            // Any state other than valid or checking ends the polling at once, as does reaching
            // the poll limit.
            if (r.state != FWUPDATE_VERIFY_CHECKING || checking + 1 >= RFC_VALIDATE_MAX_POLLS) {
                RFC_TRACE(rc, TRACE_LEVEL_ERROR, "Checksum verification failed for %s, response status %u", name,
                          r.state);
                break;
            }
            // No flag is passed, so only the thread's deadline cuts a wait short.
            rfc_wait(k_validate_poll_s, nullptr);
        }
    }
    RFC_TRACE(rc, TRACE_LEVEL_ERROR, "Failed to verify checksum for %s, ipc err %u, ipc ret %d", name, x.card_err,
              static_cast<int>(sdk::SDK_RET_ERR));
    return sdk::SDK_RET_ERR;
}

// Works like the checksum validation above, but sends only the partition and reads the reply's
// first byte as the state, with no version text.
sdk::sdk_ret_t rfc_validate_startup_image(const rfc_client_s& rc, uint32_t partition, const char* bdf) {
    const char* name = flash_partition_to_name(partition);
    rfc_xchg_s x;
    // result starts as SDK_RET_ERR so the trace has a value when the channel does not open. After
    // each exchange it holds x.result, the reply length or -1.
    int result = static_cast<int>(sdk::SDK_RET_ERR);
    if (fwupdate_ipc_open(rc, bdf) == sdk::SDK_RET_OK) {
        RFC_TRACE(rc, TRACE_LEVEL_DEBUG, "Sending IPC for verify startup image %s, image id %u", name, partition);
        RFC_TRACE(rc, TRACE_LEVEL_INFO, "Verify startup image %s in progress...", name);
        for (uint32_t checking = 0;; checking++) {
            rfc_xchg_buf_s buf{};
            buf.put(partition);
            const bool ok = rfc_exchange(rc, bdf, k_fwupdate_startup_image_verify_msg, buf.bytes, x);
            result = static_cast<int>(x.result);
            if (!ok) break;
            const uint8_t state = buf.bytes[0];
            if (state == FWUPDATE_VERIFY_VALID) return sdk::SDK_RET_OK;
            if (state != FWUPDATE_VERIFY_CHECKING || checking + 1 >= RFC_VALIDATE_MAX_POLLS) break;
            rfc_wait(k_validate_poll_s, nullptr);
        }
    }
    RFC_TRACE(rc, TRACE_LEVEL_ERROR, "Failed to verify startup image for %s, ipc err %u, ipc ret %d", name, x.card_err,
              result);
    return sdk::SDK_RET_ERR;
}

// There is no separate channel open here; rfc_exchange opens it. Every failure, including an
// unopened channel, is SDK_RET_ERR. An invalid option is SDK_RET_INVALID, not SDK_RET_INVALID_ARG.
sdk::sdk_ret_t rfc_secure_boot_update(const rfc_client_s& rc, uint32_t option, const char* bdf) {
    if (option == FWUPDATE_SECURE_BOOT_INVALID) {
        RFC_TRACE(rc, TRACE_LEVEL_ERROR, "Invalid secure boot update option");
        return sdk::SDK_RET_INVALID;
    }
    rfc_xchg_buf_s buf{};
    buf.put(option);
    rfc_xchg_s x;
    return rfc_exchange(rc, bdf, k_fwupdate_secure_boot_update_msg, buf.bytes, x) ? sdk::SDK_RET_OK : sdk::SDK_RET_ERR;
}

sdk::sdk_ret_t rfc_secure_image_info_update(const rfc_client_s& rc, uint32_t type, uint32_t opcode, const char* bdf) {
    if (type == FWUPDATE_SECURE_IMAGE_INVALID) {
        RFC_TRACE(rc, TRACE_LEVEL_ERROR, "Invalid secure image type %u", type);
        return sdk::SDK_RET_INVALID_ARG;
    }
    rfc_xchg_buf_s buf{};
    // The request's third member is value-initialised to zeros.
    buf.put(fwupdate_secure_image_info_update_req_s{type, opcode, {}});
    rfc_xchg_s x;
    return rfc_exchange(rc, bdf, k_fwupdate_secure_image_info_update_msg, buf.bytes, x) ? sdk::SDK_RET_OK
                                                                                      : sdk::SDK_RET_ERR;
}

namespace {

// Maps the card's life-cycle state byte to a name by index, so 3 gives "prod". Any value of 5 or
// more gives "unknown".
const char* lcs_name(uint8_t state) {
    static const char* const names[] = {"disabled", "open", "soft_prod", "prod", "rip"};
    return state < 5 ? names[state] : "unknown";
}

}  // namespace

sdk::sdk_ret_t rfc_secure_image_info(const rfc_client_s& rc, const char* file_name, uint32_t type, const char* bdf) {
    if (type == FWUPDATE_SECURE_IMAGE_INVALID) {
        RFC_TRACE(rc, TRACE_LEVEL_ERROR, "Invalid secure image type %u", type);
        return sdk::SDK_RET_INVALID_ARG;
    }
    rfc_xchg_buf_s buf{};
    buf.put(type);
    rfc_xchg_s x;
    // A failed exchange returns before any file is opened, so no answer file is created or
    // emptied.
    if (!rfc_exchange(rc, bdf, k_fwupdate_secure_image_info_get_msg, buf.bytes, x)) return sdk::SDK_RET_ERR;
    const auto r = buf.get<fwupdate_secure_image_info_get_rsp_s>();
    // A null file_name still produces a file, named "(null).txt".
    FILE* f = rfc_output_file_open(rc, std::string(file_name ? file_name : "(null)") + ".txt");
    if (!f) return sdk::SDK_RET_FILE_OPEN_ERR;
    auto hex = [](uint64_t v) {
        char b[24];
        snprintf(b, sizeof(b), "0x%llx", static_cast<unsigned long long>(v));
        return std::string(b);
    };
    // secure_ipc_version is always the first member. An unsupported type therefore writes an
    // object holding only it, and still returns SDK_RET_OK after the trace.
    std::vector<std::pair<const char*, std::string>> members{{"secure_ipc_version", std::to_string(r.secure_ipc_version)}};
    switch (type) {
        case FWUPDATE_SECURE_IMAGE_BL1:
        case FWUPDATE_SECURE_IMAGE_SARNOC:
            members.emplace_back("current_boot_partition", std::to_string(r.current_boot_partition));
            members.emplace_back("next_boot_partition", std::to_string(r.next_boot_partition));
            if (type == FWUPDATE_SECURE_IMAGE_BL1) {
                members.emplace_back("bl1_ar_nv_count", std::to_string(r.bl1_ar_nv_count));
                members.emplace_back("bl1_ar_version", std::to_string(r.bl1_ar_version));
                members.emplace_back("bl1_version", std::to_string(r.bl1_version));
            } else {
                members.emplace_back("sarnocfw_version", std::to_string(r.sarnoc_version));
                members.emplace_back("sarnoc_ar_nv_count", std::to_string(r.sarnoc_ar_nv_count));
                members.emplace_back("sarnoc_ar_version", std::to_string(r.sarnoc_ar_version));
            }
            break;
        case FWUPDATE_SECURE_IMAGE_BL31:
            members.emplace_back("bl31 version", jvx_text_field(r.bl31_version));
            break;
        case FWUPDATE_SECURE_IMAGE_FUSES:
            members.emplace_back("fuse", hex(r.fuse));
            members.emplace_back("bootloader1_current_fuse", hex(r.bl1_current_fuse));
            members.emplace_back("sarnoc_enable", hex(r.sarnoc_enable));
            members.emplace_back("lcs_boot_state", lcs_name(r.lcs_boot_state));
            members.emplace_back("lcs_next_state", lcs_name(r.lcs_next_state));
            break;
        default:
            RFC_TRACE(rc, TRACE_LEVEL_ERROR, "Image type is not supported %u", type);
            break;
    }
    fputs("{\n", f);
    // Writes one "name": "value" pair per line, with a comma after every pair except the last,
    // giving a JSON object.
    for (size_t i = 0; i < members.size(); i++) {
        fprintf(f, "\"%s\": \"%s\"%s\n", members[i].first, members[i].second.c_str(),
                i + 1 < members.size() ? "," : "");
    }
    fputs("}\n", f);
    fclose(f);
    return sdk::SDK_RET_OK;
}

sdk::sdk_ret_t rfc_image_signature_verify(const rfc_client_s& rc, uint32_t partition, const char* bdf) {
    if (fwupdate_ipc_open(rc, bdf) != sdk::SDK_RET_OK) return sdk::SDK_RET_ERR;
    // The channel is opened before the partition is checked, so an unsupported partition still
    // leaves the channel open to this card.
    if (partition != FLASH_PARTITION_SUC_APP && partition != FLASH_PARTITION_SOC_GOLD_ZEPHYR &&
        partition != FLASH_PARTITION_SARNOCFW && partition != FLASH_PARTITION_SOC_ZEPHYR) {
        RFC_TRACE(rc, TRACE_LEVEL_ERROR, "read signed meta data not supported for %u", partition);
        return sdk::SDK_RET_INVALID_ARG;
    }
    const char* name = flash_partition_to_name(partition);
    rfc_xchg_buf_s buf{};
    buf.put(fwupdate_signed_meta_data_get_req_s{partition});
    rfc_xchg_s x;
    x.object = name;
    // The first exchange fetches the partition's signed metadata. Its text is expected to be JSON
    // naming the signing key.
    if (!rfc_exchange(rc, bdf, k_fwupdate_signature_meta_data_get_msg, buf.bytes, x)) return rfc_xchg_status(x);
    const auto meta = buf.get<fwupdate_signed_meta_data_get_rsp_s>();
    // meta.len is clamped to FWUPDATE_META_DATA_MAX. strnlen then stops the text at the first NUL
    // byte inside that bound.
    const uint32_t len = meta.len < FWUPDATE_META_DATA_MAX ? meta.len : FWUPDATE_META_DATA_MAX;
    std::string payload(meta.data, strnlen(meta.data, len));
    std::string key_name;
    // A parse error and a missing "key_name" member are both caught as std::exception and reported
    // as the same "names no key" failure.
    try {
        std::istringstream in(payload);
        boost::property_tree::ptree tree;
        sdk::json_read_bounded(in, tree, "");
        key_name = tree.get<std::string>("key_name");
    } catch (const std::exception&) {
        RFC_TRACE(rc, TRACE_LEVEL_ERROR, "Signed metadata of %s names no key", name);
        return sdk::SDK_RET_ERR;
    }
    // Only the two key names "eng" and "prod" get past this check. The file name built below is
    // therefore always one of two fixed names.
    if (key_name != "eng" && key_name != "prod") {
        RFC_TRACE(rc, TRACE_LEVEL_ERROR, "invalid key name %s", text_safe(key_name).c_str());
        return rfc_xchg_status(x);
    }
    const char* conf = getenv("VELNOR_CONF_DIR");
    // With VELNOR_CONF_DIR "/etc/velnor" and key "prod" the path is
    // "/etc/velnor/fwkeys/prod_key-pub.pem". An unset or empty variable gives
    // "/fwkeys/prod_key-pub.pem".
    const std::string path = std::string(conf && *conf ? conf : "") + "/fwkeys/" + key_name + "_key-pub.pem";
    std::ifstream key_file(path, std::ios::binary);
    if (!key_file) {
        RFC_TRACE(rc, TRACE_LEVEL_ERROR, "Failed to open file %s", path.c_str());
        return sdk::SDK_RET_FILE_OPEN_ERR;
    }
    // One byte past the limit is enough to know the key does not fit.
    std::string key(FWUPDATE_CRYPTO_KEY_MAX + 1, '\0');
    key_file.read(key.data(), static_cast<std::streamsize>(key.size()));
    // gcount is the number of bytes actually read, so a shorter file shrinks key to its real size.
    // A file of exactly FWUPDATE_CRYPTO_KEY_MAX bytes passes the next check.
    key.resize(static_cast<size_t>(key_file.gcount()));
    if (key.size() > FWUPDATE_CRYPTO_KEY_MAX) {
        RFC_TRACE(rc, TRACE_LEVEL_ERROR, "Key file %s is larger than %u bytes", path.c_str(), FWUPDATE_CRYPTO_KEY_MAX);
        return sdk::SDK_RET_INVALID_ARG;
    }
    // The buffer is zeroed so nothing of the metadata reply remains after the request record and
    // key.
    buf = {};
    buf.put(fwupdate_crypto_op_req_s{FWUPDATE_CRYPTO_OP_VERIFY, partition, static_cast<uint32_t>(key.size())});
    // The key bytes follow the crypto request record directly, and the record's third member
    // carries their count.
    memcpy(buf.bytes + sizeof(fwupdate_crypto_op_req_s), key.data(), key.size());
    // A fresh rfc_xchg_s keeps this exchange's outputs apart from those of the metadata exchange.
    rfc_xchg_s c;
    c.object = name;
    // The request runs past the record, so req_len is set explicitly to the key's byte count plus
    // 80.
    c.req_len = key.size() + 80;
    if (!rfc_exchange(rc, bdf, k_fwupdate_crypto_op_msg, buf.bytes, c)) return rfc_xchg_status(c);
    RFC_TRACE(rc, TRACE_LEVEL_INFO, "Manifest signature verification success for %s", name);
    return sdk::SDK_RET_OK;
}

namespace {

// Holds one bracket request's message and the trace texts for each outcome. msg is a reference, so
// the message object must outlive the call.
struct operation_s {
    const card_msg_s& msg;
    const char* open_failed;
    const char* before;  // traced before the exchange, or null
    const char* done;
    const char* failed;
};

// Sends the message with a zeroed buffer and the default request length, that of the message's
// request record. A failed exchange yields SDK_RET_ERR with the card errno in the trace, not
// rfc_xchg_status.
sdk::sdk_ret_t fwupdate_operation(const rfc_client_s& rc, const char* bdf, const operation_s& op) {
    if (fwupdate_ipc_open(rc, bdf) != sdk::SDK_RET_OK) {
        RFC_TRACE(rc, TRACE_LEVEL_ERROR, "%s", op.open_failed);
        return sdk::SDK_RET_ERR;
    }
    if (op.before) RFC_TRACE(rc, TRACE_LEVEL_INFO, "%s", op.before);
    rfc_xchg_buf_s buf{};
    rfc_xchg_s x;
    if (!rfc_exchange(rc, bdf, op.msg, buf.bytes, x)) {
        RFC_TRACE(rc, TRACE_LEVEL_ERROR, "%s, status %u", op.failed, x.card_err);
        return sdk::SDK_RET_ERR;
    }
    RFC_TRACE(rc, TRACE_LEVEL_INFO, "%s", op.done);
    return sdk::SDK_RET_OK;
}

}  // namespace

// The start request has no trace before its exchange.
sdk::sdk_ret_t rfc_start_fwupdate_operation(const rfc_client_s& rc, const char* bdf) {
    return fwupdate_operation(rc, bdf, {k_fwupdate_start_operation_msg,
                                    "Failed to open IPC connection for start fwupdate operation", nullptr,
                                    "Start fwupdate operation successful", "Failed to start fwupdate operation"});
}

// The abort request traces "Preparing to abort fwupdate request" before its exchange.
sdk::sdk_ret_t rfc_abort_fwupdate_operation(const rfc_client_s& rc, const char* bdf) {
    return fwupdate_operation(rc, bdf, {k_fwupdate_abort_operation_msg,
                                    "Failed to open IPC connection for abort fwupdate operation",
                                    "Preparing to abort fwupdate request",
                                    "Successfully completed the fwupdate abort request",
                                    "Failed to abort fwupdate operation"});
}
