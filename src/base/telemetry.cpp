// SPDX-License-Identifier: Apache-2.0
#include "base/telemetry.h"

#include <new>
#include <string>

namespace vesk2::base {
namespace {

std::string& Record() {
    static std::string record;
    return record;
}

}  // namespace

const char* TelemetryRecord() {
    return Record().c_str();
}

void TelemetryClear() {
    // Releases the storage too, so a cleared record holds no memory.
    std::string().swap(Record());
}

bool TelemetryAppend(std::string_view piece) {
    std::string& record = Record();
    const std::size_t size = record.size();
    try {
        if (size != 0) record.append(", ");
        record.append(piece);
        return true;
    } catch (const std::bad_alloc&) {
        record.resize(size);
        return false;
    }
}

const char* TelemetryWrap() {
    std::string& record = Record();
    try {
        // Built apart and swapped in only when complete, so a failed allocation leaves the record
        // untouched. Each successful call adds another pair of braces: a becomes {a}, then {{a}}.
        std::string wrapped;
        wrapped.reserve(record.size() + 2);
        wrapped.push_back('{');
        wrapped.append(record);
        wrapped.push_back('}');
        record.swap(wrapped);
    } catch (const std::bad_alloc&) {
    }
    return record.c_str();
}

}  // namespace vesk2::base
