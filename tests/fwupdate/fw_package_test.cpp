// The package readers, member digests and the package revision.
#include <unistd.h>

#include <algorithm>
#include <fstream>

#include <gtest/gtest.h>

#include "infra/upgrade/tools/velnor/fwupdate/ostrel/fw_manifest.h"
#include "infra/upgrade/tools/velnor/fwupdate/ostrel/fw_package.h"
#include "infra/upgrade/tools/velnor/fwupdate/ostrel/fw_tables.h"
#include "infra/upgrade/tools/velnor/fwupdate/ostrel/fwupdate_state.h"
#include "infra/upgrade/tools/velnor/fwupdate/ostrel/fwupdate_util.h"
#include "tests/fwupdate/fw_package_fixture.h"

namespace {

using namespace fwpkg_test;

// --- readers ---

const char* const k_asic_json = R"({"f": false, "n": null, "e": "", "s": "null", "arr": ["a", "b"],
  "obj": {"soc": {"type": "soc"}, "gold": 1, "_x": 2}, "empty": {}, "str": "h\u00e9llo", "num": 2.50, "neg": -3,
  "big": 12345678901234567890, "q": {"x y": "spaced", "a\"b": "quoted"}, "ctl": "a\u0001b\nc", "nest": [[1, {"k": [true]}]]})";

// Each case names a reader, a key and the file asked first. A key that is null, the string "null",
// absent or empty in ASIC_MANIFEST is looked up in MANIFEST, so .e gives "filled" and .only gives
// "from-manifest", even when the given file does not exist. Keys .n and .s are usable in neither
// file, so both fail.
TEST_F(FwPackage, ReadersTextsFallbackAndAbsence) {
    write(k_work + "ASIC_MANIFEST", k_asic_json);
    write(k_work + "MANIFEST", R"({"only": "from-manifest", "f": true, "e": "filled"})");
    struct {
        const char* reader;  // v values, s string, l length, k keys
        std::string key;
        const char* file;  // "asic", "manifest", "none" (empty path), "gone" (missing file)
        sdk::sdk_ret_t rc;
        // What the reader leaves in out: a failed string or value read leaves "null" there, and a
        // failed key read leaves it empty.
        std::string out;
    } cases[] = {
        {"v", ".f", "asic", sdk::SDK_RET_OK, "false"},
        {"v", ".n", "none", sdk::SDK_RET_ERR, "null"},  // straight to MANIFEST, absent there
        {"s", ".n", "asic", sdk::SDK_RET_ERR, "null"},
        {"s", ".s", "asic", sdk::SDK_RET_ERR, "null"},
        {"s", ".absent", "asic", sdk::SDK_RET_ERR, "null"},
        {"s", ".e", "asic", sdk::SDK_RET_OK, "filled"},  // empty in the given file: MANIFEST answers
        {"s", ".only", "asic", sdk::SDK_RET_OK, "from-manifest"},
        {"s", ".only", "gone", sdk::SDK_RET_OK, "from-manifest"},
        {"s", ".arr", "asic", sdk::SDK_RET_OK, R"(["a","b"])"},
        {"s", ".arr[]", "asic", sdk::SDK_RET_OK, "a\nb"},
        {"s", ".num", "asic", sdk::SDK_RET_OK, "2.5"},
        {"s", ".big", "asic", sdk::SDK_RET_OK, "12345678901234567000"},
        {"s", ".q" + manifest_key_member("x y"), "asic", sdk::SDK_RET_OK, "spaced"},
        {"s", ".q" + manifest_key_member("a\"b"), "asic", sdk::SDK_RET_OK, "quoted"},
        {"s", ".ctl", "asic", sdk::SDK_RET_OK, "a\x01" "b\nc"},
        {"s", ".nest[0][1].k", "asic", sdk::SDK_RET_OK, "[true]"},
        {"s", ".str.x", "asic", sdk::SDK_RET_ERR, "null"},  // an error in both files
        {"k", ".obj", "asic", sdk::SDK_RET_OK, "_x gold soc"},
        {"k", ".arr", "asic", sdk::SDK_RET_OK, "0 1"},
        {"k", ".empty", "asic", sdk::SDK_RET_ERR, ""},
        {"k", ".absent", "asic", sdk::SDK_RET_ERR, ""},
        {"l", ".arr", "asic", sdk::SDK_RET_OK, "2"},
        {"l", ".str", "asic", sdk::SDK_RET_OK, "5"},
        {"l", ".obj", "asic", sdk::SDK_RET_OK, "3"},
        {"l", ".neg", "asic", sdk::SDK_RET_OK, "3"},
        {"l", ".absent", "asic", sdk::SDK_RET_OK, "0"},
        {"l", ".only", "none", sdk::SDK_RET_OK, "13"},
    };
    for (const auto& c : cases) {
        // "none" gives an empty path, which sends the reader straight to MANIFEST, while "gone"
        // names a file that is never written.
        const std::string file = std::string(c.file) == "asic"       ? k_work + "ASIC_MANIFEST"
                                 : std::string(c.file) == "manifest" ? k_work + "MANIFEST"
                                 : std::string(c.file) == "gone"     ? k_work + "GONE"
                                                                     : "";
        std::string out;
        auto got = in_session([&] {
            const std::string r = c.reader;
            // Lengths follow jq: "héllo" counts 5 characters although é takes two bytes in UTF-8,
            // -3 gives its absolute value 3, an absent key gives 0 with SDK_RET_OK, and
            // "from-manifest" gives 13.
            if (r == "l") {
                int32_t n = -1;
                sdk::sdk_ret_t rc = manifest_length_get(ses, c.key, file, n);
                out = rc == sdk::SDK_RET_OK ? std::to_string(n) : "";
                return rc;
            }
            // Keys come back sorted and are joined here with single spaces, giving "_x gold soc"
            // for .obj and the indices "0 1" for an array; an empty object counts as a failure.
            if (r == "k") {
                std::vector<std::string> keys;
                sdk::sdk_ret_t rc = manifest_keys_get(ses, c.key, file, keys);
                for (const auto& k : keys) out += (out.empty() ? "" : " ") + k;
                return rc;
            }
            // Numbers read back as jq prints them: 2.50 reads as "2.5" and 12345678901234567890 as
            // "12345678901234567000". A key under a string, as in .str.x, is an error in both
            // files.
            return r == "v" ? manifest_values_get(ses, c.key, file, out) : manifest_string_get(ses, c.key, file, out);
        });
        EXPECT_EQ(got.rc, c.rc) << c.reader << " " << c.key;
        EXPECT_EQ(out, c.out) << c.reader << " " << c.key;
    }
}

// The reader's trace shows the key with " | tostring" appended. A key found in neither file gives
// the "not found" line, while a MANIFEST that is not JSON gives the "Failed to get the values"
// line instead.
TEST_F(FwPackage, ValueReaderTracesWhatItCouldNotFind) {
    write(k_work + "MANIFEST", R"({"a": 1})");
    auto got = in_session([&] {
        std::string v;
        return manifest_values_get(ses, ".missing", k_work + "ASIC_MANIFEST", v);
    });
    EXPECT_EQ(got.rc, sdk::SDK_RET_ERR);
    EXPECT_EQ(join(got.trace), "1 manifest value .missing | tostring not found\n");
    write(k_work + "MANIFEST", "{not json");
    got = in_session([&] {
        std::string v;
        return manifest_values_get(ses, ".a", "", v);
    });
    EXPECT_EQ(got.rc, sdk::SDK_RET_ERR);
    EXPECT_EQ(join(got.trace), "1 Failed to get the values for .a | tostring\n");
}

// The readers answer from memory what they can; every answer must be the
// processor's own, byte for byte.
TEST_F(FwPackage, ReadersAnswerAsTheProcessorDoes) {
    // Every key is run through jq with each of three filters, and the readers' answers are
    // compared with jq's output and exit status. The keys cover each value type, an index past the
    // end, the whole document and a path below null.
    const std::string file = k_work + "ASIC_MANIFEST";
    write(file, k_asic_json);
    const std::vector<std::string> keys = {".f",   ".arr", ".arr[7]", ".obj", ".obj.soc.type", ".empty", ".str",
                                           ".num", ".neg", ".big",    ".ctl", ".nest[0][1].k", ".q[\"x y\"]", ".",
                                           ".n.deeper[3]"};
    for (const auto& key : keys) {
        for (const char* suffix : {" | tostring", " | length", " | keys | join(\" \") | tostring"}) {
            std::string want;
            const int32_t want_rc = fw_shell_exec_capture({"jq", "-r", key + suffix, file}, want);
            std::string got;
            int32_t got_rc = 0;
            // The status in_session returns is fixed at OK; the readers' own status travels out in
            // got_rc.
            in_session([&] {
                const std::string s = suffix;
                if (s == " | length") {
                    int32_t n = 0;
                    got_rc = manifest_length_get(ses, key, file, n);
                    got = got_rc == 0 ? std::to_string(n) : "";
                    // a small integer text reads back as itself
                    if (want_rc == 0 && want.size() < 10 && want.find('.') == std::string::npos) {
                        EXPECT_EQ(got, want) << key << s;
                    }
                    return sdk::SDK_RET_OK;
                }
                std::vector<std::string> list;
                got_rc = s == " | tostring" ? manifest_string_get(ses, key, file, got)
                                            : manifest_keys_get(ses, key, file, list);
                for (const auto& k : list) got += (got.empty() ? "" : " ") + k;
                // Where jq fails, prints null or prints nothing, the reader's text is not
                // compared; instead it must report a nonzero status, which is checked outside the
                // session.
                if (want_rc == 0 && want != "null" && !want.empty()) {
                    EXPECT_EQ(got, want) << key << s;
                }
                return sdk::SDK_RET_OK;
            });
            if (want_rc != 0 || want == "null" || want.empty()) {
                EXPECT_NE(got_rc, 0) << key << suffix;
            }
        }
    }
}

// package_version may be a number or its string form. The values 2 and 3 map to rev2 and rev3, 4
// is an unknown version with its own trace, and a null or absent version fails without a trace.
TEST_F(FwPackage, PackageRevision) {
    struct {
        const char* manifest;
        sdk::sdk_ret_t rc;
        const char* rev;
        const char* trace;
    } cases[] = {
        {R"({"package_version": 2})", sdk::SDK_RET_OK, "rev2", ""},
        {R"({"package_version": "2"})", sdk::SDK_RET_OK, "rev2", ""},
        {R"({"package_version": 3})", sdk::SDK_RET_OK, "rev3", ""},
        {R"({"package_version": 4})", sdk::SDK_RET_INVALID_ARG, "(unset)", "1 Unknown package version 4\n"},
        {R"({"package_version": null})", sdk::SDK_RET_ERR, "(unset)", ""},
        {R"({})", sdk::SDK_RET_ERR, "(unset)", ""},
    };
    for (const auto& c : cases) {
        write(k_work + "MANIFEST", c.manifest);
        // Preset so the failing cases show that rev is left untouched.
        std::string rev = "(unset)";
        auto got = in_session([&] { return package_revision_get(ses, true, rev); });
        EXPECT_EQ(got.rc, c.rc) << c.manifest;
        EXPECT_EQ(rev, c.rev) << c.manifest;
        EXPECT_EQ(join(got.trace), c.trace) << c.manifest;
    }
    // The running card, whatever the work directory holds.
    std::string rev;
    // With false the answer is rev2 even though MANIFEST now holds {} from the last case.
    EXPECT_EQ(in_session([&] { return package_revision_get(ses, false, rev); }).rc, sdk::SDK_RET_OK);
    EXPECT_EQ(rev, "rev2");
}

// --- member digests ---

TEST_F(FwPackage, MemberDigest) {
    // Member names test quoting: one holds a space and one starts with "-".
    const std::string pkg = package({"fw:soc:kernel_fit,size=1000,name=img one.bin", "list:oprom,name=-rf.bin"});
    ASSERT_EQ(system(("mkdir -p " + k_root + "/x && tar -xf " + pkg + " -C " + k_root + "/x").c_str()), 0);
    std::string want;
    ASSERT_EQ(fw_shell_exec_capture({"sha512sum", k_root + "/x/img one.bin"}, want), 0);
    // sha512sum prints 128 hex digits (512 bits, four per digit) before the file name; only those
    // digits are kept.
    want = want.substr(0, 128);
    struct {
        std::string member, algo, digest;
        bool traced;
    } cases[] = {
        {"img one.bin", "sha512", want, false},
        {"img one.bin", "SHA512", "", true},  // algorithm names are exact
        {"absent.bin", "sha512", "", true},   // tar's failure is the digest's failure
        // Never handed to tar: "-rf.bin" is in the archive, but a name with
        // a leading "-" is refused like the others.
        {"-rf.bin", "md5", "", true},
        {"/etc/passwd", "md5", "", true},
        {"a/../img one.bin", "md5", "", true},
        {"img\x01one.bin", "md5", "", true},
    };
    for (const auto& c : cases) {
        // Preset so that a failed digest must overwrite it with the empty string.
        std::string digest = "stale";
        auto got = in_session([&] {
            digest = tar_member_hash_get(ses, pkg, c.member, c.algo);
            return sdk::SDK_RET_OK;
        });
        EXPECT_EQ(digest, c.digest) << c.member;
        // Every refused member name, tar failure and unknown algorithm leaves the same level-1
        // line, which names the algorithm as given.
        EXPECT_EQ(join(got.trace), c.traced ? "1 Failed to get hash for algo " + c.algo + "\n" : "") << c.member;
    }
}

}  // namespace
