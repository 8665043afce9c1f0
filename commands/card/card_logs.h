// The card logs, fetched from the card's firmware over endpoint 4 and made
// ready to show: the console log (persistent or not), the SUC log that goes
// with the non-persistent one, the secure-monitor and boot-fault logs, and
// the rewrite of the card's relative time stamps into host dates.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <functional>
#include <string>
#include <string_view>

#include "app/card.h"

// Log kinds; every per-kind array is indexed by them.
enum card_log_kind_e : uint32_t {
    CARD_LOG_NONE = 0,
    CARD_LOG_PERSISTENT = 1,
    CARD_LOG_NON_PERSISTENT = 2,
    CARD_LOG_SECURE_MONITOR = 3,
    CARD_LOG_BOOT_FAULT = 4,
    CARD_LOG_KINDS = 5,
};

// "none", "persistent", "non-persistent", "secure-monitor", "boot-fault".
const char* card_log_kind_name(uint32_t kind);

// A card that never says "done" is stopped: a log grows to this many bytes at
// most, and this many replies in a row that add nothing end the collection.
constexpr size_t CARD_LOG_MAX_BYTES = 64u << 20;
constexpr unsigned CARD_LOG_MAX_IDLE_REPLIES = 1000;

struct card_logs_ctxt_s : card_thread_ctxt_s {
    uint8_t requested[CARD_LOG_KINDS] = {};
    int32_t kind_status[CARD_LOG_KINDS] = {};
    std::string kind_error[CARD_LOG_KINDS];  // without the card prefix, ending in "\n"
    // The logs as the card sent them (only those of kinds that succeeded). A
    // log of stamped kind has its stamps rewritten from stamp_base as it is
    // written out (card_log_write): a log of many megabytes is never copied.
    std::string text[CARD_LOG_KINDS];
    bool stamped[CARD_LOG_KINDS] = {};
    struct tm stamp_base {};
};

// The worker: every requested kind, then the card's boot time and the check
// of the console logs' stamps. Each failure lands in its kind.
void card_logs_get_cb(card_logs_ctxt_s& ctxt);

// Hands text (a kind's log, or a part of it from its start) to put as it is
// shown: with its stamps rewritten when the kind has them.
void card_log_write(const card_logs_ctxt_s& ctxt, uint32_t kind, std::string_view text,
                    const std::function<void(std::string_view)>& put);

// One console log (CONSOLE_LOG_*) appended to *text: 0, or -1 with *error set.
// NUL bytes but the last become blanks.
int card_console_log_collect(const card_s& card, uint8_t type, std::string* error, std::string* text,
                             size_t max_bytes = CARD_LOG_MAX_BYTES);
// One fault log (FAULT_LOG_*): the same.
int card_fault_log_collect(const card_s& card, uint8_t type, std::string* error, std::string* text,
                           size_t max_bytes = CARD_LOG_MAX_BYTES);
// The SUC log: 0 with *text set, or -1 with *error set.
int card_suc_log_collect(const card_s& card, std::string* error, std::string* text,
                         size_t max_bytes = CARD_LOG_MAX_BYTES);

// Rewrites the stamp "[H:M:S.ms,us]" at the first brackets of each line into
// "[YYYY-mm-dd HH:MM:SS.000]" counted from base (host local time). A line
// whose first brackets hold no stamp stays as it is. 0, or 255 with the text
// unchanged.
int card_log_time_convert(std::string* text, struct tm base);
// The same rewrite handed to put in pieces, every line ending in a line feed;
// a null put only checks. 0, or 255 at a stamp no calendar holds (put then
// had the text before it).
int card_log_time_rewrite(std::string_view text, struct tm base, const std::function<void(std::string_view)>& put);

// Text of a card status code ("unknown error" for codes it does not know).
const char* sdk_ret_to_str(uint32_t code);
