// Usage and help output.
#include <ostream>

#include "cli/cobalt.h"

namespace Cobalt::detail {

namespace {

// Names and flag lines are padded to one column; a longer one is followed
// by its description with no blank at all.
constexpr size_t kColumn = 70;

std::string padded(std::string text) {
    if (text.size() < kColumn) {
        text.append(kColumn - text.size(), ' ');
    }
    return text;
}

// Writes the heading whenever it is called, so the callers here only call it with a non-empty
// list. Hidden flags are left out, and each line is indented by two spaces.
void append_flag_lines(std::string& text, const char* heading, const FlagList& flags) {
    text += heading;
    for (const auto& flag : flags) {
        if (!flag->hidden_) {
            text += "  " + FlagUsageLine(*flag) + "\n";
        }
    }
}

}  // namespace

// Builds "--name, -s <value_name>" and pads it to the column before the usage text. A bool flag
// takes no value, so its line has no angle-bracket part.
std::string FlagUsageLine(const Flag& flag) {
    std::string left = "--" + flag.name_;
    if (!flag.shorthand_.empty()) {
        left += ", -" + flag.shorthand_;
    }
    if (flag.type_ != TypeToEnum<bool>::value) {
        left += " <" + flag.value_name_ + ">";
    }
    return padded(std::move(left)) + flag.usage_;
}

// Builds the sections in a fixed order: usage lines, aliases, example, commands, flags, global
// flags, help topics and the closing hint. Commands and the closing hint appear only when
// HasEligibleChild() is true.
std::string Command::UsageText() {
    const bool listed_children = HasEligibleChild();
    std::string text = "Usage:\n";
    if (IsRunnable()) {
        if (!AllFlags().empty()) {
            text += "  " + UseLine() + " [flags]\n";
        }
        text += listed_children ? "  " + CommandPath() + " [command]\n" : "  " + UseLine() + "\n";
    } else if (listed_children) {
        text += "  " + CommandPath() + " [command]\n";
    }
    if (!aliases_.empty()) {
        text += "\nAliases:\n  " + Name() + "\n";
        for (const auto& alias : aliases_) {
            text += "  ";
            text += alias;
            text += "\n";
        }
    }
    if (!example_.empty()) {
        text += "\nExample:\n  ";
        text += example_;
        text += "\n";
    }
    if (listed_children) {
        text += "\nAvailable commands:\n";
        for (const auto& child : children_) {
            if (child->IsEligible() && child->Name() != "help" && !child->hidden_) {
                text += "  " + padded(child->Name());
                text += child->long_;
                text += "\n";
            }
        }
    }
    if (!flags_.empty()) {
        append_flag_lines(text, "\nFlags:\n", flags_);
    }
    // Runs before persistent_flags_ is read, so the Global Flags section sees whatever the merge
    // leaves in that list.
    MergePersistentFlags();
    if (!persistent_flags_.empty()) {
        append_flag_lines(text, "\nGlobal Flags:\n", persistent_flags_);
    }
    std::string topics;
    // Topics are gathered separately so that their heading is written only when at least one child
    // is an additional help topic.
    for (const auto& child : children_) {
        if (child->IsAdditionalHelpTopic()) {
            topics += "  " + padded(child->CommandPath());
            topics += child->short_;
            topics += "\n";
        }
    }
    if (!topics.empty()) {
        text += "\nAdditional help topics:\n" + topics;
    }
    if (listed_children) {
        text += "\nUse \"" + CommandPath() + " [command] --help\" for more information about a command.\n";
    }
    return text;
}

void Command::Usage() { Out() << UsageText(); }

// Writes the short and then the long description, each followed by a blank line and skipped when
// empty. The usage text follows only for a runnable command or one that has children.
void Command::Help() {
    std::string text;
    for (std::string_view description : {short_, long_}) {
        if (!description.empty()) {
            text += description;
            text += "\n\n";
        }
    }
    if (IsRunnable() || !children_.empty()) {
        text += UsageText();
    }
    Out() << text;
}

}  // namespace Cobalt::detail
