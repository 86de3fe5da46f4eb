// Option parsing and help text.
#include "args.h"

#include <cstdio>

namespace sign {

Args::Args(const std::vector<Option>& options, int argc, char** argv, int first) {
    for (int i = first; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            help_ = true;
            continue;
        }
        if (arg.rfind("--", 0) != 0 || arg.size() == 2) {
            positional_.push_back(arg);
            continue;
        }
        std::string name = arg.substr(2);
        std::optional<std::string> inline_value;
        if (auto eq = name.find('='); eq != std::string::npos) {
            inline_value = name.substr(eq + 1);
            name.resize(eq);
        }
        const Option* known = nullptr;
        for (const Option& o : options) {
            if (o.name == name) known = &o;
        }
        if (!known) throw UsageError("unknown option --" + name);
        if (known->value.empty()) {
            if (inline_value) throw UsageError("--" + name + " takes no value");
            given_.emplace_back(name, "");
        } else if (inline_value) {
            given_.emplace_back(name, *inline_value);
        } else {
            if (i + 1 >= argc) throw UsageError("--" + name + " needs " + known->value);
            given_.emplace_back(name, argv[++i]);
        }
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

std::vector<std::string> Args::All(const std::string& name) const {
    std::vector<std::string> values;
    for (auto& [n, v] : given_) {
        if (n == name) values.push_back(v);
    }
    return values;
}

void PrintHelp(const std::string& usage, const std::string& about,
               const std::vector<Option>& options) {
    std::printf("usage: %s\n\n%s\n", usage.c_str(), about.c_str());
    if (!options.empty()) std::printf("\noptions:\n");
    for (const Option& o : options) {
        std::string left = "--" + o.name + (o.value.empty() ? "" : " " + o.value);
        if (left.size() < 28) {
            std::printf("  %-28s %s\n", left.c_str(), o.help.c_str());
        } else {
            std::printf("  %s\n  %-28s %s\n", left.c_str(), "", o.help.c_str());
        }
    }
    std::printf("  %-28s %s\n", "--help", "show this help");
}

}  // namespace sign
