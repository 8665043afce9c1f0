// The transceiver behind a port: its firmware image, written through the
// card's flash service, and its firmware versions. A module that is busy
// says so; the host waits and sends the same chunk again.
#include <cstring>
#include <string>

#include "infra/upgrade/tools/velnor/fwupdate/ostrel/rfc.h"

namespace {

// Seconds to wait before resending a chunk the module reported as busy.
constexpr unsigned k_busy_wait_s = 2;
constexpr const char* k_xcvr_timeout = "XCVR write operation aborted due to timeout";

bool xcvr_timed_out(const rfc_client_s& rc, const std::atomic<bool>& flag) {
    if (!flag.load()) return false;
    RFC_TRACE(rc, TRACE_LEVEL_ERROR, "%s", k_xcvr_timeout);
    return true;
}

// Sends the image in FWUPDATE_WRITE_CHUNK pieces. chunks counts only accepted chunks, so a busy
// reply repeats the same offset after a wait.
sdk::sdk_ret_t xcvr_write(const rfc_client_s& rc, uint32_t partition, uint8_t port, const std::string& path, const char* bdf,
                          const std::atomic<bool>& flag, fw_progress_t* progress, const fw_stage_s* stage,
                          fwupdate_progress_cb_t cb, void* cb_ctxt) {
    rfc_image_s img;
    if (sdk::sdk_ret_t status = rfc_image_open(rc, path, bdf, img); status != sdk::SDK_RET_OK) return status;
    FILE* f = img.f;
    const uint64_t size = img.size;
    uint64_t chunks = (size + FWUPDATE_WRITE_CHUNK - 1) / FWUPDATE_WRITE_CHUNK;
    RFC_TRACE(rc, TRACE_LEVEL_DEBUG, "Sending ipc for xcvr write (%lu chunks), image id %u, port %u",
              static_cast<unsigned long>(chunks), partition, port);
    RFC_TRACE(rc, TRACE_LEVEL_INFO, "Write XCVR EEPROM in progress...");
    // Unlike a flash write, an empty transceiver image is an error.
    if (chunks == 0) {
        RFC_TRACE(rc, TRACE_LEVEL_ERROR, "Unexpected end of XCVR write loop");
        return sdk::SDK_RET_ERR;
    }
    if (xcvr_timed_out(rc, flag)) return sdk::SDK_RET_TIMEOUT;
    rfc_xchg_buf_s buf;
    uint64_t offset = 0;
    while (chunks > 0) {
        const uint32_t n = static_cast<uint32_t>(size - offset < FWUPDATE_WRITE_CHUNK ? size - offset
                                                                                      : FWUPDATE_WRITE_CHUNK);
        fwupdate_xcvr_write_head_s head{};
        head.partition = partition;
        head.port = port;
        // The header carries the whole image size as well as this chunk's offset and length.
        head.size = size;
        head.offset = offset;
        head.len = n;
        head.last = offset + n == size ? 1 : 0;
        head.kind = FWUPDATE_WRITE_KIND;
        uint8_t* data = buf.bytes + sizeof(head);
        // A busy module gets the same chunk again: read it from where it starts.
        if (fseeko(f, static_cast<off_t>(offset), SEEK_SET) != 0 || fread(data, 1, n, f) != n) {
            RFC_TRACE(rc, TRACE_LEVEL_ERROR, "Failed to read data");
            return sdk::SDK_RET_ERR;
        }
        memcpy(buf.bytes, &head, sizeof(head));
        memset(data + n, 0, FWUPDATE_WRITE_TAIL);
        rfc_xchg_s x;
        x.req_len = sizeof(head) + n + FWUPDATE_WRITE_TAIL;
        if (!rfc_exchange(rc, bdf, k_fwupdate_xcvr_write_msg, buf.bytes, x)) return sdk::SDK_RET_ERR;
        const auto r = buf.get<fwupdate_xcvr_write_rsp_s>();
        if (r.state == FWUPDATE_XCVR_BUSY) {
            RFC_TRACE(rc, TRACE_LEVEL_DEBUG, "XCVR write in progress for port %u at offset %llu, size %llu, retrying after %d seconds...",
                      port, static_cast<unsigned long long>(offset), static_cast<unsigned long long>(n),
                      static_cast<int>(k_busy_wait_s));
            rfc_wait(k_busy_wait_s, &flag);
        } else if (r.state == FWUPDATE_XCVR_ACCEPTED) {
            // The module's count is the next offset: anything but the bytes
            // sent so far would skip or repeat part of the image.
            if (r.held != offset + n) {
                RFC_TRACE(rc, TRACE_LEVEL_ERROR, "module holds %llu bytes after %llu were sent",
                          static_cast<unsigned long long>(r.held), static_cast<unsigned long long>(offset + n));
                return sdk::SDK_RET_ERR;
            }
            // The offset advances from the module's own count. The check above makes this the same
            // as offset + n.
            offset = r.held;
            RFC_TRACE(rc, TRACE_LEVEL_INFO, "XCVR write completed for %llu bytes", static_cast<unsigned long long>(offset));
            if (progress) {
                // Percentage of the image accepted so far: with a size of 1000 and an offset of
                // 250 it is 25. size is never zero here because empty images return earlier.
                const auto pct = static_cast<uint8_t>(offset * 100 / size);
                progress->store(pct);
                // The callback runs only when both a callback and a stage are given. The progress
                // value is stored either way.
                if (cb && stage) cb(cb_ctxt, stage->get(), pct);
            }
            if (head.last) {
                RFC_TRACE(rc, TRACE_LEVEL_DEBUG, "write xcvr eeprom completed");
                return sdk::SDK_RET_OK;
            }
            chunks--;
        } else {
            RFC_TRACE(rc, TRACE_LEVEL_ERROR, "XCVR write failed with error code %u", r.state);
            return sdk::SDK_RET_ERR;
        }
        // Leaves the loop only if all chunks were accepted without one marked last, which ends as
        // an error below.
        if (chunks == 0) break;
        // Checked after every round, including after a busy wait, so a set flag ends the resend
        // cycle.
        if (xcvr_timed_out(rc, flag)) return sdk::SDK_RET_TIMEOUT;
    }
    RFC_TRACE(rc, TRACE_LEVEL_ERROR, "Unexpected end of XCVR write loop");
    return sdk::SDK_RET_ERR;
}

}  // namespace

// Accepts only the transceiver EEPROM partition and traces the status of any failed write.
sdk::sdk_ret_t rfc_xcvr_write(const rfc_client_s& rc, uint32_t partition, uint8_t port, const std::string& path, const char* bdf,
                              const std::atomic<bool>& flag, fw_progress_t* progress, const fw_stage_s* stage,
                              fwupdate_progress_cb_t cb, void* cb_ctxt) {
    if (partition != FLASH_PARTITION_XCVR_EEPROM) {
        RFC_TRACE(rc, TRACE_LEVEL_ERROR, "XCVR partition id is not valid %u", partition);
        return sdk::SDK_RET_INVALID;
    }
    sdk::sdk_ret_t status = xcvr_write(rc, partition, port, path, bdf, flag, progress, stage, cb, cb_ctxt);
    if (status != sdk::SDK_RET_OK) RFC_TRACE(rc, TRACE_LEVEL_ERROR, "Failed in write xcvr eeprom ret %u", status);
    return status;
}

// Reads a port's active and inactive firmware versions. Either output may be null to skip it.
sdk::sdk_ret_t rfc_xcvr_version_get(const rfc_client_s& rc, uint8_t port, const char* bdf, char* active, char* inactive) {
    if (fwupdate_ipc_open(rc, bdf) != sdk::SDK_RET_OK) {
        RFC_TRACE(rc, TRACE_LEVEL_ERROR, "Failed to open IPC connection for XCVR version get");
        return sdk::SDK_RET_ERR;
    }
    rfc_xchg_buf_s buf{};
    // The request is just the port number in the first byte.
    buf.bytes[0] = port;
    rfc_xchg_s x;
    if (!rfc_exchange(rc, bdf, k_fwupdate_xcvr_version_get_msg, buf.bytes, x)) {
        RFC_TRACE(rc, TRACE_LEVEL_ERROR, "Failed to get XCVR version for port %u, status %u", port, x.card_err);
        return sdk::SDK_RET_ERR;
    }
    const auto r = buf.get<xcvr_version_get_rsp_s>();
    if (r.status != 0) {
        RFC_TRACE(rc, TRACE_LEVEL_ERROR, "XCVR version get failed, status %u", r.status);
        return sdk::SDK_RET_ERR;
    }
    // Copies the whole reply field, so a non-null buffer must hold at least sizeof(r.active) bytes
    // (likewise for inactive).
    if (active) memcpy(active, r.active, sizeof(r.active));
    if (inactive) memcpy(inactive, r.inactive, sizeof(r.inactive));
    RFC_TRACE(rc, TRACE_LEVEL_INFO, "Transceiver version get successful for port %u", port);
    return sdk::SDK_RET_OK;
}
