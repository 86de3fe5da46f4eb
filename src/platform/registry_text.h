// SPDX-License-Identifier: Apache-2.0
// The text form of a registry hive, as the platform's registry editor
// exports it:
//
//   Windows Registry Editor Version 5.00
//
//   [HKEY_LOCAL_MACHINE\SOFTWARE\Kavrin\ORN\Logging]
//   "LogLevel"=dword:00000005
//   "RootPath"="/srv/logs"
//   "Search"=hex(2):25,00,48,00,4f,00,4d,00,45,00,25,00,00,00
//   "List"=hex(7):61,00,00,00,62,00,00,00,00,00
//   @="the key's default value"
//
// Strings escape only '\\' and '"'. hex(N): gives the bytes of a value of
// type N (hex: is binary), with "\" continuing a line; text inside hex
// values is UTF-16LE as in the registry itself. "name"=- and [-key] delete.
// Lines starting with ';' are comments. The file is UTF-8 (with or without
// its byte-order mark) or UTF-16LE with its byte-order mark.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vesk2::platform {

enum RegistryType : std::uint32_t {
    kRegNone = 0,
    kRegString = 1,
    kRegExpandString = 2,
    kRegBinary = 3,
    kRegDword = 4,
    kRegMultiString = 7,
    kRegQword = 11,
};

// One line of a hive in file order. `key` is the path below the hive's root
// with '\' between components. A deletion has `deleted` set: of the value
// `name`, or with `deletesKey` of the key and everything below it.
struct RegistryRecord {
    std::u16string key;
    std::u16string name;  // empty for the default value "@"
    std::uint32_t type = kRegNone;
    std::vector<std::uint8_t> data;
    bool deleted = false;
    bool deletesKey = false;
};

// Turns the bytes of a hive file into text. False for an odd-sized UTF-16
// file or a big-endian one.
bool DecodeRegistryFile(const std::uint8_t* bytes, std::size_t size, std::u16string* text);

// Parses a hive whose keys begin with one of `roots` (for example
// "HKEY_LOCAL_MACHINE" and "HKLM", compared without regard to case); keys of
// other roots are skipped. False at the first malformed line, whose number
// (from 1) is then in `badLine`.
bool ParseRegistryText(std::u16string_view text, const std::vector<std::u16string_view>& roots,
                       std::vector<RegistryRecord>* records, std::size_t* badLine);

// Compares key paths or value names the registry's way: without regard to
// case, '/' and '\' alike, empty components ignored.
bool RegistryKeyEquals(std::u16string_view a, std::u16string_view b);
bool RegistryKeyWithin(std::u16string_view key, std::u16string_view ancestor);
bool RegistryNameEquals(std::u16string_view a, std::u16string_view b);

}  // namespace vesk2::platform
