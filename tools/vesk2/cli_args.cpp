/*
 * Reads a command line by consuming it: the constructor copies the arguments from a given index,
 * and each lookup removes what it matched from that one list. Positional therefore belongs last,
 * since any "--" item still left counts as unknown.
 */
#include "cli_args.h"

namespace vesk2cli {

Args::Args(int argc, char** argv, int first) {
    for (int i = first; i < argc; ++i) items_.emplace_back(argv[i]);
}

bool Args::Flag(const std::string& name) {
    bool found = false;
    for (auto it = items_.begin(); it != items_.end();) {
        if (*it == name) {
            it = items_.erase(it);
            found = true;
        } else {
            ++it;
        }
    }
    return found;
}

std::optional<std::string> Args::Value(const std::string& name) {
    std::vector<std::string> all = Values(name);
    if (all.empty()) return std::nullopt;
    // The last occurrence wins, and all are removed: "--x a --x b" gives "b".
    return all.back();
}

std::vector<std::string> Args::Values(const std::string& name) {
    std::vector<std::string> found;
    for (std::size_t i = 0; i < items_.size();) {
        if (items_[i] != name) {
            ++i;
            continue;
        }
        if (i + 1 >= items_.size()) throw UsageError{"option " + name + " needs a value"};
        found.push_back(items_[i + 1]);
        // The index stays put because the next item slides into its place.
        items_.erase(items_.begin() + long(i), items_.begin() + long(i) + 2);
    }
    return found;
}

std::string Args::TakeFirst() {
    if (items_.empty()) return {};
    std::string first = items_.front();
    items_.erase(items_.begin());
    return first;
}

std::vector<std::string> Args::Positional() const {
    for (const auto& item : items_) {
        // A bare "--" is refused too, while "-" and "-x" pass as operands.
        if (item.size() > 1 && item[0] == '-' && item[1] == '-')
            throw UsageError{"unknown option " + item};
    }
    return items_;
}

}  // namespace vesk2cli
