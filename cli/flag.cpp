// Flags: registration, value converters, inherited flags and lookup by name.
#include <algorithm>
#include <type_traits>

#include "cli/cobalt.h"

namespace Cobalt::detail {

namespace {

// Hexadecimal only when asked for, anywhere in the text; "010" stays ten.
int number_base(const std::string& text) { return text.find("0x") != std::string::npos ? 16 : 10; }

// The standard unsigned conversions accept a minus sign and wrap around:
// "-1" would become all ones, which several card requests read as "no change".
void refuse_negative(const std::string& text) {
    // Leading whitespace is skipped the way the standard conversions skip it, so " -1" is refused
    // too.
    auto first = text.find_first_not_of(" \t\n\v\f\r");
    if (first != std::string::npos && text[first] == '-') {
        throw std::out_of_range("negative value for an unsigned flag");
    }
}

template <class T>
void convert_into(void* member, const std::string& text) {
    // Casts the stored pointer back to T, so the member must be of the type the flag was bound
    // with.
    TypeToEnum<T>::Convert(*static_cast<T*>(member), text);
}

template <class T>
FlagNumber number_of(T value) {
    // Splits a value into sign and magnitude. For int -5, bits is 2^64 - 5 and 0 - bits gives 5,
    // so the result is {true, 5}.
    if constexpr (std::is_signed_v<T>) {
        // Through unsigned arithmetic: the magnitude of the smallest value has no signed form.
        const bool negative = value < 0;
        const auto bits = static_cast<unsigned long long>(static_cast<long long>(value));
        return {negative, negative ? 0ull - bits : bits};
    } else {
        return {false, static_cast<unsigned long long>(value)};
    }
}

template <class T>
FlagNumber read_number(const void* member) {
    // A type-erased reader kept in the converter, so a flag's current number can be read without
    // knowing T.
    return number_of(*static_cast<const T*>(member));
}

}  // namespace

// Any text other than "true" sets false.
void TypeToEnum<bool>::Convert(bool& member, const std::string& text) { member = text == "true"; }

void TypeToEnum<std::string>::Convert(std::string& member, const std::string& text) { member = text; }

// Decimal only, and the whole text must be used: "12" gives 12, while "12x" is refused.
void TypeToEnum<int>::Convert(int& member, const std::string& text) {
    size_t used = 0;
    int value = std::stoi(text, &used, 10);
    // The parser accepts "0x10" as a number; read as decimal it would
    // silently become 0.
    if (used != text.size()) {
        throw std::invalid_argument("not a decimal number");
    }
    member = value;
}

void TypeToEnum<unsigned int>::Convert(unsigned int& member, const std::string& text) {
    refuse_negative(text);
    // A "0x" anywhere in the text selects base 16, so "0x1f" gives 31.
    member = static_cast<unsigned int>(std::stoul(text, nullptr, number_base(text)));
}

void TypeToEnum<unsigned long>::Convert(unsigned long& member, const std::string& text) {
    refuse_negative(text);
    member = std::stoull(text, nullptr, number_base(text));
}

// Commands reach their tree node through this. RunHooks prints the exception's message unchanged,
// since it already starts with "Error : ".
Command& CommandObject::node() const {
    if (!node_) {
        throw TalkbackNotFoundException("Error : The talkback pointer was not set");
    }
    return *node_;
}

// Flags are appended in registration order, and FindByName returns the first one with a given
// name.
void Command::CreateFlag(FlagList& list, uint32_t type, std::string_view name, std::string_view shorthand, bool hidden,
                         std::string_view usage, std::string_view value_name, Converter converter) {
    auto flag = std::make_shared<Flag>();
    flag->type_ = type;
    flag->shorthand_ = shorthand;
    flag->name_ = name;
    flag->usage_ = usage;
    flag->converter_ = converter;
    flag->hidden_ = hidden;
    flag->value_name_ = value_name;
    list.push_back(std::move(flag));
}

template <class T>
void Command::BindFlag(FlagList& list, T* member, std::string_view name,
                       const FlagOptions<std::type_identity_t<T>>& options) {
    // bool is an arithmetic type in C++, so it is excluded by hand. Only numeric types get a
    // number reader, an unset value and a recorded default.
    constexpr bool numeric = std::is_arithmetic_v<T> && !std::is_same_v<T, bool>;
    Converter converter{&convert_into<T>, member};
    if constexpr (numeric) converter.number = &read_number<T>;
    CreateFlag(list, TypeToEnum<T>::value, name, options.shorthand, options.hidden, options.usage, options.value_name,
               converter);
    *member = T(options.default_value);
    if constexpr (numeric) {
        Flag& flag = *list.back();
        flag.unset_ = options.unset;
        // This is taken after the assignment, so default_ records the value as converted to T.
        flag.default_ = number_of(*member);
    }
}

template <class T>
void Command::AddFlag(CommandObject object, T* member, std::string_view name,
                      const FlagOptions<std::type_identity_t<T>>& options) {
    BindFlag(object.node().flags_, member, name, options);
}

template <class T>
void Command::AddPersistentFlag(CommandObject object, T* member, std::string_view name,
                                const FlagOptions<std::type_identity_t<T>>& options) {
    BindFlag(object.node().persistent_flags_, member, name, options);
}

template <class T>
void Command::AddInheritedFlag(CommandObject object, T* member, std::string_view name,
                               typename TypeToEnum<T>::Default default_value) {
    *member = T(default_value);
    // Only the name and the member are recorded here; BindInheritedFlags copies the value once the
    // flags are parsed.
    object.node().inherited_.emplace_back(name, Converter{&convert_into<T>, member});
}

// Runs after ParseFlags, the only place here that sets value_. An empty value_ means the flag was
// not given, so the member keeps its default.
void Command::BindInheritedFlags() {
    if (inherited_.empty()) return;
    const FlagList flags = AllFlags();
    for (const auto& [name, converter] : inherited_) {
        auto flag = FindByName(flags, name);
        if (flag == flags.end()) throw UnknownFlagException("Error : Unknown flag: " + std::string(name));
        if (!(*flag)->value_.empty()) converter((*flag)->value_);
    }
}

// The member types TypeToEnum knows, and no other.
#define COBALT_FLAG_TYPE(T)                                                                                    \
    template void Command::BindFlag<T>(FlagList&, T*, std::string_view, const FlagOptions<T>&);                \
    template void Command::AddFlag<T>(CommandObject, T*, std::string_view, const FlagOptions<T>&);             \
    template void Command::AddPersistentFlag<T>(CommandObject, T*, std::string_view, const FlagOptions<T>&);   \
    template void Command::AddInheritedFlag<T>(CommandObject, T*, std::string_view, TypeToEnum<T>::Default);
// Explicit instantiations let these templates be defined in this file and still link for exactly
// these five types.
COBALT_FLAG_TYPE(bool)
COBALT_FLAG_TYPE(int)
COBALT_FLAG_TYPE(unsigned int)
COBALT_FLAG_TYPE(unsigned long)
COBALT_FLAG_TYPE(std::string)
#undef COBALT_FLAG_TYPE

void Command::MergePersistentFlags() {
    // Nearer ancestors are walked first, so when two share a name the nearer one's flag is kept.
    // Names already present are skipped, so repeated calls add nothing.
    for (Command* ancestor = Parent(); ancestor; ancestor = ancestor->Parent()) {
        for (const auto& flag : ancestor->persistent_flags_) {
            if (FindByName(persistent_flags_, flag->name_) == persistent_flags_.end()) {
                // The shared_ptr is copied, not the flag, so a value set through the child is seen
                // by the ancestor too.
                persistent_flags_.push_back(flag);
            }
        }
    }
}

FlagList Command::AllFlags() {
    MergePersistentFlags();
    // Local flags come first, so a local flag hides a persistent one of the same name.
    FlagList all = flags_;
    for (const auto& flag : persistent_flags_) {
        if (FindByName(all, flag->name_) == all.end()) {
            all.push_back(flag);
        }
    }
    return all;
}

bool NameEquals(const Flag& flag, std::string_view name) { return flag.name_ == name; }

FlagList::const_iterator FindByName(const FlagList& flags, std::string_view name) {
    return std::find_if(flags.begin(), flags.end(), [name](const auto& flag) { return NameEquals(*flag, name); });
}

// Returns the raw text; a known flag that was never given yields an empty string.
std::string FlagValue(CommandObject object, std::string_view name) {
    FlagList flags = object.node().AllFlags();
    auto flag = FindByName(flags, name);
    if (flag == flags.end()) {
        throw UnknownFlagException("Error : Unknown flag");
    }
    return (*flag)->value_;
}

// True only when the stored text is exactly "true".
bool FlagBool(CommandObject object, std::string_view name) { return FlagValue(object, name) == "true"; }

}  // namespace Cobalt::detail
