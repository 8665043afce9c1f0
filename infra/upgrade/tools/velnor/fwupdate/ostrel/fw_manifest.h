// Reading a firmware package: its manifests key by key, the digest of one
// member, the package's layout revision.
//
// A package is a tar archive; its MANIFEST and the chip's manifest are
// staged as MANIFEST and ASIC_MANIFEST in the session's work directory
// (fw_session_s::workdir) by the integrity check, and every key is read from
// those copies. A key is a path of the JSON processor (".firmware.soc.type",
// ".bitfiles[2].name"); every value comes back as the processor's text: a
// string as its characters, anything else as compact JSON. "null" and the
// empty text both mean the key is not there.
//
// Nothing here goes through a shell: `jq`, `tar` and the digest programs run
// from argument vectors (the processor's path searched once for the process),
// and a member name the engine would not extract (fw_member_name_ok) never
// reaches a program.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "infra/upgrade/tools/velnor/fwupdate/ostrel/fw_json_view.h"
#include "infra/upgrade/tools/velnor/fwupdate/ostrel/fwupdate_state.h"
#include "sdk/include/sdk/sdk_ret.h"

// The work directory's staged copies.
std::string fw_work_manifest(const fw_session_s& ses);
std::string fw_work_asic_manifest(const fw_session_s& ses);

// The value of key in file, else in the work directory's MANIFEST (also when
// file is empty or cannot be read). 0; 255 when neither holds it (traced
// "manifest value <filter> not found") or the last query failed (traced
// "Failed to get the values for <filter>"); value then holds what that query
// printed.
sdk::sdk_ret_t manifest_values_get(const fw_session_s& ses, std::string key, std::string file, std::string& value);
// The same, without traces.
sdk::sdk_ret_t manifest_string_get(const fw_session_s& ses, std::string key, std::string file, std::string& value);
// The processor's length of the value: elements, members or characters; 0
// for an absent key of a file that exists.
sdk::sdk_ret_t manifest_length_get(const fw_session_s& ses, std::string key, std::string file, int32_t& length);
// The member names of an object, sorted; 255 for an empty or absent one.
sdk::sdk_ret_t manifest_keys_get(const fw_session_s& ses, std::string key, std::string file,
                                 std::vector<std::string>& keys);

// What `jq -r '<key><suffix of what>' <file>` prints, less one line end,
// for any JSON file (a card profile file as well as a manifest): 0 when the
// processor would exit 0, else 255. Answered from the thread's view of the
// file while it is unchanged.
int32_t fw_json_query(const std::string& key, fw_json_ask_e what, const std::string& file, std::string& out);

// A key step naming an object member: ".name", or ["name"] in the
// processor's string syntax when the name is not a plain word, so that a
// name from a package is always read as a name and never as a filter.
//
//   ".asic_manifests" + manifest_key_member(chip) + ".name"
std::string manifest_key_member(const std::string& name);
// key[i]: an array element.
std::string manifest_key_index(std::string key, uint32_t i);
// The text as a JSON (and processor) string literal, quotes included.
std::string fw_json_quote(const std::string& text);

// Whether a member name from a manifest may be handed to tar: not empty,
// not absolute, not starting with "-", no ".." component, no control byte.
bool fw_member_name_ok(const std::string& name);

// The digest programs' names of the algorithms: "md5", "sha256", "sha512".
bool fw_hash_algo_ok(const std::string& algo);

// The member's digest as the algorithm's program prints it (lower-case
// hexadecimal); empty, after "Failed to get hash for algo <algo>", when the
// algorithm is unknown, the name is refused or tar cannot produce the member.
std::string tar_member_hash_get(const fw_session_s& ses, const std::string& package, const std::string& member, const std::string& algo);
// The same without the trace, for any thread: false when it failed.
bool tar_member_digest(const std::string& package, const std::string& member, const std::string& algo,
                       std::string& digest);

// The package's member names in archive order, as tar lists them. false
// when tar cannot list the package.
bool tar_members_get(const std::string& package, std::vector<std::string>& members);

// The member's size in bytes, from the package's verbose listing. 0; 255
// when tar cannot list it (or the name is refused).
sdk::sdk_ret_t tar_member_size_get(const std::string& package, const std::string& member, uint32_t& size);

// The member's bytes into path (a file root keeps in the work directory).
// 0, else 255.
sdk::sdk_ret_t tar_member_extract(const std::string& package, const std::string& member, const std::string& path);

// The whole package into the session's work directory (fw_workdir), which
// tar is started in through its handle, never reached by its path; files
// are root's, made with the process's mode mask. A member tar refuses (an
// absolute name, a ".." name, a link it would write through) fails it, and
// so does a link it leaves pointing out of the work directory (tar's own
// placeholders keep it from writing there). The wait ends by the thread's
// deadline. 0, else 255.
sdk::sdk_ret_t fw_package_unpack(const fw_session_s& ses, const std::string& package);

// "rev2" or "rev3": from the staged MANIFEST's .package_version when
// from_manifest, else the running card's. 0; the reader's status when the
// version is absent; 2 after "Unknown package version <v>" for another
// value (rev then unchanged).
sdk::sdk_ret_t package_revision_get(const fw_session_s& ses, bool from_manifest, std::string& rev);

// The staged manifests changed: the thread forgets what it read of them.
void manifest_cache_drop();

// A member of the package run through the processor, before anything is
// staged: jq is the processor's command line. What it prints, less one line
// end; 0 when tar and the processor both exited 0, else 255 (also for a
// refused member name).
//
//   tar_member_jq(pkg, "MANIFEST", {"jq", "-r", ".asic_compat_list[0]"}, chip);
int32_t tar_member_jq(const std::string& package, const std::string& member, const std::vector<std::string>& jq,
                      std::string& out);
