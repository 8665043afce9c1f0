// Core dump and DTB transfer against the emulator: the dump text, chunking,
// and every way a card can break the transfer.
#include <sstream>

#include "api/jvx_card_svc.h"
#include "api/jvx_state.h"
#include "cardmsg/jvx_card_svc_msg.h"
#include "tests/api_svc/svc_fixture.h"

namespace {

using svctest::le_hex;
using svctest::SvcApi;

// One call's outcome: the returned status plus the response's dump text and error text, copied out
// so a test can compare them after the response is gone.
struct dump_s {
    jvx_status_e status;
    std::string text;
    std::string error;
};

class CoredumpApi : public SvcApi {
  protected:
    // Picks the SUC or the card entry point by the flag, both given the same request of card
    // handle and byte bound. The default bound is JVX_COREDUMP_MAX_SIZE, so only the bound tests
    // pass their own.
    dump_s dump(int card, bool suc = false, uint32_t max_size = JVX_COREDUMP_MAX_SIZE) {
        jvx_coredump_get_req_s req{handle(card), max_size};
        jvx_coredump_get_rsp_s rsp;
        jvx_status_e st = suc ? jvx_suc_coredump_get(&req, &rsp) : jvx_card_coredump_get(&req, &rsp);
        return {st, rsp.coredump, rsp.error};
    }
    // Returns the payload of each request the emulator logged on the core dump endpoint for this
    // opcode, in order; for chunk requests that payload is the offset as four little-endian bytes
    // in hex, so le_hex(0, 4) means offset 0.
    std::vector<std::string> offsets(int card, uint32_t op) const {
        std::vector<std::string> out;
        for (const auto& r : requests(card, JVX_EP_COREDUMP, op)) out.push_back(r.data);
        return out;
    }
};

// Splits on newlines with getline, which drops a final empty piece: "a\n#CD:\n" gives two lines.
// An empty "#CD:" line therefore counts only because it carries its prefix.
std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    std::string l;
    while (std::getline(in, l)) out.push_back(l);
    return out;
}

// An uncompressed 32-byte core fills exactly one 32-byte data line, so the text is BEGIN, that
// line, an empty data line and END, fetched with one request.
TEST_F(CoredumpApi, ThirtyTwoBytesInOneChunk) {
    set(0, "coredump_size", "32");
    set(0, "coredump_compressed", "0");
    dump_s d = dump(0);
    ASSERT_EQ(d.status, JVX_STATUS_OK) << d.error;
    const auto l = lines(d.text);
    ASSERT_EQ(l.size(), 4u) << d.text;
    EXPECT_EQ(l[0], "#CD:BEGIN#");
    // The four characters of "#CD:" plus 32 bytes at two hex digits each: 4 + 64 = 68.
    EXPECT_EQ(l[1].size(), 4u + 64u);
    EXPECT_EQ(l[1].rfind("#CD:7f454c46", 0), 0u) << l[1];  // the stored ELF core, byte for byte
    // Past the prefix only lowercase hex digits may appear.
    EXPECT_EQ(l[1].find_first_not_of("0123456789abcdef", 4), std::string::npos);
    EXPECT_EQ(l[2], "#CD:");  // the last line is written even when empty
    EXPECT_EQ(l[3], "#CD:END#");
    EXPECT_EQ(d.text.back(), '\n');
    // Exactly one chunk request, at offset 0.
    EXPECT_EQ(offsets(0, COREDUMP_CHUNK_GET_OPCODE), std::vector<std::string>{le_hex(0, 4)});
}

// A compressed dump gets an extra first line saying so, before BEGIN.
TEST_F(CoredumpApi, CompressedDumpInSeveralChunks) {
    set(0, "coredump_size", "2000");
    set(0, "coredump_compressed", "1");
    dump_s d = dump(0);
    ASSERT_EQ(d.status, JVX_STATUS_OK) << d.error;
    // The second chunk is asked for at the first chunk's length.
    EXPECT_EQ(offsets(0, COREDUMP_CHUNK_GET_OPCODE), (std::vector<std::string>{le_hex(0, 4), le_hex(1007, 4)}));
    const auto l = lines(d.text);
    // Index trace: l[0] is the compressed line, l[1] BEGIN, l[2] to l[63] the 62 lines of 32 bytes
    // (1984 bytes), l[64] the last 16 bytes as 32 hex digits, l[65] END.
    ASSERT_EQ(l.size(), 2u + 62u + 1u + 1u);  // 2000 bytes: 62 full lines and 16 bytes
    EXPECT_EQ(l[0], "#CD:This is a compressed coredump.");
    EXPECT_EQ(l[1], "#CD:BEGIN#");
    // The stored compressed data starts with the gzip header bytes.
    EXPECT_EQ(l[2].rfind("#CD:1f8b08", 0), 0u);
    EXPECT_EQ(l[64].size(), 4u + 32u);
    EXPECT_EQ(l[65], "#CD:END#");

    // Lines run across chunk boundaries: any chunking gives the same text.
    emu::ctl("log clear");
    set(0, "coredump_chunk", "100");
    // With 100-byte chunks the same 2000 bytes need 2000 / 100 = 20 requests, checked below after
    // the log was cleared.
    dump_s again = dump(0);
    ASSERT_EQ(again.status, JVX_STATUS_OK) << again.error;
    EXPECT_EQ(again.text, d.text);
    EXPECT_EQ(offsets(0, COREDUMP_CHUNK_GET_OPCODE).size(), 20u);
}

// The bound is compared with the dump's 2014 data bytes, not with the longer text: a bound of 2014
// passes and 2013 fails.
TEST_F(CoredumpApi, SizeBoundCountsDataBytes) {
    set(0, "coredump_size", "2014");
    EXPECT_EQ(dump(0, false, 2014).status, JVX_STATUS_OK);
    dump_s d = dump(0, false, 2013);
    EXPECT_EQ(d.status, JVX_STATUS_GENERIC_ERR);
    // rfind with position 0 only matches at the start, so this checks that the error begins with
    // this sentence.
    EXPECT_EQ(d.error.rfind("Coredump collection failed, dump exceeds 2013 bytes\n", 0), 0u) << d.error;
}

// Card 1's compressed setting does not affect the SUC dump: its text opens straight with BEGIN and
// the ELF header, and only the SUC chunk opcode is used.
TEST_F(CoredumpApi, SucDumpHasNoCompressedLine) {
    set(1, "coredump_compressed", "1");
    dump_s d = dump(1, true);
    ASSERT_EQ(d.status, JVX_STATUS_OK) << d.error;
    EXPECT_EQ(d.text.rfind("#CD:BEGIN#\n#CD:7f454c46", 0), 0u) << d.text.substr(0, 80);
    EXPECT_EQ(offsets(1, SUC_COREDUMP_CHUNK_GET_OPCODE).size(), 1u);
    EXPECT_TRUE(offsets(1, COREDUMP_CHUNK_GET_OPCODE).empty());
}

TEST_F(CoredumpApi, FailuresAndNothingStored) {
    struct {
        const char* name;
        std::vector<std::string> setup;
        bool suc;
        jvx_status_e status;
        std::string why;  // the specific text; the closing line follows
    } cases[] = {
        {"card dump none stored", {"set 0 coredump_size 0"}, false, JVX_STATUS_NOT_FOUND, ""},
        {"SUC dump none stored", {}, true, JVX_STATUS_NOT_FOUND, ""},
        {"SUC dump not supported", {"set 0 suc_coredump_size 10", emu::fault(0, k_suc_coredump_chunk_get_msg, "errno -95")}, true,
         JVX_STATUS_NOT_FOUND, ""},
        {"card errno", {emu::fault(0, k_coredump_chunk_get_msg, "errno 5")}, false, JVX_STATUS_GENERIC_ERR,
         "Coredump collection failed,  err 5\n"},
        {"SUC errno", {"set 0 suc_coredump_size 10", emu::fault(0, k_suc_coredump_chunk_get_msg, "errno 5")}, true, JVX_STATUS_GENERIC_ERR,
         "SUC Coredump collection failed,  err 5\n"},
        {"transport", {emu::fault(0, k_coredump_chunk_get_msg, "fail")}, false, JVX_STATUS_GENERIC_ERR,
         "Coredump collection failed, err -1\n"},
        // Only 0 is success for a chunk.
        {"status 11", {emu::fault(0, k_coredump_chunk_get_msg, "status 11")}, false, JVX_STATUS_GENERIC_ERR,
         "Coredump collection failed, status 11\n"},
        {"length past the reply", {emu::fault(0, k_coredump_chunk_get_msg, "short 900")}, false, JVX_STATUS_GENERIC_ERR,
         "Coredump collection failed, chunk of 1007 bytes at offset 0 overruns the reply of 116 bytes\n"},
        {"empty chunk announcing more", {"set 0 coredump_chunk 0"}, false, JVX_STATUS_GENERIC_ERR,
         "Coredump collection failed, empty chunk at offset 0 announces more data\n"},
        {"more flag never clears", {"set 0 coredump_endless 1"}, false, JVX_STATUS_GENERIC_ERR,
         "Coredump collection failed, dump exceeds 100000 bytes\n"},
    };
    // Each case starts from a reset emulator, applies its control lines, then dumps card 0 with a
    // 100000-byte bound; that bound is the figure the "more flag never clears" text must name.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        emu::reset();
        for (const auto& line : c.setup) emu::ctl(line);
        dump_s d = dump(0, c.suc, 100000);
        EXPECT_EQ(d.status, c.status);
        // Nothing stored is not an error: the status alone says so, with empty text and empty
        // error.
        if (c.status == JVX_STATUS_NOT_FOUND) {
            EXPECT_EQ(d.text, "");
            EXPECT_EQ(d.error, "");
            continue;
        }
        // The error is the case's own sentence, then the blank line left by the extra newline,
        // then the prefixed closing line, which names SUC only for a SUC dump.
        EXPECT_EQ(d.error, c.why + "\n" + prefix() + "ERROR - Failed to collect " + (c.suc ? "SUC " : "") +
                               "coredump\n");
        // What came before the failure stays; a dump never ends without its END line.
        EXPECT_EQ(d.text.find("#CD:END#"), std::string::npos);
    }
}

// Runs init and the dump in a child process with the init parameters' final flag set; the card's
// errno failure still reaches the dump's status and error.
TEST_F(CoredumpApi, IgnoringIpcErrorsDoesNotReachTheDump) {
    emu::ctl(emu::fault(0, k_coredump_chunk_get_msg, "errno 5"));
    auto r = apitest::in_child([this] {
        jvx_init_params_s p{"/tmp/velnor/", "/etc/korvex/velnor/", true};
        // A failed init returns "init", so the comparison below shows where the child stopped.
        if (jvx_init(&p) != JVX_STATUS_OK) return std::string("init");
        dump_s d = dump(0);
        // The status is printed as its number, then "|", then the error text.
        return std::to_string(d.status) + "|" + d.error;
    });
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "255|Coredump collection failed,  err 5\n\n" + prefix() + "ERROR - Failed to collect coredump\n");
}

// With both the grell and core bindings off no channel can be opened; the error names the card's
// BDF before the common closing line.
TEST_F(CoredumpApi, NoChannel) {
    emu::ctl("bind 0 grell off");
    emu::ctl("bind 0 core off");
    dump_s d = dump(0);
    EXPECT_EQ(d.status, JVX_STATUS_GENERIC_ERR);
    EXPECT_EQ(d.error, "Failed to connect to NIC " + cards[0].bdf + " for coredump\n\n" + prefix() +
                           "ERROR - Failed to collect coredump\n");
}

// --- DTB ---

struct dtb_s {
    // Status, the DTB size from the response, and its error text.
    jvx_status_e status;
    uint32_t size;
    std::string error;
};

// Without a buffer the request carries length 0 and a null pointer, which asks only for the size;
// with one, it carries the vector's size and data pointer.
dtb_s dtb_get(const jvx_card_handle_s& h, uint32_t kind, std::vector<uint8_t>* buf) {
    jvx_card_dtb_get_req_s req{h, kind, buf ? static_cast<uint32_t>(buf->size()) : 0u, buf ? buf->data() : nullptr};
    jvx_card_dtb_get_rsp_s rsp;
    jvx_status_e st = jvx_card_dtb_get(&req, &rsp);
    return {st, rsp.size, rsp.error};
}

// Reads four bytes at off as a big-endian 32-bit value, the byte order of a flattened device tree
// header.
uint32_t be32(const std::vector<uint8_t>& b, size_t off) {
    return uint32_t(b[off]) << 24 | uint32_t(b[off + 1]) << 16 | uint32_t(b[off + 2]) << 8 | b[off + 3];
}

// For each kind from 1 to DTB_KIND_MAX, a size query uses only the summary opcode; then a buffer
// of exactly that size is filled through data requests.
TEST_F(SvcApi, DtbSizeThenWholeBlob) {
    for (uint32_t kind = 1; kind <= DTB_KIND_MAX; kind++) {
        SCOPED_TRACE(kind);
        emu::ctl("log clear");
        const dtb_route_s& route = DTB_ROUTES[kind];
        dtb_s size = dtb_get(handle(), kind, nullptr);
        ASSERT_EQ(size.status, JVX_STATUS_OK) << size.error;
        ASSERT_GT(size.size, 0u);
        EXPECT_EQ(requests(0, route.endpoint, route.summary_opcode).size(), 1u);
        EXPECT_TRUE(requests(0, route.endpoint, route.data_opcode).empty());

        std::vector<uint8_t> buf(size.size);
        dtb_s got = dtb_get(handle(), kind, &buf);
        ASSERT_EQ(got.status, JVX_STATUS_OK) << got.error;
        EXPECT_EQ(got.size, size.size);
        EXPECT_EQ(be32(buf, 0), 0xd00dfeedu);  // a flattened device tree ...
        EXPECT_EQ(be32(buf, 4), size.size);    // ... whose own size is the announced one
        const auto chunks = requests(0, route.endpoint, route.data_opcode);
        // Rounds up: were the size 1000 and the chunk maximum 512, (1000 + 511) / 512 = 2
        // requests, at offsets 0 and 512.
        ASSERT_EQ(chunks.size(), (size.size + DTB_CHUNK_MAX - 1) / DTB_CHUNK_MAX);
        for (size_t i = 0; i < chunks.size(); i++) EXPECT_EQ(chunks[i].data, le_hex(i * DTB_CHUNK_MAX, 4));
    }
}

TEST_F(SvcApi, DtbRequestChecks) {
    std::vector<uint8_t> buf(4);
    const struct {
        uint32_t kind;
        std::vector<uint8_t>* buf;
        jvx_status_e status;
        std::string error;
    } cases[] = {
        {5, nullptr, JVX_STATUS_INVALID_INPUT, prefix() + "ERROR - Invalid DTB type 5\n"},
        {0, nullptr, JVX_STATUS_INVALID_INPUT, prefix() + "ERROR - Unknow IPC endpoint for DTB type 0\n"},
        {0xffffffff, nullptr, JVX_STATUS_INVALID_INPUT, prefix() + "ERROR - Invalid DTB type -1\n"},
        // A buffer too small: refused without a text, the size not stored.
        {2, &buf, JVX_STATUS_INVALID_INPUT, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        dtb_s d = dtb_get(handle(), c.kind, c.buf);
        EXPECT_EQ(d.status, c.status);
        EXPECT_EQ(d.error, c.error);
        // No case may report a size, not even the too-small buffer.
        EXPECT_EQ(d.size, 0u);
    }
}

TEST_F(SvcApi, DtbChunksMustFitTheAnnouncedSize) {
    const uint32_t real = dtb_get(handle(), 2, nullptr).size;
    // The size must exceed one chunk, so the fetch needs at least two data requests.
    ASSERT_GT(real, DTB_CHUNK_MAX);
    const struct {
        const char* key;
        const char* value;
        uint32_t announced;
        std::string len;
    } cases[] = {
        {"dtb_chunk_len", "600", real, "600"},  // past the reply's room
        {"dtb_chunk_len", "0", real, "0"},      // no progress
        {"dtb_size_claim", "100", 100, "512"},  // past the announced size
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        // Reset before each case, so a setting from the previous case does not carry over.
        emu::reset();
        set(0, c.key, c.value);
        // The buffer is sized from the real size even when the card announces only 100 bytes, so
        // the error comes from the announced size and not from the buffer.
        std::vector<uint8_t> buf(real);
        dtb_s d = dtb_get(handle(), 2, &buf);
        EXPECT_EQ(d.status, JVX_STATUS_SIZE_MISMATCH);
        EXPECT_EQ(d.error, prefix() + "ERROR - DTB_GET chunk of " + c.len +
                               " bytes at offset 0 doesn't fit the DTB size " + std::to_string(c.announced) + "\n");
    }

    // Unlike a core dump chunk, a DTB chunk with status 11 is a success.
    emu::reset();
    // Injects status 11 on the kind 2 data message.
    emu::ctl(emu::fault(0, k_dtb_get_msgs[2], "status 11"));
    std::vector<uint8_t> buf(real);
    dtb_s d = dtb_get(handle(), 2, &buf);
    EXPECT_EQ(d.status, JVX_STATUS_OK) << d.error;
}

}  // namespace
