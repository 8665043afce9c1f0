// Flag rules: whether a flag was given, and the checks a command declares for
// its flags.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "cli/cobalt.h"

namespace Cobalt::detail {

namespace {

// What a message's placeholders stand for (empty when the rule has none to
// give); any other text in braces is written as it stands.
struct message_values_s {
    std::string_view text = {};  // the flag's whole text as typed
    std::string_view item = {};  // the list item, or the whole text
    std::string value = {};      // the number checked
    std::string min = {};
    std::string max = {};
};

std::string message_expand(std::string_view message, const message_values_s& v) {
    const std::pair<std::string_view, std::string_view> names[] = {
        {"{text}", v.text}, {"{item}", v.item}, {"{value}", v.value}, {"{min}", v.min}, {"{max}", v.max}};
    std::string out;
    out.reserve(message.size());
    for (size_t i = 0; i < message.size();) {
        bool replaced = false;
        if (message[i] == '{') {
            for (const auto& [name, text] : names) {
                if (message.substr(i, name.size()) == name) {
                    out += text;
                    i += name.size();
                    replaced = true;
                    break;
                }
            }
        }
        if (!replaced) out += message[i++];
    }
    return out;
}

std::string number_text(FlagNumber n) { return (n.negative ? "-" : "") + std::to_string(n.magnitude); }

bool in_range(FlagNumber n, long long min, unsigned long long max) {
    if (n.negative) {
        // -(min + 1) + 1 is |min| without overflowing at the smallest long long.
        return min < 0 && n.magnitude <= static_cast<unsigned long long>(-(min + 1)) + 1;
    }
    return (min <= 0 || n.magnitude >= static_cast<unsigned long long>(min)) && n.magnitude <= max;
}

bool all_digits(std::string_view item) {
    return std::all_of(item.begin(), item.end(), [](unsigned char c) { return std::isdigit(c) != 0; });
}

std::string lower(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

struct rule_context_s {
    FlagList flags;

    const Flag& flag(std::string_view name) const {
        auto found = FindByName(flags, name);
        if (found == flags.end()) throw UnknownFlagException("Error : Unknown flag");
        return **found;
    }
    bool given(std::string_view name) const { return FlagIsGiven(flag(name)); }
    // A flag some builds leave out (one the chip's program has) is never given there.
    bool given_if_any(std::string_view name) const {
        auto found = FindByName(flags, name);
        return found != flags.end() && FlagIsGiven(**found);
    }
};

// The members of a group rule (a Refused of one flag: that flag).
std::vector<std::string_view> group_of(const FlagRule& rule) {
    if (!rule.group.empty()) return {rule.group.begin(), rule.group.end()};
    if (rule.other.empty()) return {rule.flag};
    return {rule.flag, rule.other};
}

// A rule's message where the rule sends it.
void rule_write(const FlagRule& rule, const std::string& text) { fputs(text.c_str(), rule.to_stdout ? stdout : stderr); }

// Every item of the rule's flag (the whole text when the rule is not on
// items), with the message of the first that fails; empty when all pass.
template <class Check>
std::string items_check(const FlagRule& rule, const Flag& flag, Check check) {
    std::vector<std::string> items;
    if (rule.items) {
        items = SplitList(flag.value_, rule.blanks, rule.split);
    } else {
        items.push_back(flag.value_);
    }
    for (const std::string& item : items) {
        std::string failure = check(item);
        if (!failure.empty()) return failure;
    }
    return {};
}

std::string range_check(const FlagRule& rule, const Flag& flag) {
    message_values_s v{.text = flag.value_};
    const auto fail = [&](std::string_view message) {
        v.min = std::to_string(rule.min);
        v.max = std::to_string(rule.max);
        return message_expand(message, v);
    };
    // Out of range: the failure, or with a warning none once it is written.
    const auto out_of_range = [&](const std::string& value) -> std::string {
        v.value = value;
        std::string text = fail(rule.message);
        if (!rule.warn) return text;
        rule_write(rule, text);
        return {};
    };
    if (flag.converter_.number) {
        const FlagNumber n = flag.converter_.number(flag.converter_.member);
        if (in_range(n, rule.min, rule.max)) return {};
        v.item = flag.value_;
        return out_of_range(number_text(n));
    }
    return items_check(rule, flag, [&](const std::string& item) -> std::string {
        v.item = item;
        if (!rule.not_digits.empty() && !all_digits(item)) return fail(rule.not_digits);
        unsigned long long number = 0;
        bool read = false;
        if (rule.decimal) {
            read = ItemDecimal(item, &number);
        } else {
            unsigned narrow = 0;
            read = ItemNumber(item, &narrow);
            number = narrow;
        }
        if (!read) return fail(rule.not_number.empty() ? rule.message : rule.not_number);
        if (in_range({false, number}, rule.min, rule.max)) return {};
        return out_of_range(std::to_string(number));
    });
}

std::string choice_check(const FlagRule& rule, const Flag& flag) {
    return items_check(rule, flag, [&](const std::string& item) -> std::string {
        const std::string typed = rule.fold_case ? lower(item) : item;
        if (std::find(rule.words.begin(), rule.words.end(), typed) != rule.words.end()) return {};
        return message_expand(rule.message, {.text = flag.value_, .item = item});
    });
}

// Whether the command line breaks a rule that looks only at which flags
// were given.
bool given_rule_broken(const FlagRule& rule, const rule_context_s& ctx) {
    switch (rule.kind) {
        case FlagRule::kRequired:
            return !ctx.given(rule.flag);
        default: {
            const std::vector<std::string_view> members = group_of(rule);
            const size_t given = static_cast<size_t>(
                std::count_if(members.begin(), members.end(), [&](std::string_view name) { return ctx.given(name); }));
            if (rule.kind == FlagRule::kRefused) return given > 0;
            if (rule.kind == FlagRule::kExclusive) return given > 1;
            if (rule.kind == FlagRule::kOneRequired) return given == 0;
            return given != 0 && given != members.size();
        }
    }
}

// The message of the rule when the command line breaks it, or nothing.
std::optional<std::string> rule_check(const FlagRule& rule, const rule_context_s& ctx) {
    if (!rule.when.empty() && !ctx.given_if_any(rule.when)) return std::nullopt;
    if (rule.kind != FlagRule::kRange && rule.kind != FlagRule::kChoice && rule.kind != FlagRule::kValid) {
        if (!given_rule_broken(rule, ctx)) return std::nullopt;
        if (!rule.warn) return std::string(rule.message);
        rule_write(rule, std::string(rule.message));
        return std::nullopt;
    }
    const Flag& flag = ctx.flag(rule.flag);
    if (!FlagIsGiven(flag)) return std::nullopt;
    std::string failure;
    switch (rule.kind) {
        case FlagRule::kRange:
            failure = range_check(rule, flag);
            break;
        case FlagRule::kChoice:
            failure = choice_check(rule, flag);
            break;
        default:
            if (!rule.valid(flag.value_)) failure = message_expand(rule.message, {.text = flag.value_, .item = flag.value_});
            break;
    }
    if (failure.empty()) return std::nullopt;
    // A Range's warnings are written as its items are read: what it returns
    // (an item that is no number) ends the command even then.
    if (rule.warn && rule.kind != FlagRule::kRange) {
        rule_write(rule, failure);
        return std::nullopt;
    }
    return failure;
}

}  // namespace

bool FlagIsGiven(const Flag& flag) {
    if (flag.value_.empty()) return false;
    if (flag.unset_ == Unset::kNone || !flag.converter_.number) return true;
    const FlagNumber n = flag.converter_.number(flag.converter_.member);
    if (flag.unset_ == Unset::kNegative) return !n.negative;
    return n.negative != flag.default_.negative || n.magnitude != flag.default_.magnitude;
}

bool FlagGiven(CommandObject object, std::string_view name) {
    FlagList flags = object.node().AllFlags();
    auto flag = FindByName(flags, name);
    if (flag == flags.end()) throw UnknownFlagException("Error : Unknown flag");
    return FlagIsGiven(**flag);
}

int Command::CheckFlagRules(std::span<const FlagRule> rules) {
    if (rules.empty()) return 0;
    const rule_context_s ctx{AllFlags()};
    for (const FlagRule& rule : rules) {
        std::optional<std::string> failure = rule_check(rule, ctx);
        if (!failure) continue;
        rule_write(rule, *failure);
        if (rule.help_blank) Out() << '\n';
        if (rule.help) Help();
        return -1;
    }
    return 0;
}

int CheckFlags(CommandObject object, std::span<const FlagRule> rules) { return object.node().CheckFlagRules(rules); }

void Command::AddFlagRules(CommandObject object, std::span<const FlagRule> rules) {
    object.node().flag_rules_ = rules;
}

}  // namespace Cobalt::detail
