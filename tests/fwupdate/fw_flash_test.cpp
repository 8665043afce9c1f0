// The flash data path through the firmware probe against the card emulator:
// erase, write and verify, the partition installer, the CPLD and transceiver
// updates, the clean-up of an installation.
#include <fstream>

#include "tests/fwupdate/fw_card_fixture.h"

namespace {

using FwFlash = FwCard;

// Root of every file these tests write, including the oper and conf directories the probe uses.
const std::string k_dir = "/tmp/fw_card_test";

// A file of n bytes, each from its offset and seed.
std::string make_file(const std::string& path, size_t n, unsigned seed = 1) {
    // Byte i is i*31+seed cut to a char: with seed 1 the file begins 1, 32, 63, so seeds 2 and 7
    // give files of the same size with other contents and digests.
    std::string data(n, '\0');
    for (size_t i = 0; i < n; i++) data[i] = static_cast<char>(i * 31 + seed);
    // The parent directory is made first through the shell; a failing mkdir fails the calling
    // test, but the write is still tried.
    EXPECT_EQ(system(("mkdir -p $(dirname " + path + ")").c_str()), 0);
    // The temporary stream writes and closes at the end of this statement, so the file is complete
    // before its path is returned; an n of 0 gives an empty file.
    std::ofstream(path, std::ios::binary) << data;
    return path;
}

// The digest as sha512sum tells it.
std::string sha512sum(const std::string& path) {
    auto r = testsupport::run({"sha512sum", path}, {});
    // The first 128 characters are the hex digest, 512 bits at four per digit, without the file
    // name that follows it.
    return r.out.substr(0, 128);
}

// The request-log lines of the flash service, for one card.
std::vector<std::string> flash_log(int card) {
    std::vector<std::string> out;
    // Only lines for the given card are read, and " ep=12 " with its spaces matches that whole
    // field only.
    for (const auto& l : lines_of(emu::ctl("log " + std::to_string(card)))) {
        if (l.find(" ep=12 ") != std::string::npos) out.push_back(l);
    }
    return out;
}

// "op=0x10003 len=992 length=960" of each logged request: opcode, length and
// the decoded chunk length where the request has one.
std::vector<std::string> flash_ops(int card) {
    std::vector<std::string> out;
    for (const auto& l : flash_log(card)) {
        // field returns the text from the key's leading space up to the next space, or to the
        // line's end, and an empty string when the key is absent. " len=" cannot match inside "
        // length=", since "len" is followed there by "g".
        auto field = [&](const char* key) {
            size_t at = l.find(key);
            return at == std::string::npos ? std::string() : l.substr(at, l.find(' ', at + 1) - at);
        };
        // substr(1) drops the key's leading space; every flash log line is taken to carry op and
        // len.
        std::string op = field(" op=").substr(1) + " " + field(" len=").substr(1);
        if (!field(" length=").empty()) op += " " + field(" length=").substr(1);
        if (!field(" offset=").empty()) op += " " + field(" offset=").substr(1);
        out.push_back(op);
    }
    return out;
}


// Keeps the probe's "seen" lines, the progress shown along the run.
std::vector<std::string> seen(const std::vector<std::string>& got) {
    std::vector<std::string> out;
    for (const auto& l : got) {
        if (l.rfind("seen ", 0) == 0) out.push_back(l);
    }
    return out;
}

// Init, a progress start of 40 and an install of a 1000-byte soc-uboot image with its real digest
// and version 2.1.0. Card 0 must log the card information, one erase-hash, two writes and one
// verify, and then report the new version.
TEST_F(FwFlash, RealRunWritesErasesAndVerifies) {
    const std::string work = k_dir + "/oper/fwupgrade/" + bdf + "/";
    const std::string image = make_file(work + "uboot.img", 1000);
    const std::string hash = sha512sum(image);
    emu::ctl("log clear");
    auto got = probe({"init", "--", "progress", "40", "--", "install", "soc-uboot", "pkg.tar", "uboot.img", "sha512",
                      hash, "1000", "2.1.0", "20"},
                     {}, true, "3");
    EXPECT_EQ(status_of(got), "status 0") << testing::PrintToString(got);
    const auto s = seen(got);
    // Each of these lasts the second's pause after its step.
    EXPECT_TRUE(has(s, "seen 52 Erase [soc-uboot]")) << testing::PrintToString(s);
    EXPECT_TRUE(has(s, "seen 56 Install [soc-uboot]"));
    EXPECT_EQ(s.back(), "seen 60 Verify [soc-uboot]");
    EXPECT_TRUE(has(got, "trace 3 soc-uboot programmed successfully"));
    // A write request is 32 bytes longer than its chunk: 1000 bytes go as 960 and 40 in requests
    // of 992 and 72. The erase-hash and verify carry the whole 1000.
    EXPECT_EQ(flash_ops(0), (std::vector<std::string>{"op=0x10008 len=1", "op=0x10016 len=408 length=1000",
                                                       "op=0x10003 len=992 length=960 offset=0",
                                                       "op=0x10003 len=72 length=40 offset=960",
                                                       "op=0x1000f len=88 length=1000"}));
    // The last-chunk byte: 0, then 1 (offset 24 of the request).
    auto writes = flash_log(0);
    // data= is hex, so 48 digits skip the request's first 24 bytes and the next 4 digits are two
    // bytes, the first being the last-chunk byte.
    EXPECT_EQ(writes[2].substr(writes[2].find("data=") + 5 + 48, 4), "0002");
    EXPECT_EQ(writes[3].substr(writes[3].find("data=") + 5 + 48, 4), "0102");
    // Partition 9 holds the soc-uboot image, recorded as verified with its size and digest.
    EXPECT_EQ(emu::ctl("get 0 flash_9"), "verified 1000 " + hash + "\n");
    // The card now reports the image's version for the partition.
    got = probe({"partition-info", "soc-uboot"});
    EXPECT_TRUE(std::any_of(got.begin(), got.end(), [](auto& l) {
        return l.rfind("file id: 9 ", 0) == 0 && l.find("version:2.1.0") != std::string::npos;
    })) << testing::PrintToString(got);

    // SUC partitions go in smaller chunks.
    emu::ctl("log clear");
    // The same image goes to suc-app with version "-" and final argument 0.
    got = probe({"init", "--", "install", "suc-app", "pkg.tar", "uboot.img", "sha512", hash, "1000", "-", "0"}, {}, true);
    EXPECT_EQ(status_of(got), "status 0");
    // Past the card information and the erase-hash, 1000 bytes go as 464, 464 and 72, each request
    // again 32 bytes longer than its chunk.
    auto ops = flash_ops(0);
    EXPECT_EQ(std::vector<std::string>(ops.begin() + 2, ops.begin() + 5),
              (std::vector<std::string>{"op=0x10003 len=496 length=464 offset=0", "op=0x10003 len=496 length=464 offset=464",
                                        "op=0x10003 len=104 length=72 offset=928"}));

    // The image changed after the dry run: nothing is erased.
    make_file(image, 1000, 2);
    emu::ctl("log clear");
    got = probe({"init", "--", "install", "soc-uboot", "pkg.tar", "uboot.img", "sha512", hash, "1000", "-", "20"}, {},
                true);
    EXPECT_TRUE(has(got, "trace 1 Image " + work + "/uboot.img does not match its manifest (size 1000, sha512 " + hash +
                             ")"))
        << testing::PrintToString(got);
    EXPECT_EQ(status_of(got), "status 255");
    EXPECT_EQ(logged(0, "0x10016"), 0u);
    // A missing image: 51, nothing erased either.
    got = probe({"init", "--", "install", "soc-uboot", "pkg.tar", "none.img", "sha512", hash, "1000", "-", "20"}, {},
                true);
    EXPECT_TRUE(has(got, "trace 1 Image " + work + "/none.img cannot be read"));
    EXPECT_EQ(status_of(got), "status 51");
    EXPECT_EQ(logged(0, "0x10016"), 0u);
    // Neither refused install touched partition 9, which still holds the image verified earlier.
    EXPECT_EQ(emu::ctl("get 0 flash_9"), "verified 1000 " + hash + "\n");
}

// The package holds only uboot_spl.img. A dry install must find a member by its whole name, accept
// only lower-case sha512 and versions up to 62 characters, and send nothing but each run's card
// information.
TEST_F(FwFlash, DryRunFindsMembersByWholeName) {
    const std::string pkg_dir = k_dir + "/pkg";
    make_file(pkg_dir + "/uboot_spl.img", 100);
    const std::string pkg = k_dir + "/fw.tar";
    ASSERT_EQ(system(("tar -cf " + pkg + " -C " + pkg_dir + " uboot_spl.img").c_str()), 0);
    emu::ctl("log clear");
    const std::string v62(62, 'v'), v63(63, 'v');
    struct {
        const char* image;
        const char* algo;
        std::string version;
        std::string trace;
        const char* status;
    } cases[] = {
        {"uboot", "sha512", "1", "trace 1 Failed to find uboot in the package " + pkg, "status 4"},
        {"uboot_spl.img", "sha512", v62, "image soc-ubootspl", "status 0"},
        {"uboot_spl.img", "SHA512", "1", "trace 1 Invalid hash type", "status 255"},
        {"uboot_spl.img", "sha256", "1", "trace 1 Invalid hash type", "status 255"},
        {"uboot_spl.img", "sha512", v63, "trace 1 Version value is too long- version len 63", "status 255"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.image + std::string(" ") + c.algo + " " + c.version);
        // The digest passed is "00", yet the 62-character case succeeds, so a dry run does not
        // compare digests.
        auto got = probe({"init", "--", "install", "soc-ubootspl", pkg, c.image, c.algo, "00", "100", c.version, "20",
                          "dry"},
                         {}, true);
        EXPECT_TRUE(has(got, c.trace)) << testing::PrintToString(got);
        EXPECT_EQ(status_of(got), c.status);
        EXPECT_EQ(seen(got), std::vector<std::string>{"seen 0 "}) << "a dry run shows no progress";
    }
    // There is one card-information request per probe run and one run per case.
    EXPECT_EQ(flash_ops(0), std::vector<std::string>(std::size(cases), "op=0x10008 len=1"))
        << "nothing but the sessions' card information";
}

// 100 bytes is six blocks of 16 with 4 over, so that file is refused before any flash request. 96
// bytes is exactly six blocks and is written and verified on partition 20.
TEST_F(FwFlash, CpldUpdate) {
    const std::string bad = make_file(k_dir + "/cpld100.bin", 100);
    emu::ctl("log clear");
    auto got = probe({"init", "--", "cpld", bad}, {}, true);
    EXPECT_TRUE(has(got, "trace 1 CPLD file size should be multiple of 16")) << testing::PrintToString(got);
    EXPECT_EQ(status_of(got), "status 2");
    EXPECT_EQ(flash_ops(0).size(), 1u) << "the session's card information only";

    got = probe({"init", "--", "cpld", k_dir + "/none.bin"}, {}, true);
    EXPECT_TRUE(has(got, "trace 1 CPLD binary file not accessible: " + k_dir + "/none.bin"));
    EXPECT_EQ(status_of(got), "status 255");

    const std::string good = make_file(k_dir + "/cpld96.bin", 96);
    // The install leaves its answer file and work files behind: the update
    // cleans both.
    make_file(k_dir + "/oper/" + bdf + "/upgrade_card_info.txt", 3);
    make_file(k_dir + "/oper/fwupgrade/" + bdf + "/MANIFEST", 3);
    emu::ctl("log clear");
    got = probe({"init", "--", "cpld", good}, {}, true);
    // The run ends with four fixed lines: channel closed, status 0, progress 100 and stage Done.
    EXPECT_EQ(got[got.size() - 4], "channel closed") << testing::PrintToString(got);
    EXPECT_EQ(got[got.size() - 3], "status 0");
    EXPECT_EQ(got[got.size() - 2], "progress 100");
    EXPECT_EQ(got.back(), "stage Done");
    EXPECT_EQ(emu::ctl("get 0 flash_20"), "verified 96 " + sha512sum(good) + "\n");
    // The single 96-byte chunk goes in a 128-byte request, again 32 bytes over the chunk.
    EXPECT_EQ(flash_ops(0), (std::vector<std::string>{"op=0x10008 len=1", "op=0x10016 len=408 length=96",
                                                       "op=0x10003 len=128 length=96 offset=0",
                                                       "op=0x1000f len=88 length=96"}));
    EXPECT_NE(access((k_dir + "/oper/" + bdf + "/upgrade_card_info.txt").c_str(), F_OK), 0);
    EXPECT_NE(access((k_dir + "/oper/fwupgrade/" + bdf + "/MANIFEST").c_str(), F_OK), 0);
    // The clean-up removes the files but keeps the work directory itself.
    EXPECT_TRUE(is_dir(k_dir + "/oper/fwupgrade/" + bdf));

    // The empty digest passes only for exactly the erased size, fully written.
    got = probe({"init", "--", "erase-hash", "20", "96", "sha512", "-", "0.0.1", "--", "write", "20",
                 k_dir + "/cpld100.bin", "--", "erase-hash", "20", "112", "sha512", "-", "0.0.1", "--", "write", "20",
                 good, "--", "verify", "20", good, "-"},
                {}, true);
    EXPECT_TRUE(has(got, "trace 1 verify image checksum failed")) << testing::PrintToString(got);
    EXPECT_EQ(status_of(got), "status 255");
    EXPECT_EQ(emu::ctl("get 0 flash_20").substr(0, 12), "mismatch 96 ");
}

// An image, a same-size file of other contents and a FIFO are made. Each case runs its steps in a
// new probe, and the whole output is compared with a closing progress 0 appended.
TEST_F(FwFlash, WritesFollowTheBytesSent) {
    const std::string image = make_file(k_dir + "/img.bin", 2000);
    const std::string hash = sha512sum(image);
    const std::string other = make_file(k_dir + "/other.bin", 2000, 7);
    const std::string other_hash = sha512sum(other);
    const std::string fifo = k_dir + "/fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // The card asks for the wrong offset after the first chunk.
    emu::ctl("set 0 write_offset_skew 0,16");
    auto got = probe({"write", "soc-zephyr", image});
    EXPECT_EQ(got, (std::vector<std::string>{"trace 1 card expects offset 1936 after 1920 bytes were written",
                                             "trace 1 failed in write flash ret 255", "status 255", "progress 0"}));
    EXPECT_EQ(logged(0, "0x10003"), 2u);

    struct {
        std::vector<std::string> steps;
        std::vector<std::string> want;
    } cases[] = {
        // a chunk past the partition's end: the card's errno
        {{"write", "soc-dtb", image},
         {"trace 1 RFC: (" + bdf + ") : ERROR - Failed to write flash, err : 28", "trace 1 failed in write flash ret 255",
          "status 255"}},
        {{"write", "21", image}, {"trace 1 flash partition is not valid", "status 4294967295"}},
        {{"write", "fpga-gold-cfg", make_file(k_dir + "/cpld100.bin", 100)}, {"trace 1 CPLD file size should be multiple of 16",
                                             "trace 1 failed in write flash ret 2", "status 2"}},
        {{"write", "soc-zephyr", k_dir + "/none"},
         {"trace 1 Failed to open file " + k_dir + "/none", "trace 1 failed in write flash ret 51", "status 51"}},
        // no image, and nothing to wait for
        {{"write", "soc-zephyr", fifo},
         {"trace 1 Failed to open file " + fifo, "trace 1 failed in write flash ret 51", "status 51"}},
        // nothing to write is no exchange and success
        {{"write", "soc-zephyr", make_file(k_dir + "/empty", 0)}, {"status 0"}},
        // verification against what is held
        {{"erase-hash", "soc-zephyr", "2000", "sha512", hash, "1", "--", "write", "soc-zephyr", image, "--", "verify",
          "soc-zephyr", image, hash, "--", "checksum", "soc-zephyr", image, hash},
         {"status 0", "status 0", "status 0", "status 0"}},
        {{"verify", "soc-zephyr", other, other_hash},
         {"trace 1 verify image checksum failed", "status 255"}},
        {{"sector-erase", "soc-zephyr", "4097", "--", "sector-erase", "soc-zephyr", "0"},
         {"status 0", "trace 1 flash partition erase size is not valid", "status 2"}},
    };
    // Partition 11, soc-dtb, is sized 1024 bytes, so the 2000-byte write in the first case runs
    // past its end and the card answers errno 28.
    emu::ctl("set 0 flash_partition_11 11,soc-dtb,dtb,1024,0,0,1");
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.steps));
        // The skew is cleared for every case, so only the probe above met it.
        emu::ctl("set 0 write_offset_skew 0");
        // The copy keeps each case's table as written while progress 0 is appended.
        auto want = c.want;
        want.push_back("progress 0");
        EXPECT_EQ(probe(c.steps), want);
    }
    // The verify against other.bin leaves partition 10 marked as a mismatch.
    EXPECT_EQ(emu::ctl("get 0 flash_10").substr(0, 9), "mismatch ");
    // The zero-size sector-erase is refused before any request, so both logged requests come from
    // the 4097-byte erase.
    EXPECT_EQ(logged(0, "0x1000a"), 2u) << "4097 bytes are two sectors";
    // The card's digest is compared without regard to case.
    std::string upper = hash;
    // toupper changes only the hex letters a to f, so the digest differs from the card's in case
    // alone.
    for (char& ch : upper) ch = static_cast<char>(toupper(ch));
    EXPECT_EQ(probe({"write", "soc-zephyr", image, "--", "checksum", "soc-zephyr", image, upper}),
              (std::vector<std::string>{"status 0", "status 0", "progress 0"}));
}

// A 2000-byte image goes to port 3 of four. With states 0, 8 and 0 answered in order, the chunk at
// offset 960 is sent twice, so the offsets run 0, 960, 960, 1920.
TEST_F(FwFlash, TransceiverUpdate) {
    const std::string image = make_file(k_dir + "/xcvr.bin", 2000);
    emu::ctl("set 0 port_count 4");
    emu::ctl("set 0 xcvr_states 0,8,0");
    emu::ctl("log clear");
    auto got = probe({"init", "--", "xcvr", image, "3"}, {}, true, "3");
    // Progress follows the bytes sent: 960 of 2000 is 48, 1920 of 2000 is 96, and 100 comes at the
    // end.
    EXPECT_TRUE(has(got, "callback Install [xcvr-eeprom] 0")) << testing::PrintToString(got);
    EXPECT_TRUE(has(got, "callback Install [xcvr-eeprom] 48"));
    EXPECT_TRUE(has(got, "callback Install [xcvr-eeprom] 96"));
    EXPECT_TRUE(has(got, "callback Install [xcvr-eeprom] 100"));
    EXPECT_TRUE(has(got, "trace 3 xcvr-eeprom programmed successfully"));
    EXPECT_TRUE(has(got, "progress 100"));
    std::vector<std::string> offsets;
    for (const auto& op : flash_ops(0)) {
        // Keeps the offset, the last field on each xcvr request line.
        if (op.rfind("op=0x1001c ", 0) == 0) offsets.push_back(op.substr(op.rfind(' ') + 1));
    }
    EXPECT_EQ(offsets, (std::vector<std::string>{"offset=0", "offset=960", "offset=960", "offset=1920"}));
    // The emulator records all 2000 bytes and their digest for port 3.
    EXPECT_EQ(emu::ctl("get 0 xcvr_image_3"), "written 2000 " + sha512sum(image) + "\n");

    // An empty file fails with err 2 before any request, and a missing file fails with 255. The
    // skew stops the write after two requests with a trace at each level, and state 3 ends it
    // after one request.
    struct {
        const char* setting;
        std::string file;
        std::vector<std::string> traces;
        const char* status;
        size_t requests;
    } cases[] = {
        {"xcvr_states 0", make_file(k_dir + "/empty", 0), {"trace 1 XCVR firmware update failed for port 3, err 2"},
         "status 2", 0},
        // no size, no trace
        {"xcvr_states 0", k_dir + "/none", {}, "status 255", 0},
        {"write_offset_skew 0,16",
         image,
         {"trace 1 module holds 1936 bytes after 1920 were sent", "trace 1 Failed in write xcvr eeprom ret 255",
          "trace 1 XCVR firmware write failed for " + image + ", err 255",
          "trace 1 XCVR firmware update failed for port 3, err 255"},
         "status 255",
         2},
        {"xcvr_states 3",
         image,
         {"trace 1 XCVR write failed with error code 3", "trace 1 Failed in write xcvr eeprom ret 255"},
         "status 255",
         1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.setting);
        // Both settings are cleared before the case's own is applied, so earlier cases leave
        // nothing behind.
        emu::ctl("set 0 xcvr_states 0");
        emu::ctl("set 0 write_offset_skew 0");
        emu::ctl(std::string("set 0 ") + c.setting);
        emu::ctl("log clear");
        got = probe({"init", "--", "xcvr", c.file, "3"}, {}, true);
        for (const auto& t : c.traces) EXPECT_TRUE(has(got, t)) << t << testing::PrintToString(got);
        EXPECT_EQ(status_of(got), c.status);
        EXPECT_EQ(logged(0, "0x1001c"), c.requests);
    }

    // The port entry sets the active and inactive firmware texts, which xcvr-version prints on one
    // line.
    emu::ctl({"set", "0", "port", "3 fw_active=A-1.2 fw_inactive=B-1.1"});
    got = probe({"xcvr-version", "3"});
    EXPECT_EQ(got[0], "active A-1.2 inactive B-1.1");
}

// The work directory gets a nested file, a hidden file and a link to a directory outside it.
// Cleaning twice must empty the directory but keep it, keep the file behind the link, and remove
// the answer file.
TEST_F(FwFlash, CleanUpStaysInTheWorkDirectory) {
    const std::string work = k_dir + "/oper/fwupgrade/" + bdf + "/";
    const std::string outside = k_dir + "/keep";
    make_file(outside + "/precious", 10);
    make_file(work + "sub/deep/file", 10);
    make_file(work + ".hidden", 10);
    ASSERT_EQ(symlink(outside.c_str(), (work + "link").c_str()), 0);
    make_file(k_dir + "/oper/" + bdf + "/upgrade_card_info.txt", 3);
    auto got = probe({"init", "--", "clean", "upgrade_card_info", "--", "clean", "upgrade_card_info"}, {}, true);
    EXPECT_EQ(status_of(got), "status 0");
    EXPECT_TRUE(is_dir(work));
    // ls -A lists hidden entries, so empty output means the hidden file and the link are gone too.
    auto left = testsupport::run({"ls", "-A", work}, {});
    EXPECT_EQ(left.out, "");
    // The link is removed, not followed: the file it pointed to survives.
    EXPECT_EQ(access((outside + "/precious").c_str(), F_OK), 0);
    EXPECT_NE(access((k_dir + "/oper/" + bdf + "/upgrade_card_info.txt").c_str(), F_OK), 0);

    // A work directory reached through a link is left alone.
    ASSERT_EQ(system(("rm -rf " + k_dir + "/oper/fwupgrade && ln -s " + outside + " " + k_dir + "/oper/fwupgrade")
                         .c_str()),
              0);
    make_file(outside + "/" + bdf + "/image", 10);
    got = probe({"init", "--", "clean"}, {}, true);
    EXPECT_EQ(access((outside + "/" + bdf + "/image").c_str(), F_OK), 0);
}

// sha512 prints "true" and the digest for a readable file. A missing path and a directory both
// print "false (untouched)", still with status 0.
TEST_F(FwFlash, FileDigest) {
    const std::string image = make_file(k_dir + "/img.bin", 5000);
    auto got = probe({"sha512", image, "--", "sha512", k_dir + "/none", "--", "sha512", k_dir});
    EXPECT_EQ(got, (std::vector<std::string>{"true " + sha512sum(image), "status 0", "false (untouched)", "status 0",
                                             "false (untouched)", "status 0", "progress 0"}));
}

}  // namespace
