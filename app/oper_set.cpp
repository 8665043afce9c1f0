/*
 * Keeps the operational sets, named lists of cards each given by bdf and uuid, in
 * operational-set.json under the configuration directory. parse_card_oper_set_json reads the whole
 * file into a card_oper_set_cfg_s. generate_card_oper_set_json writes one back through a temporary
 * file renamed over the old. card_oper_set_get picks the set named by VELNOR_OPERATIONAL_SET out
 * of a fresh parse. Errors go to stderr as ERROR lines and return -1; card_oper_set_lock_file only
 * names the lock file, and nothing here takes it.
 */
#include "app/oper_set.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <fstream>
#include <random>

#include <boost/property_tree/json_parser.hpp>
#include <boost/property_tree/ptree.hpp>

#include "app/runtime.h"
#include "sdk/include/sdk/json_read.h"

namespace pt = boost::property_tree;

std::string card_oper_set_file() { return conf_dir_get() + "/" + "operational-set.json"; }

std::string card_oper_set_lock_file() { return conf_dir_get() + "/" + "operational-set.lock"; }

// A missing or unopenable file is no error: cfg is left without sets and 0 is returned. A failure
// returns -1, and the sets read before it stay in cfg.
int parse_card_oper_set_json(card_oper_set_cfg_s* cfg) {
    if (!cfg) {
        fputs("ERROR - Invalid operational set config\n", stderr);
        return -1;
    }
    cfg->sets.clear();
    const std::string path = card_oper_set_file();
    std::ifstream in(path);
    if (!in.is_open()) return 0;
    try {
        pt::ptree doc;
        sdk::json_read_bounded(in, doc, "");
        // Children are visited whatever their keys, so the empty-string form of
        // an empty list and object members read like array elements.
        for (const auto& [key, set_node] : doc.get_child("operational-set")) {
            card_oper_set_s set;
            // A missing name reads as empty and fails the same way as an empty one.
            set.name = set_node.get<std::string>("name", "");
            if (set.name.empty()) {
                fputs("ERROR - Missing operational set name\n", stderr);
                return -1;
            }
            // A set without a nic member makes get_child throw, caught below as a parse failure;
            // so does a file without operational-set.
            for (const auto& [card_key, card_node] : set_node.get_child("nic")) {
                card_oper_set_member_s member{card_node.get<std::string>("bdf", ""),
                                              card_node.get<std::string>("uuid", "")};
                if (member.bdf.empty() || member.uuid.empty()) {
                    fputs("ERROR - Missing NIC bdf or uuid\n", stderr);
                    return -1;
                }
                set.cards.push_back(std::move(member));
            }
            // A set whose nic list is empty is dropped, so card_oper_set_get later reports it as
            // not found.
            if (!set.cards.empty()) cfg->sets.push_back(std::move(set));
        }
    } catch (const pt::ptree_error& e) {
        fprintf(stderr, "ERROR - Failed to parse operational-set json %s, err : %s\n", path.c_str(), e.what());
        return -1;
    } catch (const std::exception& e) {
        fprintf(stderr, "ERROR - Error reading operational-set json %s, err : %s\n", path.c_str(), e.what());
        return -1;
    }
    return 0;
}

// The temporary name is the final path, an underscore, a draw from 0 to 1024, an underscore and
// the current time text, e.g. operational-set.json_417_ and the time. Being in the same directory,
// rename then replaces the file in one step.
int generate_card_oper_set_json(const card_oper_set_cfg_s* cfg) {
    // Two writers are already kept apart by the lock file; the number only
    // keeps a stale temporary file of an earlier run out of the way.
    std::mt19937 gen(std::random_device{}());
    const int draw = std::uniform_int_distribution<int>(0, 1024)(gen);
    if (!cfg) {
        fputs("ERROR - Invalid operational set config\n", stderr);
        return -1;
    }
    const std::string path = card_oper_set_file();
    const std::string tmp = path + "_" + std::to_string(draw) + "_" + current_time_str();
    std::ofstream out;
    try {
        pt::ptree doc;
        if (cfg->sets.empty()) {
            // No sets are written as an empty string, which the parser reads back as no sets.
            doc.put("operational-set", "");
        } else {
            pt::ptree sets;
            for (const auto& set : cfg->sets) {
                pt::ptree set_node;
                set_node.put("name", set.name);
                pt::ptree nics;
                for (const auto& card : set.cards) {
                    pt::ptree card_node;
                    card_node.put("bdf", card.bdf);
                    card_node.put("uuid", card.uuid);
                    // Empty keys make write_json print nics and sets as JSON arrays.
                    nics.push_back({"", card_node});
                }
                set_node.add_child("nic", nics);
                sets.push_back({"", set_node});
            }
            doc.add_child("operational-set", sets);
        }
        out.open(tmp, std::ios::out | std::ios::trunc);
        if (!out.is_open()) {
            fprintf(stderr, "ERROR - Failed to open %s for writing\n", tmp.c_str());
            return -1;
        }
        // A short write (a full disk) must not be renamed over the good file.
        out.exceptions(std::ios::failbit | std::ios::badbit);
        pt::write_json(out, doc, true);
        out.close();
    } catch (const std::exception& e) {
        if (out.is_open()) {
            // Exceptions are switched off first, so closing inside the handler cannot throw again.
            out.exceptions(std::ios::goodbit);
            out.close();
        }
        // The partial temporary file is removed, and the old file is left as it was.
        remove(tmp.c_str());
        fprintf(stderr, "ERROR - Error updating operational-set file %s, err : %s\n", path.c_str(), e.what());
        return -1;
    }
    if (rename(tmp.c_str(), path.c_str()) != 0) {
        fprintf(stderr, "ERROR - Failed to rename %s to %s, err: %s\n", tmp.c_str(), path.c_str(), strerror(errno));
        return -1;
    }
    return 0;
}

// set and used must be non-null. Without the variable, used is false, set is untouched and 0
// returns. With it, set->name is filled even when the lookup fails, and the first set of that name
// wins.
int card_oper_set_get(card_oper_set_s* set, bool* used) {
    const char* name = getenv("VELNOR_OPERATIONAL_SET");
    if (!name) {
        *used = false;
        return 0;
    }
    *used = true;
    set->name = name;
    card_oper_set_cfg_s cfg;
    if (parse_card_oper_set_json(&cfg) != 0) {
        fputs("ERROR - Failed to parse operational set configuration\n", stderr);
        return -1;
    }
    for (auto& candidate : cfg.sets) {
        if (candidate.name == set->name) {
            set->cards = std::move(candidate.cards);
            return 0;
        }
    }
    fprintf(stderr, "ERROR - Operational set '%s' not found\n", set->name.c_str());
    return -1;
}
