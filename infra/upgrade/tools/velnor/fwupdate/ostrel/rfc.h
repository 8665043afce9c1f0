// The remote flash client: the host side of the card firmware's flash service
// (endpoint 12). Its requests (erase, write, verify, card information,
// versions, boot options, transceiver images) share what is here: the
// client's set-up (rfc_client_s, which every request is handed), the thread's
// channel to the card, and the exchange.
//
// Every request of a thread goes to the card the thread's channel serves; the
// channel opens with the first request (fwupdate_ipc_open) and stays open
// until rfc_cleanup. The client belongs to one session and the channel to
// one thread, so each card's worker talks to its own card without locks.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "base/root_dir.h"
#include "cardmsg/jvx_flash_msg.h"
#include "infra/upgrade/tools/velnor/fwupdate/ostrel/fw_progress.h"
#include "infra/upgrade/tools/velnor/fwupdate/ostrel/fwupdate_trace.h"
#include "infra/upgrade/tools/velnor/fwupdate/ostrel/rfc_records.h"
#include "sdk/include/sdk/sdk_ret.h"

constexpr size_t RFC_BDF_MAX = 32;
constexpr size_t RFC_OPER_DIR_MAX = 4095;

// Filled by the session set-up, read once by rfc_init.
struct rfc_init_params_s {
    char bdf[RFC_BDF_MAX + 1];
    char oper_dir[RFC_OPER_DIR_MAX + 1];
    uint32_t trace_level;
    fwupdate_trace_cb_t trace_cb;
    void* trace_cb_ctxt;
};

// One session's client: where its answer files go, its test switch and its
// trace, all set by rfc_init.
struct rfc_client_s {
    std::string dev_oper_dir;  // "<oper>/<bdf>/", the answer files' directory
    std::string oper_top;      // what dev_oper_dir is made of: the operational directory
    std::string card_name;     // and the card's
    uint8_t test_env = 0;      // low 8 bits of RFC_TEST_ENV
    fw_trace_sink_s trace;
    const root_dir_s* held_dir = nullptr;  // while an rfc_oper_dir_hold lives
};

// Sets the client's output directory and trace, and the test switch from
// RFC_TEST_ENV (low 8 bits; unset keeps the client's earlier value). 0, or 255
// when the switch is 1 (simulated failure; the rest stays set). Opens nothing.
sdk::sdk_ret_t rfc_init(rfc_client_s& rc, const rfc_init_params_s* params);

// The card's directory <oper>/<bdf> of rc.dev_oper_dir, reached without
// following a link and checked as root's alone (base/root_dir.h); empty with
// errno set when it is refused or missing.
root_dir_s rfc_oper_dir(const rfc_client_s& rc);

// While one is alive, the answer files of the client's requests are made,
// read and removed in the card directory it opened (when it could), instead
// of walking from the operational directory again for every file: a version
// report writes, reads and removes five to eleven of them. Keep it to one
// card's run of requests; nested holds use the outermost one's directory.
class rfc_oper_dir_hold {
  public:
    explicit rfc_oper_dir_hold(rfc_client_s& rc);
    ~rfc_oper_dir_hold();
    rfc_oper_dir_hold(const rfc_oper_dir_hold&) = delete;
    rfc_oper_dir_hold& operator=(const rfc_oper_dir_hold&) = delete;

  private:
    rfc_client_s& rc_;
    root_dir_s dir_;
    bool holds_ = false;
};

// fn(dir) with the card directory: the held one, or else one opened for this
// call as rfc_oper_dir opens it (empty, errno set, when refused or missing).
template <class F>
auto rfc_with_oper_dir(const rfc_client_s& rc, F&& fn) {
    if (rc.held_dir) return fn(*rc.held_dir);
    const root_dir_s dir = rfc_oper_dir(rc);
    return fn(dir);
}

// Opens <rc.dev_oper_dir><file_name> for writing, created or emptied, as an
// answer file of a request, relative to rfc_oper_dir: no symlink followed, no
// FIFO, regular files only. Null after the level-1 trace "Failed to open file
// <path>".
FILE* rfc_output_file_open(const rfc_client_s& rc, const std::string& file_name);

// Makes sure the thread's channel serves the card bdf names: 0 when it is
// open (already, or now), 255 after the level-1 trace "device open failed,
// ret <n>". "00.0.0" stands for $HYVO_BDF (the first card when unset). A
// channel open to another card is closed first, so a request never reaches
// a card other than the one it names.
sdk::sdk_ret_t fwupdate_ipc_open(const rfc_client_s& rc, const char* bdf);

// Closes the thread's channel if it is open; 0.
sdk::sdk_ret_t rfc_cleanup();
// Whether the thread's channel is open.
bool rfc_channel_open();

// Waits seconds between two polls of a card; ends early when flag (may be
// null) is set or the thread's deadline passes, so no wait outlives the
// command. The caller looks at the flag afterwards.
void rfc_wait(unsigned seconds, const std::atomic<bool>* flag);

// One exchange of a request operation with the card bdf names, on the
// thread's channel (opened here). buf holds the request on entry (the
// message's request record, and the chunk or key that follows it) and the
// reply on return, and must have room for both (rfc_xchg_buf_s). A failure
// is traced at level 1 with one text: the card refused it (the card's errno),
// the exchange failed (the system's error text), or the reply is shorter than
// the message declares. A reply longer than the message's reply record fails
// too. IGNORE_IPC_ERR does not apply.
struct rfc_xchg_s {
    uint64_t req_len = 0;      // request bytes; 0: the message's request record
    const char* object = "";   // follows the message's verb ("soc-dtb" after "... for ")
    int64_t result = -1;       // out: reply length, or -1 when the exchange failed
    uint32_t card_err = 0;     // out: the card's errno for the request
    bool opened = true;        // out: false when the channel could not be opened
};
bool rfc_exchange(const rfc_client_s& rc, const char* bdf, const card_msg_s& msg, void* buf, rfc_xchg_s& x);

// A buffer for one exchange of a message whose request and reply both fit
// the grell payload.
struct alignas(8) rfc_xchg_buf_s {
    uint8_t bytes[1024];

    // A request record in, a reply record out, from the first byte.
    template <class T>
    void put(const T& v) {
        static_assert(sizeof(T) <= sizeof(bytes));
        memcpy(bytes, &v, sizeof(v));
    }
    template <class T>
    T get() const {
        static_assert(sizeof(T) <= sizeof(bytes));
        T v;
        memcpy(&v, bytes, sizeof(v));
        return v;
    }
};

// An image file a write sends, with its size; closed when it goes.
struct rfc_image_s {
    FILE* f = nullptr;
    uint64_t size = 0;
    rfc_image_s() = default;
    rfc_image_s(const rfc_image_s&) = delete;
    rfc_image_s& operator=(const rfc_image_s&) = delete;
    ~rfc_image_s() {
        if (f) fclose(f);
    }
};
// Opens the image, then the thread's channel: 0; 51 after "Failed to open
// file <path>"; 255 when the channel does not open.
sdk::sdk_ret_t rfc_image_open(const rfc_client_s& rc, const std::string& path, const char* bdf, rfc_image_s& img);

// The card information (CARD_INFO_GET). Without a file name fills info when
// one is given; with one writes <rc.dev_oper_dir><file_name>.txt. 0; 63 when
// the exchange failed or the file could not be opened; 255 when the channel
// could not be opened or the card names an unknown SOC running bank (the
// record then filled as far as board_id and asic).
sdk::sdk_ret_t rfc_card_info_get(const rfc_client_s& rc, const char* bdf, const char* file_name, rfc_card_info_s* info);

// The status of a failed exchange for the requests that return what the
// exchange gave: the reply length (or 0xFFFFFFFF after a failed transport)
// as a number, 255 where that is 0 or the channel did not open.
sdk::sdk_ret_t rfc_xchg_status(const rfc_xchg_s& x);

// --- card, partition, version and metadata requests ---

// The four version groups into the record, or each into its file
// <rc.dev_oper_dir><prefix>-<file_name>.txt. 0, or the status of the first
// group that failed (63 exchange or file, 255 channel) after its
// "Failed to get ... version" trace; later groups keep their texts.
sdk::sdk_ret_t rfc_version_info_get(const rfc_client_s& rc, const char* bdf, const char* file_name, rfc_image_version_info_u* info);

// A partition's metadata into <rc.dev_oper_dir><partition name>.txt.
sdk::sdk_ret_t rfc_partition_metadata(const rfc_client_s& rc, uint32_t partition, const char* bdf, uint8_t running);
// A signed partition's metadata into <rc.dev_oper_dir><partition name>_signed.txt.
sdk::sdk_ret_t rfc_partition_signed_metadata(const rfc_client_s& rc, uint32_t partition, const char* bdf);
// The card's partition list into <rc.dev_oper_dir>partition_info.txt; partition
// 21 also prints it as a table on standard output. found: the partition was
// listed.
sdk::sdk_ret_t rfc_partition_info(const rfc_client_s& rc, const char* bdf, uint32_t partition, bool& found);
// The size of one partition as the card lists it: 0 with *size set; 4 when
// the card answers for another partition (it does not list this one); else
// the status of the failed exchange (255 where that is 0).
sdk::sdk_ret_t rfc_partition_size_get(const rfc_client_s& rc, uint32_t partition, const char* bdf, uint64_t* size);
// The firmware image type the card selects for image_type; 3 on any failure.
uint32_t rfc_firmware_type(const rfc_client_s& rc, uint32_t image_type, const char* bdf);

// --- boot, secure-boot and session requests ---

// The most "still checking" answers a validation takes (ten minutes of 2 s
// polls) before it gives up.
constexpr uint32_t RFC_VALIDATE_MAX_POLLS = 300;

sdk::sdk_ret_t rfc_set_startup_image(const rfc_client_s& rc, uint32_t image_type, const char* bdf);
// The card checks the image in partition for boot target image_type; version
// gets the image's version text.
sdk::sdk_ret_t rfc_validate_startup_image(const rfc_client_s& rc, uint32_t image_type, uint32_t partition, const char* bdf,
                                          std::string& version);
sdk::sdk_ret_t rfc_validate_startup_image(const rfc_client_s& rc, uint32_t partition, const char* bdf);
sdk::sdk_ret_t rfc_secure_boot_update(const rfc_client_s& rc, uint32_t option, const char* bdf);
sdk::sdk_ret_t rfc_secure_image_info_update(const rfc_client_s& rc, uint32_t type, uint32_t opcode, const char* bdf);
sdk::sdk_ret_t rfc_secure_image_info(const rfc_client_s& rc, const char* file_name, uint32_t type, const char* bdf);
// The card verifies the partition's signature with the public key its signed
// metadata names ($VELNOR_CONF_DIR/fwkeys/<key>_key-pub.pem).
sdk::sdk_ret_t rfc_image_signature_verify(const rfc_client_s& rc, uint32_t partition, const char* bdf);
sdk::sdk_ret_t rfc_start_fwupdate_operation(const rfc_client_s& rc, const char* bdf);
sdk::sdk_ret_t rfc_abort_fwupdate_operation(const rfc_client_s& rc, const char* bdf);

// --- flash erase, write and verify ---
//
// flag is the caller's time-out flag, which another thread may set: each
// request reads it before its first exchange and after every wait, and ends
// with 39 once it is set. Digest texts are 128 hexadecimal digits.

sdk::sdk_ret_t rfc_flash_erase(const rfc_client_s& rc, uint32_t partition, uint64_t size, const char* bdf, const std::atomic<bool>& flag);
sdk::sdk_ret_t rfc_flash_sector_erase(const rfc_client_s& rc, uint32_t partition, uint64_t size, const char* bdf);
// What the hashed erase refuses before it sends anything: a digest type other
// than "sha512", a version of more than 62 characters (level-1 trace, false).
bool rfc_erase_hash_args_ok(const rfc_client_s& rc, const std::string& digest_type, const std::string& version);
sdk::sdk_ret_t rfc_flash_erase_based_on_hash(const rfc_client_s& rc, uint32_t partition, uint64_t size, const std::string& digest_type,
                                             const std::string& digest, const std::string& version, const char* bdf,
                                             const std::atomic<bool>& flag);
// Writes the whole file from offset 0. A card that asks for any offset but
// the bytes sent so far fails the write (255): data is never misplaced.
sdk::sdk_ret_t rfc_flash_write(const rfc_client_s& rc, uint32_t partition, const std::string& path, const char* bdf,
                               const std::atomic<bool>& flag);
sdk::sdk_ret_t rfc_verify_checksum(const rfc_client_s& rc, uint32_t partition, const std::string& path, const std::string& digest,
                                   const char* bdf, const std::atomic<bool>& flag);
sdk::sdk_ret_t rfc_verify_image(const rfc_client_s& rc, uint32_t partition, const std::string& path, const std::string& digest,
                                const char* bdf, const std::atomic<bool>& flag);
// The 64 bytes of a digest text: two digits a byte, a pair that does not
// start with a digit is 0, a short text is padded with zero bytes.
void rfc_digest_from_text(const std::string& text, uint8_t out[FWUPDATE_DIGEST_LEN]);

// --- transceiver requests ---

// Writes an image into the transceiver behind port. progress (may be null)
// gets the share the module holds (never above 100), and cb (may be null)
// is called with the stage text and that share after each accepted chunk.
// A module that reports any byte count but the bytes sent so far fails the
// write (255). 0; 0xFFFFFFFF when partition is not xcvr-eeprom; 51; 39; 255.
sdk::sdk_ret_t rfc_xcvr_write(const rfc_client_s& rc, uint32_t partition, uint8_t port, const std::string& path, const char* bdf,
                              const std::atomic<bool>& flag, fw_progress_t* progress, const fw_stage_s* stage,
                              fwupdate_progress_cb_t cb, void* cb_ctxt);
// The transceiver's active and inactive firmware versions; each buffer (may
// be null) gets the card's 64 bytes as they are.
sdk::sdk_ret_t rfc_xcvr_version_get(const rfc_client_s& rc, uint8_t port, const char* bdf, char* active, char* inactive);
