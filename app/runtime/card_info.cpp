#include "app/runtime/card_info.h"

#include <poll.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <memory>
#include <system_error>
#include <thread>
#include <cstdio>
#include <cstring>

#include "api/jvx_card.h"
#include "api/jvx_common.h"
#include "api/jvx_util.h"
#include "app/runtime/card_workers.h"
#include "base/card_prefix.h"
#include "base/text_field.h"
#include "cli/cobalt.h"
#include "cardmsg/jvx_device_msg.h"
#include "nic_ipc/card_channel.h"
#include "nic_ipc/nic_ipc_pci.h"
#include "sdk/include/sdk/bdf.h"
#include "sdk/include/sdk/deadline.h"

namespace {

// Selection's words for a failed DEVICE_INFO exchange: they name the card by
// its BDF only (it has no identity yet) and the system error by its number.
std::string device_info_wording(const card_msg_fail_s& f) {
    const card_msg_result_s& r = f.result;
    char text[256];
    switch (r.fault) {
        case CARD_MSG_CARD_ERR:
            snprintf(text, sizeof(text), "ERROR - Failed to get NIC %s generation id, err %u\n", f.bdf.c_str(),
                     r.card_err);
            break;
        case CARD_MSG_SEND_ERR:
            snprintf(text, sizeof(text), "ERROR - Failed to send DEVICE_INFO_GET IPC to %s, err %u\n", f.bdf.c_str(),
                     static_cast<unsigned>(r.send_errno));
            break;
        default:
            snprintf(text, sizeof(text),
                     "ERROR - DEVICE_INFO IPC response size %ld from NIC %s doesn't match expected size %lu\n",
                     static_cast<long>(r.len), f.bdf.c_str(), static_cast<unsigned long>(r.expected));
            break;
    }
    return text;
}

// The device nodes of a card's IPC functions, found before its read starts.
struct card_nodes_s {
    std::string grell, fwctl;
};

// One DEVICE_INFO_GET on a channel of its own; false when no channel could be
// opened (errno tells why). Selection reads the reply whatever its status word
// says; rsp_min bytes must arrive. Only a well-formed BDF may go on: an empty
// one would open the host's default card. A card whose device nodes were found
// already (nodes) is opened through them; one whose IPC functions are known
// (fns) through those, without looking them up again.
bool device_info_exchange(const char* bdf, device_info_get_rsp_s* rsp, card_msg_result_s* r,
                          size_t rsp_min = sizeof(device_info_get_rsp_s), const card_s* fns = nullptr,
                          const card_nodes_s* nodes = nullptr) {
    if (!bdf || !sdk::bdf_format_ok(bdf)) return false;
    card_channel_s ch;
    const int32_t rc = nodes ? card_channel_open_nodes(&ch, nodes->grell.c_str(), nodes->fwctl.c_str())
                       : fns && (!fns->grell_bdf.empty() || !fns->core_bdf.empty())
                           ? card_channel_open_fns(&ch, fns->grell_bdf.c_str(), fns->core_bdf.c_str())
                           : card_channel_open(&ch, bdf);
    if (rc < 0) return false;
    *r = card_msg_exchange(&ch, k_device_info_get_msg, rsp, {.rsp_min = rsp_min, .status_unchecked = true});
    return true;
}

}  // namespace

const char* uuid_to_str(const uint8_t bytes[16]) {
    thread_local char bufs[4][37];
    thread_local unsigned next = 0;
    char* out = bufs[next++ % 4];
    snprintf(out, sizeof(bufs[0]), "%s", jvx_uuid_to_str(bytes).c_str());
    return out;
}

bool card_uuid_validate(const std::string& uuid, bool print) {
    bool ok = is_uuid_valid(uuid);
    if (!ok && print) fprintf(stderr, "ERROR - Invalid UUID \"%s\"\n", uuid.c_str());
    return ok;
}

namespace {

// The card's identity and function BDFs from the host's PCI data (no card
// message). 0, or -1 with the message in *err.
int32_t card_identity_get(const char* name, card_s* card, std::string* err) {
    card->bdf = name;
    jvx_card_get_req_s req{{"", name}};
    jvx_card_get_rsp_s rsp;
    if (jvx_card_get(&req, &rsp) != JVX_STATUS_OK) {
        // The API words a failure of the handle under the handle's prefix,
        // whose UUID is empty here: such a text names the card by its BDF,
        // once, and carries its own "ERROR - ".
        const std::string handle_prefix = nic_msg_format(jvx_card_handle_s{"", name}, "");
        if (rsp.error.starts_with(handle_prefix)) {
            *err = nic_msg_format(std::string(name), rsp.error.substr(handle_prefix.size()));
        } else {
            *err = "ERROR - " + rsp.error;
        }
        return -1;
    }
    card->uuid = std::move(rsp.uuid);
    card->serial_num = std::move(rsp.serial_num);
    card->rsc_bdf = std::move(rsp.rsc_bdf);
    card->grell_bdf = std::move(rsp.grell_bdf);
    card->core_bdf = std::move(rsp.core_bdf);
    card->eth_bdf = std::move(rsp.eth_bdf);
    card->aux_bdf = std::move(rsp.aux_bdf);
    return 0;
}

// The generation id from the card's DEVICE_INFO reply. 0, or -1 with the
// message in *err; *timed_out when the card did not answer by the deadline.
int32_t card_generation_take(card_s* card, const device_info_get_rsp_s& info, const card_msg_result_s& r,
                             std::string* err, bool* timed_out) {
    *timed_out = r.len < 0 && r.send_errno == ETIMEDOUT;
    if (!r.ok()) {
        *err = card_msg_text(k_device_info_get_msg, r, card->uuid, card->bdf, device_info_wording);
        return -1;
    }
    card->generation_id = uuid_to_str(info.info.generation_id);
    card->device_info = std::make_shared<const device_info_get_rsp_s>(info);
    return 0;
}

// A channel that could not be opened (errno tells why).
int32_t card_open_failed(const card_s& card, std::string* err, bool* timed_out) {
    *timed_out = errno == ETIMEDOUT;
    char text[256];
    snprintf(text, sizeof(text), "ERROR - Failed to open IPC connection to NIC %s\n", card.bdf.c_str());
    *err = text;
    return -1;
}

// The generation id over the card's IPC (DEVICE_INFO), through the card's
// device nodes when they were found already. 0, or -1 with the message in
// *err; *timed_out when the card did not answer by the deadline.
int32_t card_generation_get(card_s* card, std::string* err, bool* timed_out, const card_nodes_s* nodes = nullptr) {
    device_info_get_rsp_s info{};
    card_msg_result_s r;
    if (!device_info_exchange(card->bdf.c_str(), &info, &r, sizeof(info), card, nodes)) {
        return card_open_failed(*card, err, timed_out);
    }
    return card_generation_take(card, info, r, err, timed_out);
}

// Selection's DEVICE_INFO reads of the cards whose channels hold a request in
// flight: sent to every card from one thread, the replies taken as they come.
// A card the deadline passes fails as a silent one does in an exchange.
struct card_inflight_s {
    card_read_s* read = nullptr;
    card_channel_s ch;
    device_info_get_rsp_s info{};
    bool pending = true;
};

void card_inflight_take(card_inflight_s& f) {
    const card_msg_result_s r = card_msg_recv(&f.ch, k_device_info_get_msg, &f.info, {.status_unchecked = true});
    f.ch.close();
    f.pending = false;
    card_read_s& read = *f.read;
    read.rc = card_generation_take(&read.card, f.info, r, &read.err, &read.timed_out);
    read.ended = std::chrono::steady_clock::now();
}

void card_inflight_collect(card_inflight_s* reads, size_t n) {
    std::vector<pollfd> fds;
    std::vector<card_inflight_s*> polled;
    for (;;) {
        fds.clear();
        polled.clear();
        for (size_t i = 0; i < n; i++) {
            card_inflight_s& f = reads[i];
            if (!f.pending) continue;
            // A request that could not go out fails at once.
            if (f.ch.send_errno != 0) {
                card_inflight_take(f);
                continue;
            }
            fds.push_back({f.ch.ipc.dev.fd, POLLIN, 0});
            polled.push_back(&f);
        }
        if (fds.empty()) return;
        const int rc = poll(fds.data(), fds.size(), sdk::deadline_poll_ms());
        if (rc < 0 && errno == EINTR) continue;
        for (size_t i = 0; i < fds.size(); i++) {
            // Past the deadline each takes only a reply already there.
            if (rc <= 0 || fds[i].revents) card_inflight_take(*polled[i]);
        }
    }
}

}  // namespace

int32_t card_info_get(const char* bdf, card_s* card) {
    std::string err;
    bool timed_out = false;
    if (card_identity_get(bdf ? bdf : "", card, &err) != 0 || card_generation_get(card, &err, &timed_out) != 0) {
        fputs(err.c_str(), stderr);
        return -1;
    }
    return 0;
}

std::vector<card_read_s> card_info_read_all(const std::vector<std::string>& bdfs,
                                            std::chrono::steady_clock::time_point deadline,
                                            const std::vector<std::string>& late) {
    std::vector<card_read_s> reads(bdfs.size());
    const auto began = std::chrono::steady_clock::now();
    for (card_read_s& r : reads) r.ended = began;
    // The identities come from the host's PCI data, read once for all cards in
    // this thread, with the device nodes the reads open (the reads do not look
    // through the driver directories again).
    std::vector<size_t> to_read;
    std::vector<std::shared_ptr<card_nodes_s>> nodes(bdfs.size());
    const bool in_flight_ok = nic_ipc_transport() == NIC_IPC_TRANSPORT_GRELL;
    for (size_t i = 0; i < bdfs.size(); i++) {
        card_read_s& r = reads[i];
        if (card_identity_get(bdfs[i].c_str(), &r.card, &r.err) != 0) {
            r.rc = -1;
            continue;
        }
        if (std::find(late.begin(), late.end(), bdfs[i]) != late.end()) {
            r.rc = -1;
            r.timed_out = true;
            continue;
        }
        to_read.push_back(i);
        if (!r.card.grell_bdf.empty() || !r.card.core_bdf.empty()) {
            char grell[NIC_IPC_PATH_MAX], fwctl[NIC_IPC_PATH_MAX];
            nic_ipc_fn_nodes(r.card.grell_bdf.c_str(), r.card.core_bdf.c_str(), grell, fwctl);
            nodes[i] = std::make_shared<card_nodes_s>(card_nodes_s{grell, fwctl});
            r.card.grell_node = grell;
            r.card.fwctl_node = fwctl;
        }
    }

    // A card whose grell channel opens at once (no wait for a listener that
    // does not accept) gets its request from this thread, and its reply as it
    // comes: no thread per card. The others (no grell node, a channel that
    // cannot hold a request in flight, a node that keeps the channel waiting)
    // are read in threads of their own, side by side with that.
    std::unique_ptr<card_inflight_s[]> inflight(new card_inflight_s[to_read.size()]);
    size_t sent = 0;
    std::vector<size_t> threaded;
    for (size_t i : to_read) {
        card_inflight_s& f = inflight[sent];
        if (in_flight_ok && nodes[i] && !nodes[i]->grell.empty() && sdk::bdf_format_ok(reads[i].card.bdf.c_str()) &&
            card_channel_open_at_once(&f.ch, nodes[i]->grell.c_str()) == 0 && card_channel_splits(&f.ch)) {
            f.read = &reads[i];
            sdk::deadline_scope scope(deadline);
            card_msg_send(&f.ch, k_device_info_get_msg);
            sent++;
            continue;
        }
        f.ch.close();
        threaded.push_back(i);
    }

    // Each threaded read owns its result: one the deadline abandons may still
    // end.
    std::vector<std::shared_ptr<card_read_s>> owned;
    std::vector<card_job_t> jobs;
    for (size_t i : threaded) {
        auto own = std::make_shared<card_read_s>(reads[i]);
        owned.push_back(own);
        jobs.emplace_back([own, nodes = nodes[i]] {
            own->rc = card_generation_get(&own->card, &own->err, &own->timed_out, nodes.get());
            own->ended = std::chrono::steady_clock::now();
        });
    }
    // One deadline for all, however many cards: the runner takes at most
    // NIC_IPC_MAX_CARDS at a time (a longer list is refused by its count later).
    std::vector<int> errs;
    auto run_jobs = [&] {
        for (size_t first = 0; first < jobs.size(); first += NIC_IPC_MAX_CARDS) {
            const size_t last = std::min(jobs.size(), first + NIC_IPC_MAX_CARDS);
            std::vector<card_job_t> batch(std::make_move_iterator(jobs.begin() + first),
                                          std::make_move_iterator(jobs.begin() + last));
            std::vector<int> batch_errs = card_jobs_run_until(std::move(batch), deadline);
            errs.insert(errs.end(), batch_errs.begin(), batch_errs.end());
        }
    };
    std::thread side;
    if (!jobs.empty() && sent) {
        try {
            side = std::thread(run_jobs);
        } catch (const std::system_error&) {
        }
    }
    // While the cards answer, the stacks of the workers that will follow
    // for them are mapped.
    if (sent) card_worker_stacks_prepare();
    {
        sdk::deadline_scope scope(deadline);
        card_inflight_collect(inflight.get(), sent);
    }
    if (side.joinable()) {
        side.join();
    } else {
        run_jobs();
    }
    for (size_t j = 0; j < threaded.size(); j++) {
        card_read_s& r = reads[threaded[j]];
        if (errs[j] == 0) {
            r = *owned[j];
            continue;
        }
        r.rc = -1;
        r.timed_out = errs[j] == ETIMEDOUT;
        char text[128];
        snprintf(text, sizeof(text), "ERROR - Failed to send DEVICE_INFO_GET IPC to %s, err %u\n", r.card.bdf.c_str(),
                 static_cast<unsigned>(errs[j]));
        r.err = text;
    }
    return reads;
}

int32_t card_find_by_mac(card_s* card, const uint8_t mac[6], const std::vector<std::string>& bdfs,
                         card_mac_cache_s* cache) {
    constexpr size_t mac_end = offsetof(device_info_get_rsp_s, info) + offsetof(device_info_s, fru_mac) + 6;
    card_mac_cache_s own;
    if (!cache) cache = &own;
    for (const auto& bdf : bdfs) {
        auto known = cache->macs.find(bdf);
        if (known == cache->macs.end()) {
            device_info_get_rsp_s info;
            card_msg_result_s r;
            std::optional<std::array<uint8_t, 6>> fru;
            // A card whose reply does not reach the MAC (a failed exchange
            // included) cannot match: it must not be compared on zeros.
            if (device_info_exchange(bdf.c_str(), &info, &r, mac_end) && r.ok()) {
                fru.emplace();
                memcpy(fru->data(), info.info.fru_mac, 6);
            }
            known = cache->macs.emplace(bdf, fru).first;
        }
        if (!known->second || memcmp(known->second->data(), mac, 6) != 0) continue;
        if (card_info_get(bdf.c_str(), card) != 0) {
            fprintf(stderr, "ERROR - Failed to get NIC %s information\n", bdf.c_str());
            return -1;
        }
        return 0;
    }
    return -1;
}

std::vector<std::string> card_bdf_list() {
    char slots[NIC_IPC_MAX_CARDS][NIC_IPC_BDF_SLOT];
    const size_t count = jvx_count_clamp(nic_ipc_card_list(slots, NIC_IPC_MAX_CARDS), NIC_IPC_MAX_CARDS);
    std::vector<std::string> bdfs;
    for (size_t i = 0; i < count; i++) bdfs.push_back(jvx_text_field(slots[i]));
    return bdfs;
}

bool shown_uuid_validate(const std::string& uuid) {
    // Card UUIDs may come in either case; the UUIDs the program shows are
    // lower case, and only those name a port or a LIF.
    if (std::any_of(uuid.begin(), uuid.end(), [](unsigned char c) { return isupper(c); })) {
        fprintf(stderr, "ERROR - Invalid UUID \"%s\"\n", uuid.c_str());
        return false;
    }
    return card_uuid_validate(uuid, true);
}

int32_t card_uuid_list_resolve(std::string list, const char* what,
                               const std::function<bool(const std::string& item, uint8_t mac[6])>& parse,
                               const std::function<void(const std::string& item, const card_s& card)>& take,
                               std::vector<card_s>* cards) {
    if (list.empty()) return 0;
    nic_ipc_scan_scope scan;  // every card's functions from one look at the bus
    const std::vector<std::string> bdfs = card_bdf_list();

    std::vector<std::string> seen;
    std::vector<std::string> listed;  // UUIDs of the cards already in *cards
    card_mac_cache_s macs;
    // Cards found so far by their address: a second item of a card needs no
    // second look at the card.
    std::vector<std::pair<std::array<uint8_t, 6>, card_s>> found;
    for (const std::string& item : Cobalt::detail::SplitList(list, Cobalt::ListBlanks::kDrop)) {
        if (!shown_uuid_validate(item)) return -1;
        if (std::find(seen.begin(), seen.end(), item) != seen.end()) continue;
        std::array<uint8_t, 6> mac{};
        if (!parse(item, mac.data())) {
            fprintf(stderr, "ERROR - Failed to find %s %s\n", what, item.c_str());
            return -1;
        }
        auto known = std::find_if(found.begin(), found.end(), [&](const auto& f) { return f.first == mac; });
        if (known == found.end()) {
            card_s card;
            if (card_find_by_mac(&card, mac.data(), bdfs, &macs) != 0) {
                fprintf(stderr, "ERROR - Failed to find %s %s\n", what, item.c_str());
                return -1;
            }
            known = found.insert(found.end(), {mac, std::move(card)});
        }
        const card_s& card = known->second;
        if (std::find(listed.begin(), listed.end(), card.uuid) == listed.end()) {
            listed.push_back(card.uuid);
            cards->push_back(card);
        }
        take(item, card);
        seen.push_back(item);
    }
    return 0;
}

void port_uuid_to_str(const uint8_t mac[6], uint32_t port, std::string* out) {
    const uint8_t b[16] = {mac[0],
                           mac[1],
                           mac[2],
                           mac[3],
                           mac[4],
                           mac[5],
                           0x42,
                           0x42,
                           0x42,
                           0x42,
                           0x00,
                           0x00,
                           static_cast<uint8_t>(port >> 24),
                           static_cast<uint8_t>(port >> 16),
                           static_cast<uint8_t>(port >> 8),
                           static_cast<uint8_t>(port)};
    *out = jvx_uuid_to_str(b);
}
