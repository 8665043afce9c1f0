// The firmware version report against the card emulator: its layout byte for
// byte, the entries per mode, bank and board, the escaping of card texts and
// the failures that end it.
#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <iterator>

#include "cardmsg/jvx_flash_msg.h"
#include "infra/upgrade/tools/velnor/fwupdate/ostrel/fw_json_view.h"
#include "sdk/include/sdk/sha512.h"
#include "tests/fwupdate/fw_card_fixture.h"

namespace {

const std::string k_report = "/tmp/fw_card_test/report.json";

bool exists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

class FwReport : public FwCard {
  protected:
    void set(const std::string& key, const std::string& value) {
        std::string answer;
        ASSERT_TRUE(emu::ctl_try({"set", "0", key, value}, &answer)) << key << ": " << answer;
    }
    // The report of the card after a fresh session; the probe's lines in *lines.
    std::string report(bool all, std::vector<std::string>* lines = nullptr) {
        auto got = probe({"init", "--", "firmware-get", all ? "all" : "running", k_report}, {}, true);
        if (lines) *lines = got;
        std::ifstream in(k_report);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    // jq -r FILTER over the report; "error" when jq refuses it.
    std::string jq(const std::string& text, const std::string& filter) {
        auto r = testsupport::run({"jq", "-r", filter}, {}, text);
        if (r.status != 0) return "error";
        if (!r.out.empty() && r.out.back() == '\n') r.out.pop_back();
        return r.out;
    }
    std::string keys(const std::string& text) { return jq(text, "keys_unsorted | join(\" \")"); }
    std::string oper_file(const std::string& name) { return "/tmp/fw_card_test/oper/" + bdf + "/" + name; }
};

TEST_F(FwReport, RunningImagesLayout) {
    set("version_suc_0", "ub-a");
    set("version_suc_1", "app-a");
    set("version_fpga_1", "cfg-a");
    set("metadata_18_1", R"({"image_version":"tpl-1","verify":"sha512","metadata_version":"1"})");
    set("metadata_10_1", R"({"software_version":"2.0.0","image_version":"z-1","verify":"x"})");
    set("metadata_11_1", "d-1,prof-a");
    set("metadata_13_1", "c-1,prof-c");
    std::vector<std::string> lines;
    const std::string text = report(false, &lines);
    EXPECT_EQ(lines[1], "status 0") << testing::PrintToString(lines);
    EXPECT_EQ(text, R"({
 "uboot_tpl": {
       "image_version": "tpl-1"
 },
 "suc_a": {
   "boot": {
     "version": "ub-a"
   },
   "os": {
     "version": "app-a"
   }
 },
 "soc_a": {
   "os": {
       "software_version": "2.0.0",
       "image_version": "z-1"
   },
   "uboot_spl": {
       "image_version": "1.0.8"
   }
 },
 "dtb_a": {
       "profile_name": "prof-a",
       "version": "d-1"
 },
 "fw_cfg_a": {
       "profile_name": "prof-c",
       "version": "c-1"
 },
 "cpld_a": {
   "version": "cfg-a"
 }}
)");
    for (const char* part : {"soc-uboottpl", "soc-zephyr", "soc-ubootspl", "soc-dtb", "soc-fwcfg"}) {
        EXPECT_FALSE(exists(oper_file(std::string(part) + ".txt"))) << part << " left behind";
    }
}

TEST_F(FwReport, EntriesByModeBankAndBoard) {
    const std::string all12 = "uboot_tpl suc_a suc_b soc_a soc_b soc_gold dtb_a dtb_b fw_cfg_a fw_cfg_b cpld_a cpld_b";
    struct case_s {
        const char* soc_running;  // FWUPDATE_BANK_*: 0 A, 1 B, 2 gold
        const char* suc_running;
        const char* board;
        bool all;
        std::string keys;
    } cases[] = {
        {"0", "0", "0x00010005", true, all12},
        {"0", "0", "0x00010003", true,
         "uboot_tpl suc_a suc_b soc_a soc_b dtb_a dtb_b fw_cfg_a fw_cfg_b cpld_a cpld_b"},
        {"2", "1", "0x00010005", false, "uboot_tpl suc_b soc_gold cpld_b"},
        {"1", "0", "0x00010005", false, "uboot_tpl suc_a soc_a dtb_a fw_cfg_a cpld_a"},
        {"1", "1", "0x00010003", false, "uboot_tpl suc_b soc_b dtb_b fw_cfg_b cpld_b"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.soc_running) + "/" + c.suc_running + " " + c.board + (c.all ? " all" : ""));
        set("soc_running", c.soc_running);
        set("suc_running", c.suc_running);
        set("board_id", c.board);
        EXPECT_EQ(keys(report(c.all)), c.keys);
    }
}

// The letter follows the SUC; the metadata of the running bank's entry is
// the card's running copy.
TEST_F(FwReport, BanksFollowTheSuc) {
    set("version_suc_0", "ub-a");
    set("version_suc_2", "ub-b");
    set("version_fpga_3", "cfg-b");
    set("metadata_10_1", R"({"software_version":"running"})");
    set("metadata_10_0", R"({"software_version":"other"})");
    set("suc_running", "1");
    std::string text = report(true);
    EXPECT_EQ(jq(text, ".suc_a.boot.version, .suc_b.boot.version, .cpld_b.version"), "ub-a\nub-b\ncfg-b");
    EXPECT_EQ(jq(text, ".soc_a.os.software_version, .soc_b.os.software_version"), "other\nrunning");

    set("soc_running", "1");
    set("suc_running", "0");
    text = report(false);
    EXPECT_EQ(jq(text, ".soc_a.os.software_version"), "running");
}

// Both banks' copies of a partition go through one file name in turn: each
// entry shows its own, and no metadata file outlives the report, whether it
// ends well, a request fails part-way or a file is refused (that one stays
// for a look).
TEST_F(FwReport, EachBankItsFileAndNoneLeft) {
    const char* parts[] = {"soc-uboottpl", "soc-zephyr", "soc-ubootspl", "soc-gold-zephyr", "soc-gold-ubootspl",
                           "soc-dtb", "soc-fwcfg"};
    struct case_s {
        const char* what;
        const char* fault;   // on the metadata request, or null
        const char* refused; // metadata_10_0 (bank B's OS) the processor refuses, or null
        std::string status;
        std::string left;    // the metadata file left, or ""
    } cases[] = {
        {"whole", nullptr, nullptr, "status 0", ""},
        {"fourth request fails", "errno 5 skip=3 times=1", nullptr, "status 1000", ""},
        {"bank B refused", nullptr, "{\"software_version\": \"cut", "status 255", "soc-zephyr"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        emu::reset();
        set("metadata_10_1", R"({"software_version":"os-a","verify":"x"})");
        set("metadata_11_1", "d-a,prof-a");
        set("metadata_11_0", "d-b,prof-b");
        if (c.refused) set("metadata_10_0", c.refused);
        if (c.fault) emu::ctl(emu::fault(0, k_fwupdate_meta_data_get_msg, c.fault));
        std::vector<std::string> lines;
        const std::string text = report(true, &lines);
        EXPECT_EQ(status_of(lines), c.status) << testing::PrintToString(lines);
        if (c.status == "status 0") {
            EXPECT_EQ(jq(text, ".soc_a.os.software_version, .dtb_a.profile_name, .dtb_b.profile_name"),
                      "os-a\nprof-a\nprof-b");
        }
        for (const char* part : parts) {
            EXPECT_EQ(exists(oper_file(std::string(part) + ".txt")), c.left == part) << part;
        }
    }
}

TEST_F(FwReport, CardTextsAreEscaped) {
    const std::string odd = "1.0\"x\\y\tz";
    set("version_suc_1", odd);
    set("version_fpga_1", "\"");
    set("metadata_11_1", "2.0,pro\"file\\");
    set("version_suc_0", "v\xff");
    const std::string text = report(false);
    EXPECT_EQ(text.find('\xff'), std::string::npos) << "not UTF-8";
    EXPECT_EQ(jq(text, ".suc_a.boot.version"), "v\xEF\xBF\xBD");
    EXPECT_EQ(jq(text, ".suc_a.os.version"), odd) << text;
    EXPECT_EQ(jq(text, ".cpld_a.version"), "\"");
    EXPECT_EQ(jq(text, ".dtb_a.profile_name"), "pro\"file\\");
}

TEST_F(FwReport, FailuresEndTheReport) {
    // The version record: nothing appended.
    emu::ctl(emu::fault(0, k_fwupdate_version_info_get_msg, "errno 5"));
    std::vector<std::string> lines;
    std::string text = report(false, &lines);
    EXPECT_TRUE(has(lines, "trace 1 Failed to get image version info for " + bdf + ", err 63"))
        << testing::PrintToString(lines);
    EXPECT_TRUE(has(lines, "status 63"));
    EXPECT_EQ(text, "");

    // The second metadata request (soc-zephyr) fails: the report ends in the
    // SOC's entry.
    emu::reset();
    emu::ctl(emu::fault(0, k_fwupdate_meta_data_get_msg, "errno 5 skip=1 times=1"));
    text = report(false, &lines);
    EXPECT_TRUE(has(lines, "trace 1 Unable to get soc metadata information, err 1000")) << testing::PrintToString(lines);
    EXPECT_TRUE(has(lines, "trace 1 Unable to get firmware information for soc-a, err 1000"));
    EXPECT_TRUE(has(lines, "status 1000"));
    EXPECT_TRUE(text.ends_with(",\n \"soc_a\": {\n")) << text;
    EXPECT_EQ(jq(text, "."), "error");

    // Metadata the processor cannot read.
    emu::reset();
    set("metadata_10_1", "not json");
    text = report(false, &lines);
    const std::string path = oper_file("soc-zephyr.txt");
    EXPECT_TRUE(has(lines, "trace 1 Failed to remove verify, metadata_version keys from " + path + ", err 255"))
        << testing::PrintToString(lines);
    EXPECT_TRUE(has(lines, "trace 1 Unable to get firmware information for soc-a, err 255"));
    EXPECT_TRUE(has(lines, "status 255"));
    EXPECT_TRUE(exists(path)) << "left for a look";
}

// The texts the shared JSON processor is given: one object by the strict
// grammar and nothing else; everything else has a processor of its own.
TEST(FwJsonOneObject, StrictGrammarOnly) {
    const std::string deep = std::string(31, '[') + std::string(31, ']');
    const std::string deeper = std::string(32, '[') + std::string(32, ']');
    const std::pair<std::string, bool> cases[] = {
        {"{}", true},
        {" \t\r\n{ \"a\" : [1, -0, 2.5e-3, 1E+400, true, false, null, {}, []] }\n\n", true},
        {R"({"s": "\"\\\/\b\f\n\r\t\u00e9\ud800\uDE00", "é": "€𝄞", "a": 1, "a": 2})", true},
        {"{\"del\": \"\x7f\"}", true},
        {"{\"d\": " + deep + "}", true},
        {"{\"d\": " + deeper + "}", false},
        {"", false},
        {" ", false},
        {"[]", false},
        {"null", false},
        {"\"text\"", false},
        {"12", false},
        {"{} {}", false},
        {"{}x", false},
        {"\xef\xbb\xbf{}", false},  // a byte order mark
        {"{\"a\": 01}", false},
        {"{\"a\": 1.}", false},
        {"{\"a\": .5}", false},
        {"{\"a\": +1}", false},
        {"{\"a\": 1e}", false},
        {"{\"a\": -}", false},
        {"{\"a\": NaN}", false},
        {"{\"a\": nan}", false},
        {"{\"a\": tru}", false},
        {"{\"a\": 1,}", false},
        {"{\"a\" 1}", false},
        {"{a: 1}", false},
        {"{'a': 1}", false},
        {"{\"a\": 1 /* c */}", false},
        {"{\"a\": \"tab\there\"}", false},  // a raw control byte
        {std::string("{\"a\": \"nul\0\"}", 12), false},
        {"{\"a\": \"\\x\"}", false},
        {"{\"a\": \"\\u12\"}", false},
        {R"({"a": "\ud800"})", false},  // a lone surrogate, either half
        {R"({"a": "\ud800 x"})", false},
        {R"({"a": "\ud800\u0041"})", false},
        {R"({"a": "\ud800\\udc00"})", false},
        {R"({"a": "\udc00"})", false},
        {R"({"a": "\udc00\ud800"})", false},
        {"{\"a\": \"\xff\"}", false},
        {"{\"a\": \"\xc0\xaf\"}", false},      // an overlong form
        {"{\"a\": \"\xed\xa0\x80\"}", false},  // a surrogate
        {"{\"a\": \"\xf4\x90\x80\x80\"}", false},
        {"{\"a\": \"\xe2\x82\"}", false},  // cut short
        {"{\"a\": \"open}", false},
        {"{\"a\": [1, 2}", false},
        {"{", false},
    };
    for (const auto& [text, want] : cases) EXPECT_EQ(fw_json_one_object(text), want) << text;
}

// Every metadata text prints in the report as the processor prints it alone,
// less verify and metadata_version: through the processor the report keeps
// running, or through one of its own where that one might refuse the text.
TEST_F(FwReport, MetadataAsTheProcessorPrintsIt) {
    const std::string values[] = {
        R"({"image_version": 1.0, "software_version": 100000000000000000000, "n": -0, "e": 1e2, "f": 1.5E-3, "big": 1e400, "verify": "x"})",
        R"({"software_version": "caf\u00e9 \ud83d\ude00 \u0001\u007f\u2028 \"\\\/", "metadata_version": 1})",
        R"({"software_version": null, "image_version": true, "other": false, "verify": null})",
        R"({"software_version": {"a": [1, {"b": []}, {}], "c": "d"}, "image_version": []})",
        R"({"software_version": "lone \udc00 second half"})",
        "{}",
        R"({"verify": "sha512", "metadata_version": "1"})",
        R"({"software_version": "first", "image_version": "x", "software_version": "second"})",
        "{\"software_version\": \"del\x7f raw\", \"image_version\": \"\xff\xfe bad\"}",
        "{\"d\": " + std::string(40, '[') + std::string(40, ']') + "}",
        "\xef\xbb\xbf{\"software_version\": \"after a byte order mark\"}",
        "  \n {  \"image_version\" : \"spaced\" ,\r\n \"software_version\":\"x\"  }  \n\n",
        "null",
        R"({"software_version": "two"} {"image_version": "objects"})",
    };
    for (const std::string& value : values) {
        SCOPED_TRACE(value);
        set("metadata_10_1", value);
        const auto alone = testsupport::run({"jq", "-r", "del(.verify) | del(.metadata_version)"}, {}, value);
        ASSERT_EQ(alone.status, 0) << alone.err;
        // The printed object's member lines, seven blanks in.
        const auto lines = lines_of(alone.out);
        std::string members;
        for (size_t i = 1; i + 1 < lines.size(); i++) members += (i > 1 ? "\n" : "") + std::string(5, ' ') + lines[i];
        std::vector<std::string> probe_lines;
        const std::string text = report(false, &probe_lines);
        EXPECT_EQ(status_of(probe_lines), "status 0");
        EXPECT_NE(text.find("\n \"soc_a\": {\n   \"os\": {\n" + members + "\n   },\n   \"uboot_spl\": {\n"),
                  std::string::npos)
            << text;
    }
}

// One processor serves every metadata file of the process; a file it might
// refuse has one of its own, whose complaint ends the report as before.
TEST_F(FwReport, OneProcessorForTheFiles) {
    const std::string wrap = "/tmp/fw_card_test/bin", starts = "/tmp/fw_card_test/jq-starts";
    const std::string jq = testsupport::run({"sh", "-c", "command -v jq"}).out;
    ASSERT_FALSE(jq.empty());
    ASSERT_EQ(system(("mkdir -p " + wrap).c_str()), 0);
    std::ofstream(wrap + "/jq") << "#!/bin/sh\necho \"$*\" >>" << starts << "\nexec " << jq.substr(0, jq.size() - 1)
                                << " \"$@\"\n";
    ASSERT_EQ(chmod((wrap + "/jq").c_str(), 0755), 0);
    const std::vector<std::string> env = {"PATH=" + wrap + ":" + getenv("PATH")};
    auto run_report = [&](std::vector<std::string>* lines) {
        unlink(starts.c_str());
        *lines = probe({"init", "--", "firmware-get", "all", k_report}, env, true);
        std::ifstream in(starts);
        return lines_of(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()));
    };

    set("metadata_10_1", R"({"software_version": "9.1", "verify": "x"})");
    std::vector<std::string> lines;
    auto started = run_report(&lines);
    EXPECT_EQ(status_of(lines), "status 0");
    EXPECT_EQ(started, std::vector<std::string>{"-r --unbuffered del(.verify) | del(.metadata_version)"});

    // A file beyond what the shared processor is given, then one it refuses.
    set("metadata_18_1", "{\"d\": " + std::string(40, '[') + std::string(40, ']') + "}");
    set("metadata_10_0", "{\"software_version\": \"cut");
    started = run_report(&lines);
    // The shared processor starts first, but its start is logged when it runs.
    std::sort(started.begin(), started.end());
    const std::string refused = oper_file("soc-zephyr.txt");
    EXPECT_TRUE(has(lines, "trace 1 Failed to remove verify, metadata_version keys from " + refused + ", err 255"))
        << testing::PrintToString(lines);
    EXPECT_EQ(status_of(lines), "status 255");
    EXPECT_EQ(started, (std::vector<std::string>{"-r --unbuffered del(.verify) | del(.metadata_version)",
                                                 "-r del(.verify) | del(.metadata_version) " + oper_file("soc-uboottpl.txt"),
                                                 "-r del(.verify) | del(.metadata_version) " + refused}));
}

// A verified write is what the card reports from then on: a report after an
// update shows the new version in the version record's texts too.
TEST_F(FwReport, AWrittenImageIsReported) {
    const std::string work = "/tmp/fw_card_test/oper/fwupgrade/" + bdf + "/";
    ASSERT_EQ(system(("mkdir -p " + work).c_str()), 0);
    const std::string bytes(1000, 'a');
    std::ofstream(work + "app.img") << bytes;
    sdk::sha512_s h;
    h.update(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    auto got = probe({"init", "--", "install", "suc-app", "pkg.tar", "app.img", "sha512", h.hex(), "1000", "9.9.9", "20"},
                     {}, true);
    ASSERT_TRUE(has(got, "status 0")) << testing::PrintToString(got);
    const std::string text = report(true);
    EXPECT_EQ(jq(text, ".suc_a.os.version, .suc_b.os.version, .suc_a.boot.version"), "9.9.9\n9.9.9\nsuc-0-1.0");
}

}  // namespace
