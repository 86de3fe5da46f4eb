// SPDX-License-Identifier: Apache-2.0
// Environment variables and the user's home folder. Values are read with
// secure_getenv, so a set-user-id or set-group-id program ignores them and
// falls back to the fixed system locations.
#pragma once

#include <string>

namespace vesk2::platform {

// True when the variable is set to a non-empty value; the value is then in
// `value` (narrow, as the environment holds it).
bool EnvironmentValue(const char* name, std::string* value);

// $HOME when it is an absolute path, else the home folder of the password
// database for the effective user. False when neither is known.
bool UserHomeFolder(std::string* folder);

// An XDG base folder: the variable when it holds an absolute path (the XDG
// rules ignore relative ones), else the home folder joined with `fallback`
// (for example ".config").
bool XdgFolder(const char* variable, const char* fallback, std::string* folder);

}  // namespace vesk2::platform
