// Command nodes, the tree, and the execution of one command line.
#include <algorithm>
#include <cctype>
#include <utility>

#include "cli/cobalt.h"
#include "cli/std_streams.h"

namespace Cobalt::detail {

namespace {

// The name is the use text up to its first space: "help [command]" gives "help"; with no space,
// find returns npos and the whole text is kept.
std::string_view name_of(std::string_view use) { return use.substr(0, use.find(' ')); }

// Strips spaces, tabs and line ends at both ends, and an all-blank word gives an empty string. For
// "  ab " the first non-blank is at 2 and the last at 3, so two characters are kept.
std::string trim(const std::string& word) {
    constexpr const char* blanks = " \t\r\n";
    auto first = word.find_first_not_of(blanks);
    if (first == std::string::npos) {
        return {};
    }
    return word.substr(first, word.find_last_not_of(blanks) - first + 1);
}

std::string lower(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        // The cast to unsigned char keeps std::tolower defined for bytes above 127.
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return out;
}

// Edit distance kept in a single row: before row[j] is overwritten, its old value is saved as the
// diagonal for the next column. "hlep" against "help" gives 2, two substitutions, since swapping
// neighbours is not counted as one step.
size_t levenshtein(const std::string& a, const std::string& b) {
    std::vector<size_t> row(b.size() + 1);
    for (size_t j = 0; j <= b.size(); j++) {
        row[j] = j;
    }
    for (size_t i = 1; i <= a.size(); i++) {
        size_t diagonal = row[0];
        row[0] = i;
        for (size_t j = 1; j <= b.size(); j++) {
            size_t above = row[j];
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
            diagonal = above;
        }
    }
    return row[b.size()];
}

bool starts_with_dash(const std::string& word) { return !word.empty() && word[0] == '-'; }

// Takes the flag words out of words and returns them with their values.
// A value may be spread over several words when commas join them
// ("--card a, b, c"); a shorthand given without value may be a bundle ("-jv").
FlagMap split_flags(Args& words) {
    FlagMap flags;
    // Flag words and their values are erased in place, so i only advances past words that stay.
    for (size_t i = 0; i < words.size();) {
        std::string word = trim(words[i]);
        // A word containing "--" anywhere, or beginning with a dash, is taken as a flag; every
        // other word stays in words as a positional argument.
        if (word.find("--") == std::string::npos && !starts_with_dash(word)) {
            i++;
            continue;
        }
        std::string key;
        std::string value;
        if (auto equals = word.find('='); equals != std::string::npos) {
            key = word.substr(0, equals);
            value = word.substr(equals + 1);
        } else {
            key = word;
            size_t next = i + 1;
            // A following word that does not start with a dash is taken as the value, so a value
            // that itself begins with a dash has to be written with '='.
            if (next < words.size() && !starts_with_dash(words[next])) {
                value = std::move(words[next]);
                words.erase(words.begin() + next);
                // Joining goes on while the next word starts with a comma or the value so far ends
                // in one, and words are appended without spaces: "a," then "b" becomes "a,b", and
                // "a", ",", "b" becomes "a,b" as well.
                while (next < words.size() && !starts_with_dash(words[next]) &&
                       (words[next].starts_with(',') || value.ends_with(','))) {
                    value += words[next];
                    words.erase(words.begin() + next);
                }
            } else {
                // This exact text marks a flag given with no value; ParseFlags relies on it to
                // tell boolean flags from flags missing their input.
                value = "true";
            }
        }
        // Only a single-dash key with no value is unbundled: "-jv" yields "-j" and "-v", each set
        // to "true", while "-n=5" and "-n 5" keep their key whole. try_emplace keeps the first
        // occurrence when a flag is repeated.
        if (starts_with_dash(key) && (key.size() < 2 || key[1] != '-') && value == "true") {
            for (size_t c = 1; c < key.size(); c++) {
                flags.try_emplace(std::string{'-', key[c]}, "true");
            }
        } else {
            flags.try_emplace(std::move(key), std::move(value));
        }
        // The flag word is removed last; its value words follow it, so erasing them earlier does
        // not move index i.
        words.erase(words.begin() + i);
    }
    return flags;
}

// The parser's number check: the whole text must read as a number, with the
// base taken from its prefix.
template <class Parse>
void check_number(const std::string& value, const std::string& name, Parse parse) {
    // The parse lambdas throw for text with no leading number at all; here only trailing
    // characters are caught. "12ab" parses 12 with used = 2, not 4, and is refused.
    size_t used = 0;
    parse(value, &used);
    if (used != value.size()) {
        throw UnknownFlagException("Error : Invalid input " + value + " for " + name);
    }
}

// Pairs a plain function pointer with the object it runs on, so it can be stored as run_hook_
// without owning that object.
struct RunThunk {
    int (*run)(void* object, const Args& args);
    void* object;
    int operator()(const Args& args) const { return run(object, args); }
};

}  // namespace

Command::Command() : out_(&std::cout) {}

std::string Command::Name() const { return std::string(name_of(use_)); }

// Names joined from the root down, for example "app card list".
std::string Command::CommandPath() const {
    Command* parent = Parent();
    return parent ? parent->CommandPath() + " " + Name() : Name();
}

// Like CommandPath, except that the last part is the full use text with its argument hints.
std::string Command::UseLine() const {
    Command* parent = Parent();
    return parent ? parent->CommandPath() + " " + std::string(use_) : std::string(use_);
}

// Follows weak parent links until one no longer locks. shared_from_this requires the node to be
// owned by a shared_ptr.
std::shared_ptr<Command> Command::Root() {
    std::shared_ptr<Command> node = shared_from_this();
    while (auto parent = node->parent_.lock()) {
        node = std::move(parent);
    }
    return node;
}

bool CommandNameLess(const std::shared_ptr<Command>& a, const std::shared_ptr<Command>& b) {
    return name_of(a->use_) < name_of(b->use_);
}

void Command::AddCommand(std::shared_ptr<Command> child) {
    // The parent link is weak, so a child never keeps its parent alive.
    child->parent_ = weak_from_this();
    // Straight into the list: adding a child is no reason to build the others.
    Children::List& list = children_.list_;
    // upper_bound keeps the list sorted by name and places an equal name after those already
    // there, so Find meets the earliest added first.
    auto at = std::upper_bound(list.begin(), list.end(), child, CommandNameLess);
    list.insert(at, std::move(child));
}

// Defers building the children: grow is called with key the first time the list is read through
// list().
void Command::GrowLater(Grow grow, const void* key) {
    grow_ = grow;
    grow_key_ = key;
}

void Command::GrowChildren() {
    // Cleared first: grow adds through AddCommand, and whatever it looks at
    // meanwhile must see the children it has added, not start over.
    Grow grow = std::exchange(grow_, nullptr);
    grow(*this, grow_key_);
}

// Each read of the children through this accessor first builds them if they are still pending.
const Children::List& Children::list() const {
    if (owner_->grow_) {
        owner_->GrowChildren();
    }
    return list_;
}

// Tells whether the children are still unbuilt, without building them.
bool Children::pending() const { return owner_->grow_ != nullptr; }

// Consumes leading words as long as each names or aliases an eligible child of the node reached so
// far; the rest stay in args. For {"card","list","7"}, with card and list matching, the result is
// the list node and args keeps {"7"}.
std::shared_ptr<Command> Command::Find(Args& args) {
    std::shared_ptr<Command> node = shared_from_this();
    while (!args.empty()) {
        const std::string& word = args.front();
        // The name first: whether a sibling is eligible may take building
        // its own children, which a command line that passes it by never needs.
        auto match = std::find_if(node->children_.begin(), node->children_.end(), [&word](const auto& child) {
            return (name_of(child->use_) == word ||
                    std::find(child->aliases_.begin(), child->aliases_.end(), word) != child->aliases_.end()) &&
                   child->IsEligible();
        });
        if (match == node->children_.end()) {
            break;
        }
        args.erase(args.begin());
        node = *match;
    }
    return node;
}

// True if this node can run, or if a descendant can be reached through a chain of non-deprecated
// children that ends at a runnable node.
bool Command::IsAvailable() const {
    return IsRunnable() || std::any_of(children_.begin(), children_.end(), [](const auto& child) {
               return child->deprecated_.empty() && child->IsAvailable();
           });
}

// A node with no children that cannot run and is not deprecated counts as a topic, since all_of
// over an empty range is true.
bool Command::IsAdditionalHelpTopic() const {
    return !IsRunnable() && deprecated_.empty() &&
           std::all_of(children_.begin(), children_.end(),
                       [](const auto& child) { return child->IsAdditionalHelpTopic(); });
}

bool Command::HasEligibleChild() const {
    return std::any_of(children_.begin(), children_.end(), [](const auto& child) { return child->IsEligible(); });
}

void Command::SetTexts(const CommandInfo& info) {
    use_ = info.use;
    long_ = info.description;
    short_ = info.summary;
    example_ = info.example;
    deprecated_ = info.deprecated;
}

void Command::BindRun(int (*run)(void* object, const Args& args), void* object) { run_hook_ = RunThunk{run, object}; }

void ThrowNotRunnable(const Command&) { throw NotRunnableException("Error : The command is not runnable"); }

void Command::BindNotRunnable() {
    // The lambda never returns normally; RunHooks catches the exception and prints the usage.
    run_hook_ = [this](const Args&) -> int { ThrowNotRunnable(*this); };
}

void Command::InjectHelpCommand() {
    std::shared_ptr<Command> root = Root();
    // One help node per tree, however often the tree is executed.
    if (root->help_injected_) {
        return;
    }
    root->help_injected_ = true;
    auto help = std::make_shared<Command>();
    help->use_ = "help [command]";
    help->short_ = "Help about any command";
    // The text names the command that Execute was called on.
    help->owned_text_ = "Help provides help for any command in the application.\nSimply type " + Name() +
                  " help [path to command] for details.";
    help->long_ = help->owned_text_;
    // The root owns the help node, so the hook must not own the root.
    help->run_hook_ = [root = root.get()](const Args& args) {
        // For "help card list", Find stops at the help node and leaves {"card","list"}; this hook
        // resolves them again from the root and shows that node's help.
        Args words = args;
        root->Find(words)->Help();
        return 0;
    };
    root->AddCommand(std::move(help));
}

// Matches each parsed key against the target's flags: "--name" by long name, "-n" by shorthand.
void Command::ParseFlags(const FlagList& flags, const FlagMap& flag_map) {
    for (const auto& [key, value] : flag_map) {
        const bool long_form = key.size() > 1 && key[1] == '-';
        // Cuts off the dashes; min guards a key shorter than its prefix, so a lone "-" gives an
        // empty name.
        const std::string name = key.substr(std::min(key.size(), size_t(long_form ? 2 : 1)));
        auto match = std::find_if(flags.begin(), flags.end(), [&](const auto& flag) {
            // An empty shorthand means "none": a lone dash must not select it.
            return long_form ? flag->name_ == name : !name.empty() && flag->shorthand_ == name;
        });
        if (match == flags.end()) {
            throw UnknownFlagException("Error : Unknown flag: " + name);
        }
        Flag& flag = **match;
        const bool boolean = flag.type_ == TypeToEnum<bool>::value;
        // A non-boolean flag given the literal text true is reported as missing input, because
        // split_flags gives that same text to a flag written without a value.
        if (value == "true" && !boolean) {
            throw UnknownFlagException("Error : Missing input for " + name);
        }
        if (value != "true" && boolean) {
            throw UnknownFlagException("Error : Unexpected input for " + name);
        }
        // value_ keeps the raw text; FlagValue and BindInheritedFlags read it later.
        flag.value_ = value;
        if (flag.type_ == TypeToEnum<int>::value) {
            // Base 0 lets stoi take the base from the prefix: "0x1f" gives 31 and "010" is read as
            // octal.
            check_number(value, name, [](const std::string& v, size_t* used) { return std::stoi(v, used, 0); });
        } else if (flag.type_ == TypeToEnum<unsigned long>::value) {
            check_number(value, name, [](const std::string& v, size_t* used) { return std::stoull(v, used, 0); });
        }
        // The converter writes the bound member and may still throw for text the check accepted,
        // as the int converter does for "0x10".
        flag.converter_(value);
    }
}

void Command::ReportUnknownArgument(const std::string& word) {
    // The comparison is case-insensitive: the typed word and each candidate name are both lowered.
    const std::string typed = lower(word);
    std::string text = "Error : Unknown argument \"" + word + "\" for " + CommandPath();
    std::string suggestions;
    for (const auto& child : children_) {
        if (!child->IsEligible()) {
            continue;
        }
        const std::string name = lower(name_of(child->use_));
        // Within two edits or a prefix: "lst" is one edit from "list", and "li" is a prefix of it.
        if (levenshtein(typed, name) <= 2 || name.starts_with(typed)) {
            suggestions += "   " + child->Name() + "\n";
        }
    }
    text += suggestions.empty() ? "\n" : "\n\nDid you mean this?\n" + suggestions;
    std_err() << text << "\n";
}

int Command::RunHooks(const Args& args) {
    std::vector<Command*> path;  // this node up to the root
    for (Command* node = this; node; node = node->Parent()) {
        path.push_back(node);
    }
    try {
        // A failing rule check returns before any hook runs.
        if (CheckFlagRules(flag_rules_) != 0) {
            return -1;
        }
        // Persistent pre-run hooks run from the root down to this node; persistent post-run hooks
        // below run the other way, from this node up to the root.
        for (auto node = path.rbegin(); node != path.rend(); ++node) {
            if ((*node)->persistent_pre_run_hook_) {
                (*node)->persistent_pre_run_hook_(args);
            }
        }
        if (pre_run_hook_) {
            pre_run_hook_(args);
        }
        // A hook that throws skips every later hook, post-run ones included.
        int result = run_hook_(args);
        if (post_run_hook_) {
            post_run_hook_(args);
        }
        for (Command* node : path) {
            if (node->persistent_post_run_hook_) {
                node->persistent_post_run_hook_(args);
            }
        }
        return result;
    } catch (const NotRunnableException&) {
        Usage();
    } catch (const std::exception& e) {
        // Anything else that escapes a command ends the command, not the
        // process. The framework's own exceptions carry a complete message.
        const bool own =
            dynamic_cast<const UnknownFlagException*>(&e) || dynamic_cast<const TalkbackNotFoundException*>(&e);
        std_err() << (own ? "" : "Error : ") << e.what() << "\n";
    } catch (...) {
        std_err() << "Error : Unknown exception\n";
    }
    // Every failure path ends here with -1.
    return -1;
}

int Command::Execute(Args args) {
    // Read before anything else: a leading "help" lets the leftover words through to the help node
    // as its arguments.
    const bool help_first = !args.empty() && args.front() == "help";
    InjectHelpCommand();
    // A run started on a child is passed to the root, so words are always resolved from the top of
    // the tree.
    if (Parent()) {
        return Root()->Execute(std::move(args));
    }

    FlagMap flags = split_flags(args);
    if (flags.contains("--help") || flags.contains("-h")) {
        // "--help" or "-h" anywhere turns the run into a help run. The flags are already removed,
        // "help" is put in front, and the line runs again with help_first set.
        args.insert(args.begin(), "help");
        return Execute(std::move(args));
    }

    std::shared_ptr<Command> target = Find(args);
    // Words that Find could not consume are an error, unless the line began with "help".
    if (!help_first && !args.empty()) {
        target->ReportUnknownArgument(args.front());
        target->Usage();
        return -1;
    }
    if (!target->IsRunnable()) {
        target->Usage();
        return -1;
    }
    try {
        // Flags are checked against the target's own flags and the persistent flags it inherits;
        // inherited members are bound only after every value has parsed.
        ParseFlags(target->AllFlags(), flags);
        target->BindInheritedFlags();
    } catch (const UnknownFlagException& e) {
        std_err() << e.what() << "\n";
        target->Usage();
        return -1;
    } catch (...) {
        // A number out of range or not a number at all: the usage says enough.
        target->Usage();
        return -1;
    }
    return target->RunHooks(args);
}

}  // namespace Cobalt::detail
