// SPDX-License-Identifier: Apache-2.0
// The option table on CLI11, and the parsed options in command-line order.
#include "args.h"

#include <map>

#include "cli/system.h"

namespace vesk2::sign {

void Args::Declare(CLI::App& app, const std::vector<Option>& options) {
    for (const Option& o : options) {
        const std::string names =
            (o.shortName.empty() ? "" : "-" + o.shortName + ",") + "--" + o.name;
        if (o.value.empty()) {
            app.add_flag(names, o.help)->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
        } else {
            app.add_option(names, o.help)
                ->type_name(o.value)
                ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
        }
    }
    // Operands, and anything else, are collected after parsing.
    app.allow_extras();
}

Args::Args(const CLI::App& app, const std::vector<Option>& options) {
    // Each option's values in order; parse_order() names the option of every
    // occurrence, so walking it with a cursor per option restores the order
    // in which options of different names were given.
    std::map<const CLI::Option*, std::pair<const Option*, std::size_t>> cursor;
    for (const Option& o : options) cursor[app.get_option("--" + o.name)] = {&o, 0};
    for (const CLI::Option* parsed : app.parse_order()) {
        auto found = cursor.find(parsed);
        if (found == cursor.end()) continue;
        const Option& o = *found->second.first;
        if (o.value.empty()) {
            given_.emplace_back(o.name, "");
        } else {
            const std::size_t at = found->second.second++;
            const auto& results = parsed->results();
            given_.emplace_back(o.name, at < results.size() ? results[at] : std::string());
        }
    }
    for (const std::string& extra : app.remaining()) {
        if (extra.size() > 1 && extra[0] == '-' && extra != "-")
            throw UsageError("unknown option " + extra);
        positional_.push_back(extra);
    }
}

bool Args::Has(const std::string& name) const {
    for (auto& [n, v] : given_) {
        if (n == name) return true;
    }
    return false;
}

std::optional<std::string> Args::Get(const std::string& name) const {
    std::optional<std::string> value;
    for (auto& [n, v] : given_) {
        if (n == name) value = v;
    }
    return value;
}

std::string Args::Require(const std::string& name) const {
    auto value = Get(name);
    if (!value) throw UsageError("--" + name + " is required");
    return *value;
}

std::optional<std::filesystem::path> Args::GetPath(const std::string& name) const {
    auto value = Get(name);
    if (!value) return std::nullopt;
    return vesk2::cli::PathFromUtf8(*value);
}

std::filesystem::path Args::RequirePath(const std::string& name) const {
    return vesk2::cli::PathFromUtf8(Require(name));
}

std::vector<std::string> Args::All(const std::string& name) const {
    std::vector<std::string> values;
    for (auto& [n, v] : given_) {
        if (n == name) values.push_back(v);
    }
    return values;
}

}  // namespace vesk2::sign
