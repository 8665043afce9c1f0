// Erasing, writing and verifying a flash partition of the card. Erase and
// verify take long on the card: the host polls until the card reports an
// end state or the caller's time-out flag is set.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "infra/upgrade/tools/velnor/fwupdate/ostrel/rfc.h"

namespace {

// Seconds between erase state polls.
constexpr unsigned k_erase_poll_s = 10;
// Seconds between verify state polls, shorter than for erase.
constexpr unsigned k_verify_poll_s = 2;

bool partition_valid(const rfc_client_s& rc, uint32_t partition) {
    if (partition != FLASH_PARTITION_INVALID) return true;
    RFC_TRACE(rc, TRACE_LEVEL_ERROR, "flash partition is not valid");
    return false;
}

// Reports and traces a set time-out flag. It only reads the flag and never clears it.
bool timed_out(const rfc_client_s& rc, const std::atomic<bool>& flag, const char* text) {
    if (!flag.load()) return false;
    RFC_TRACE(rc, TRACE_LEVEL_ERROR, "%s", text);
    return true;
}

// Sends the request fill builds until the card's state byte (the reply's
// first) is no longer `running`, waiting secs between: the state; -1 when an
// exchange failed; -2 when the flag was set (after the time-out text).
template <class Fill>
int poll_state(const rfc_client_s& rc, const char* bdf, const card_msg_s& msg, const std::atomic<bool>& flag, uint8_t running,
               unsigned secs, const char* timeout_text, rfc_xchg_buf_s& buf, rfc_xchg_s& x, Fill fill) {
    // The flag is checked before the first request, so a flag that is already set sends nothing.
    if (timed_out(rc, flag, timeout_text)) return -2;
    for (;;) {
        // Request and exchange state are rebuilt on every round because the previous reply
        // overwrote buf.
        buf = {};
        fill(buf);
        x = {};
        if (!rfc_exchange(rc, bdf, msg, buf.bytes, x)) return -1;
        // Any state other than running ends the poll and is returned as is. Card states are bytes
        // (0 to 255), so they cannot clash with -1 or -2.
        if (buf.bytes[0] != running) return buf.bytes[0];
        rfc_wait(secs, &flag);
        if (timed_out(rc, flag, timeout_text)) return -2;
    }
}

// The erase request fill builds, every 10 s while the card is erasing.
template <class Fill>
sdk::sdk_ret_t erase_poll(const rfc_client_s& rc, const char* bdf, const card_msg_s& msg, const std::atomic<bool>& flag, Fill fill) {
    // Flushes anything already printed to stdout before the wait, which may last many 10 s rounds.
    fflush(stdout);
    rfc_xchg_buf_s buf;
    rfc_xchg_s x;
    const int state = poll_state(rc, bdf, msg, flag, FWUPDATE_ERASE_RUNNING, k_erase_poll_s,
                                 "Erase operation aborted due to timeout", buf, x, fill);
    if (state == -2) return sdk::SDK_RET_TIMEOUT;
    // When the exchange failed, the failure is returned without the "erase operation failed"
    // trace.
    if (state == -1) return sdk::SDK_RET_ERR;
    if (state != FWUPDATE_ERASE_DONE) {
        RFC_TRACE(rc, TRACE_LEVEL_ERROR, "erase operation failed");
        return sdk::SDK_RET_ERR;
    }
    RFC_TRACE(rc, TRACE_LEVEL_DEBUG, "erase operation completed");
    return sdk::SDK_RET_OK;
}

// The size of an image file; false after "Failed to open file" when it
// cannot be opened.
bool image_size(const rfc_client_s& rc, const std::string& path, uint64_t* size) {
    // Opened only to fstat it, so size is st_size for whatever the path names. This is not
    // restricted to regular files as rfc_image_open is.
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    struct stat st;
    if (fd < 0 || fstat(fd, &st) != 0) {
        if (fd >= 0) close(fd);
        RFC_TRACE(rc, TRACE_LEVEL_ERROR, "Failed to open file %s", path.c_str());
        return false;
    }
    close(fd);
    *size = static_cast<uint64_t>(st.st_size);
    return true;
}

// SUC and FPGA config partitions take the small chunk size; all others take FWUPDATE_WRITE_CHUNK.
uint32_t chunk_len(uint32_t partition) {
    switch (partition) {
        case FLASH_PARTITION_SUC_BOOT:
        case FLASH_PARTITION_SUC_APP:
        case FLASH_PARTITION_FPGA_CFG:
        case FLASH_PARTITION_FPGA_GOLD_CFG:
            return FWUPDATE_WRITE_CHUNK_SMALL;
        default:
            return FWUPDATE_WRITE_CHUNK;
    }
}

constexpr const char* k_write_timeout = "Write operation aborted due to timeout";

sdk::sdk_ret_t flash_write(const rfc_client_s& rc, uint32_t partition, const std::string& path, const char* bdf,
                           const std::atomic<bool>& flag) {
    // The file goes in big reads: one exchange per chunk is the cost to beat.
    // Declared before the image so that it outlives the stream that uses it.
    constexpr size_t k_file_buf = 1 << 16;
    std::unique_ptr<char[]> file_buf(new char[k_file_buf]);
    rfc_image_s img;
    // On success img.f holds the open stream and img.size the file size taken at open time.
    if (sdk::sdk_ret_t status = rfc_image_open(rc, path, bdf, img); status != sdk::SDK_RET_OK) return status;
    FILE* f = img.f;
    const uint64_t size = img.size;
    // Only the gold FPGA config image must be a multiple of 16 bytes. For example, 1000 bytes is
    // rejected (1000 % 16 = 8) and 1008 is accepted.
    if (partition == FLASH_PARTITION_FPGA_GOLD_CFG && size % 16 != 0) {
        RFC_TRACE(rc, TRACE_LEVEL_ERROR, "CPLD file size should be multiple of 16");
        return sdk::SDK_RET_INVALID_ARG;
    }
    const uint32_t chunk = chunk_len(partition);
    // Ceiling division: a size of 10 with a chunk of 4 gives 3 chunks of 4, 4 and 2 bytes.
    const uint64_t chunks = (size + chunk - 1) / chunk;
    RFC_TRACE(rc, TRACE_LEVEL_DEBUG, "sending ipc for flash write (%lu chunks), image id %u",
              static_cast<unsigned long>(chunks), partition);
    RFC_TRACE(rc, TRACE_LEVEL_INFO, "Write flash in progress...");
    // An empty image succeeds without sending anything to the card.
    if (chunks == 0) {
        RFC_TRACE(rc, TRACE_LEVEL_DEBUG, "write flash completed");
        return sdk::SDK_RET_OK;
    }
    if (timed_out(rc, flag, k_write_timeout)) return sdk::SDK_RET_TIMEOUT;
    // setvbuf must come before any other I/O on the stream, which is why it follows the early
    // returns and precedes the first fread.
    setvbuf(f, file_buf.get(), _IOFBF, k_file_buf);
    rfc_xchg_buf_s buf;
    uint64_t offset = 0;
    for (uint64_t i = 0; i < chunks; i++) {
        // Each chunk is a full chunk except possibly the last, which carries the rest of the file.
        const uint32_t n = static_cast<uint32_t>(size - offset < chunk ? size - offset : chunk);
        fwupdate_flash_write_head_s head{partition, 0, offset, n, 0, FWUPDATE_WRITE_KIND};
        // last marks the chunk that ends the file, so the card knows the image is complete.
        head.last = offset + n == size ? 1 : 0;
        // Data is read straight into place behind the header; the header is copied in afterwards.
        uint8_t* data = buf.bytes + sizeof(head);
        // A file that shrank under us must not send stale bytes as its end.
        if (fread(data, 1, n, f) != n) {
            RFC_TRACE(rc, TRACE_LEVEL_ERROR, "failed to read data");
            return sdk::SDK_RET_ERR;
        }
        memcpy(buf.bytes, &head, sizeof(head));
        // A zeroed tail of FWUPDATE_WRITE_TAIL bytes follows the data and is counted in req_len.
        memset(data + n, 0, FWUPDATE_WRITE_TAIL);
        rfc_xchg_s x;
        x.req_len = sizeof(head) + n + FWUPDATE_WRITE_TAIL;
        if (!rfc_exchange(rc, bdf, k_fwupdate_flash_write_msg, buf.bytes, x)) return sdk::SDK_RET_ERR;
        uint64_t next;
        // The first 8 reply bytes are the offset the card expects next. It must equal the bytes
        // sent so far, or chunks would be lost or written twice.
        memcpy(&next, buf.bytes, sizeof(next));
        offset += n;
        if (next != offset) {
            RFC_TRACE(rc, TRACE_LEVEL_ERROR, "card expects offset %llu after %llu bytes were written",
                      static_cast<unsigned long long>(next), static_cast<unsigned long long>(offset));
            return sdk::SDK_RET_ERR;
        }
        if (head.last) {
            RFC_TRACE(rc, TRACE_LEVEL_DEBUG, "write flash completed");
            return sdk::SDK_RET_OK;
        }
        if (timed_out(rc, flag, k_write_timeout)) return sdk::SDK_RET_TIMEOUT;
    }
    // Reached only if no chunk was marked last, since the last chunk returns inside the loop.
    return sdk::SDK_RET_OK;
}

}  // namespace

// Opens an image for writing and then opens the card's IPC channel. Its status is that of
// fwupdate_ipc_open once the file is open.
sdk::sdk_ret_t rfc_image_open(const rfc_client_s& rc, const std::string& path, const char* bdf, rfc_image_s& img) {
    // Opened without waiting on a FIFO, and kept only as a regular file: a
    // write must not hang on what is no image.
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    struct stat st;
    // fcntl(fd, F_SETFL, 0) clears O_NONBLOCK so later reads block normally. Directories, FIFOs
    // and devices fail S_ISREG and end as an open error.
    if (fd >= 0 && fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && fcntl(fd, F_SETFL, 0) == 0) img.f = fdopen(fd, "rb");
    if (!img.f) {
        if (fd >= 0) close(fd);
        RFC_TRACE(rc, TRACE_LEVEL_ERROR, "Failed to open file %s", path.c_str());
        return sdk::SDK_RET_FILE_OPEN_ERR;
    }
    // The size is fixed here. A file that later shrinks makes fread come up short, and a file that
    // grows is sent only up to this size.
    img.size = static_cast<uint64_t>(st.st_size);
    return fwupdate_ipc_open(rc, bdf);
}

// Parses hex text two characters per byte: "a1ff" gives 0xA1, 0xFF and zeros after. A lone last
// character "a" gives 0x0A, and a pair starting with a non-hex character gives 0.
void rfc_digest_from_text(const std::string& text, uint8_t out[FWUPDATE_DIGEST_LEN]) {
    memset(out, 0, FWUPDATE_DIGEST_LEN);
    // Text beyond 2 * FWUPDATE_DIGEST_LEN characters is ignored, and bytes with no text stay zero.
    for (size_t i = 0; i < FWUPDATE_DIGEST_LEN && 2 * i < text.size(); i++) {
        const char pair[3] = {text[2 * i], 2 * i + 1 < text.size() ? text[2 * i + 1] : '\0', '\0'};
        out[i] = isxdigit(static_cast<unsigned char>(pair[0])) ? static_cast<uint8_t>(strtoul(pair, nullptr, 16)) : 0;
    }
}

// Erases size bytes of a partition and polls every 10 s until the card leaves the erasing state or
// the flag is set.
sdk::sdk_ret_t rfc_flash_erase(const rfc_client_s& rc, uint32_t partition, uint64_t size, const char* bdf, const std::atomic<bool>& flag) {
    if (!partition_valid(rc, partition)) return sdk::SDK_RET_ERR;
    if (fwupdate_ipc_open(rc, bdf) != sdk::SDK_RET_OK) return sdk::SDK_RET_ERR;
    RFC_TRACE(rc, TRACE_LEVEL_DEBUG, "sending ipc for erase flash, image id %u size %ld", partition,
              static_cast<long>(size));
    RFC_TRACE(rc, TRACE_LEVEL_INFO, "Erase partition in progress...");
    return erase_poll(rc, bdf, k_fwupdate_flash_erase_msg, flag,
                      [&](rfc_xchg_buf_s& buf) { buf.put(fwupdate_partition_size_s{partition, 0, size}); });
}

// Only "sha512" is accepted. The version must leave room for its terminating zero in the request
// field.
bool rfc_erase_hash_args_ok(const rfc_client_s& rc, const std::string& digest_type, const std::string& version) {
    if (digest_type != "sha512") {
        RFC_TRACE(rc, TRACE_LEVEL_ERROR, "Invalid hash type");
        return false;
    }
    if (version.size() > sizeof(fwupdate_flash_erase_hash_req_s::version) - 1) {
        RFC_TRACE(rc, TRACE_LEVEL_ERROR, "Version value is too long- version len %ld", static_cast<long>(version.size()));
        return false;
    }
    return true;
}

sdk::sdk_ret_t rfc_flash_erase_based_on_hash(const rfc_client_s& rc, uint32_t partition, uint64_t size, const std::string& digest_type,
                                             const std::string& digest, const std::string& version, const char* bdf,
                                             const std::atomic<bool>& flag) {
    if (!partition_valid(rc, partition)) return sdk::SDK_RET_ERR;
    if (fwupdate_ipc_open(rc, bdf) != sdk::SDK_RET_OK) return sdk::SDK_RET_ERR;
    if (!rfc_erase_hash_args_ok(rc, digest_type, version)) return sdk::SDK_RET_ERR;
    fwupdate_flash_erase_hash_req_s q;
    // The request is zeroed first, so unused digest and version bytes go out as zeros.
    memset(&q, 0, sizeof(q));
    q.partition = partition;
    q.size = size;
    q.digest_type = FWUPDATE_DIGEST_SHA512;
    rfc_digest_from_text(digest, q.digest);
    q.version_len = static_cast<uint8_t>(version.size());
    // Copies the terminating zero as well. This fits because rfc_erase_hash_args_ok bounded the
    // length to the field size minus one.
    memcpy(q.version, version.c_str(), version.size() + 1);
    RFC_TRACE(rc, TRACE_LEVEL_INFO, "version len %ld version %s", static_cast<long>(version.size()), version.c_str());
    RFC_TRACE(rc, TRACE_LEVEL_INFO, "Sending ipc for erase flash, image id %u size %ld", partition,
              static_cast<long>(size));
    RFC_TRACE(rc, TRACE_LEVEL_INFO, "Erase partition in progress...");
    return erase_poll(rc, bdf, k_fwupdate_flash_erase_hash_msg, flag, [&](rfc_xchg_buf_s& buf) { buf.put(q); });
}

// Erases whole sectors one request at a time and stops at the first sector the card reports as
// failed. Sectors erased before that stay erased.
sdk::sdk_ret_t rfc_flash_sector_erase(const rfc_client_s& rc, uint32_t partition, uint64_t size, const char* bdf) {
    if (size == 0) {
        RFC_TRACE(rc, TRACE_LEVEL_ERROR, "flash partition erase size is not valid");
        return sdk::SDK_RET_INVALID_ARG;
    }
    if (!partition_valid(rc, partition)) return sdk::SDK_RET_ERR;
    if (fwupdate_ipc_open(rc, bdf) != sdk::SDK_RET_OK) return sdk::SDK_RET_ERR;
    // Rounded up to whole sectors, and each request asks for a full sector, so a size of 1.5
    // sectors erases 2 full sectors.
    const uint64_t count = (size + FWUPDATE_FLASH_SECTOR - 1) / FWUPDATE_FLASH_SECTOR;
    RFC_TRACE(rc, TRACE_LEVEL_DEBUG, "sending ipc for erase flash sector , image id %u size %ld sector_count %ld",
              partition, static_cast<long>(size), static_cast<long>(count));
    RFC_TRACE(rc, TRACE_LEVEL_INFO, "Erase partition in progress....");
    for (uint64_t i = 0; i < count; i++) {
        const uint64_t offset = i * FWUPDATE_FLASH_SECTOR;
        rfc_xchg_buf_s buf{};
        fwupdate_flash_sector_erase_req_s q{};
        q.partition = partition;
        q.offset = offset;
        q.len = FWUPDATE_FLASH_SECTOR;
        buf.put(q);
        rfc_xchg_s x;
        if (!rfc_exchange(rc, bdf, k_fwupdate_flash_sector_erase_msg, buf.bytes, x)) return sdk::SDK_RET_ERR;
        // A nonzero first reply byte is the card's failure for this sector.
        if (buf.bytes[0] != 0) {
            RFC_TRACE(rc, TRACE_LEVEL_ERROR, "failed in erase flash sector size :%lx offset :%lx",
                      static_cast<unsigned long>(FWUPDATE_FLASH_SECTOR), static_cast<unsigned long>(offset));
            return sdk::SDK_RET_HW_PROGRAM_ERR;
        }
    }
    return sdk::SDK_RET_OK;
}

// Writes an image file to a partition chunk by chunk, tracing the status of any failure.
sdk::sdk_ret_t rfc_flash_write(const rfc_client_s& rc, uint32_t partition, const std::string& path, const char* bdf,
                               const std::atomic<bool>& flag) {
    if (!partition_valid(rc, partition)) return sdk::SDK_RET_INVALID;
    sdk::sdk_ret_t status = flash_write(rc, partition, path, bdf, flag);
    if (status != sdk::SDK_RET_OK) RFC_TRACE(rc, TRACE_LEVEL_ERROR, "failed in write flash ret %d", static_cast<int>(status));
    return status;
}

// Has the card compute the partition's SHA-512 over the image file's size, then compares it with
// digest as hex without regard to case.
sdk::sdk_ret_t rfc_verify_checksum(const rfc_client_s& rc, uint32_t partition, const std::string& path, const std::string& digest,
                                   const char* bdf, const std::atomic<bool>& flag) {
    if (!partition_valid(rc, partition)) return sdk::SDK_RET_ERR;
    uint64_t size;
    if (!image_size(rc, path, &size)) return sdk::SDK_RET_ERR;
    if (fwupdate_ipc_open(rc, bdf) != sdk::SDK_RET_OK) return sdk::SDK_RET_ERR;
    RFC_TRACE(rc, TRACE_LEVEL_DEBUG, "Sending IPC to get checksum, image id %u", partition);
    rfc_xchg_buf_s buf;
    rfc_xchg_s x;
    const int state = poll_state(rc, bdf, k_fwupdate_checksum_get_msg, flag, FWUPDATE_VERIFY_CHECKING, k_verify_poll_s,
                                 "Verify operation aborted due to timeout", buf, x,
                                 [&](rfc_xchg_buf_s& b) { b.put(fwupdate_partition_size_s{partition, 0, size}); });
    // Only the time-out is handled here. An exchange failure (-1) is caught by the state check
    // below.
    if (state == -2) return sdk::SDK_RET_TIMEOUT;
    const auto r = buf.get<fwupdate_checksum_get_rsp_s>();
    // A finished answer must carry the whole digest.
    if (state != FWUPDATE_VERIFY_VALID || x.result < static_cast<int64_t>(sizeof(r))) {
        RFC_TRACE(rc, TRACE_LEVEL_ERROR, "verify checksum failed");
        return sdk::SDK_RET_ERR;
    }
    // Upper-case hex of the card's digest. strcasecmp accepts a lower-case digest, and a digest of
    // any other length never matches.
    static const char digits[] = "0123456789ABCDEF";
    std::string hex;
    for (uint8_t b : r.digest) {
        hex += digits[b >> 4];
        hex += digits[b & 15];
    }
    RFC_TRACE(rc, TRACE_LEVEL_DEBUG, "sha512 %s", hex.c_str());
    if (strcasecmp(hex.c_str(), digest.c_str()) != 0) {
        RFC_TRACE(rc, TRACE_LEVEL_INFO, "Verify checksum failed");
        return sdk::SDK_RET_ERR;
    }
    RFC_TRACE(rc, TRACE_LEVEL_INFO, "Verify checksum succeeded");
    return sdk::SDK_RET_OK;
}

// Sends the expected digest to the card and lets it judge the partition, polling every 2 s while
// it is checking.
sdk::sdk_ret_t rfc_verify_image(const rfc_client_s& rc, uint32_t partition, const std::string& path, const std::string& digest,
                                const char* bdf, const std::atomic<bool>& flag) {
    if (!partition_valid(rc, partition)) return sdk::SDK_RET_ERR;
    uint64_t size;
    if (!image_size(rc, path, &size)) return sdk::SDK_RET_ERR;
    if (fwupdate_ipc_open(rc, bdf) != sdk::SDK_RET_OK) return sdk::SDK_RET_ERR;
    RFC_TRACE(rc, TRACE_LEVEL_DEBUG, "Sending IPC to verify checksum for image %u", partition);
    fwupdate_image_verify_req_s q;
    memset(&q, 0, sizeof(q));
    q.partition = partition;
    q.size = size;
    q.digest_type = FWUPDATE_DIGEST_SHA512;
    q.digest_len = FWUPDATE_DIGEST_LEN;
    rfc_digest_from_text(digest, q.digest);
    rfc_xchg_buf_s buf;
    rfc_xchg_s x;
    const int state = poll_state(rc, bdf, k_fwupdate_image_verify_msg, flag, FWUPDATE_VERIFY_CHECKING, k_verify_poll_s,
                                 "Verify image operation aborted due to timeout", buf, x,
                                 [&](rfc_xchg_buf_s& b) { b.put(q); });
    if (state == -2) return sdk::SDK_RET_TIMEOUT;
    if (state == -1) return sdk::SDK_RET_ERR;
    if (state != FWUPDATE_VERIFY_VALID) {
        RFC_TRACE(rc, TRACE_LEVEL_ERROR, "verify image checksum failed");
        return sdk::SDK_RET_ERR;
    }
    RFC_TRACE(rc, TRACE_LEVEL_INFO, "Verify image checksum succeeded");
    return sdk::SDK_RET_OK;
}
