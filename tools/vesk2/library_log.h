// SPDX-License-Identifier: Apache-2.0
// The library's own log of this run, kept in a private temporary folder, so
// that the tool can say why a call failed from the library's level-5 lines.
//
// The library's logger reads its level and its folder from the registry
// (the emulated one: VESK2_REGISTRY_DIR with machine.reg and user.reg) when
// it writes its first line. Before any library call, Start copies the
// user's hives into a private folder, adds the log level 5 and a private log
// folder, and points VESK2_REGISTRY_DIR of this process at the copy: the
// user's configuration is read as before (the crypto module's location
// included) and left unchanged, and no other process sees the change.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

namespace vesk2::cli {

class LibraryLog {
  public:
    // Sets up the private log; without it (Windows, where the registry is
    // the system's, or a folder that cannot be made) Lines stays empty.
    // With everyLine, Lines also gives the line the library logs for every
    // checked entry (for -v); without it those are left out.
    void Start(bool everyLine);
    ~LibraryLog();

    // Where the log ends now: a mark for Lines.
    std::size_t Mark() const;
    // The lines written since a mark, as "FUNCTION: TEXT" (level 5 and all
    // others), without time stamps.
    std::vector<std::string> Lines(std::size_t mark) const;
    // Whether a line since the mark holds the text.
    bool Has(std::size_t mark, const std::string& text) const;

  private:
    std::filesystem::path folder_;
    std::filesystem::path file_;
    bool everyLine_ = false;
};

}  // namespace vesk2::cli
