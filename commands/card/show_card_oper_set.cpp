/*
 * Prints the operational sets of cards. The cards are first selected for their side effects and
 * failures, then the set file is read, and an empty one is generated when the read returns 1. With
 * --json the file's text is echoed line by line; otherwise the parsed sets are listed with their
 * member cards.
 */
#include "commands/card/show_card_oper_set.h"

#include <cstdio>

#include "app/runtime/card_select.h"
#include "app/runtime/oper_set.h"
#include "app/runtime/runtime.h"

using Cobalt::detail::Command;

void ShowCardOperSetCommand::RegisterFlags() {
    Command::AddFlag(this, &json, "json", {.shorthand = "j", .usage = "Show card operational set in json format"});
}

int ShowCardOperSetCommand::Run(const std::vector<std::string>& args) {
    // The cards are not listed; selecting them replays their default
    // configuration as every command does, and reports unreadable ones.
    std::string uuids, bdfs;
    if (card_select(uuids, bdfs, &cards, &failed_cards, CARD_SELECT_NO_OPER_SET) != 0) return -1;

    std::string text, why;
    int rc = card_oper_set_text_read(&text, &why);
    // A result of 1 makes an empty set file be generated and read again; any other non-zero result
    // is checked only by the JSON branch.
    if (rc == 1) {
        card_oper_set_cfg_s none;
        if (generate_card_oper_set_json(&none) != 0) return -1;
        rc = card_oper_set_text_read(&text, &why);
    }
    if (json) {
        if (rc != 0) {
            fputs("ERROR - Failed to get operational cards set\n", stderr);
            return -1;
        }
        // The file as it stands, each line ended.
        size_t pos = 0;
        // Each line is written with its own line end, so "a\nb" prints as "a\n" and "b\n", and a
        // final newline adds no empty line.
        while (pos < text.size()) {
            size_t end = text.find('\n', pos);
            if (end == std::string::npos) end = text.size();
            fwrite(text.data() + pos, 1, end - pos, stdout);
            fputs("\n", stdout);
            pos = end + 1;
        }
    } else {
        card_oper_set_cfg_s cfg;
        // The list view parses the file again on its own and ignores rc.
        if (parse_card_oper_set_json(&cfg) != 0) return -1;
        for (const auto& set : cfg.sets) {
            printf("\n%-20s : %s\n", "Operational-set", set.name.c_str());
            for (const auto& member : set.cards) {
                printf("  %-18s : %s (%s)\n", "NIC/card", member.uuid.c_str(), member.bdf.c_str());
            }
            print_separator(80, stdout);
        }
    }
    // Unreadable cards make the result -1 even after the sets were printed.
    return failed_cards.empty() ? 0 : -1;
}
