// SPDX-License-Identifier: Apache-2.0
// Test helpers for the trust engine: a context per test, and a compact
// notation for canonical text ("(tag (read a))" becomes "(3:tag(4:read1:a))").
#pragma once

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <string_view>

#include "engine/engine.h"

namespace vesk2::engine::tests {

// Tokens between spaces and parentheses become atoms; "[h]v" gives v the
// display hint h; "#0aff" is written as the bytes 0x0a 0xff.
inline std::string Canon(std::string_view text) {
    auto atom = [](std::string_view token) {
        std::string hint;
        if (!token.empty() && token[0] == '[') {
            std::size_t close = token.find(']');
            hint = std::string(token.substr(1, close - 1));
            token = token.substr(close + 1);
        }
        std::string value;
        if (token.size() > 1 && token[0] == '#') {
            for (std::size_t i = 1; i + 1 < token.size(); i += 2) {
                value.push_back(
                    static_cast<char>(std::stoi(std::string(token.substr(i, 2)), nullptr, 16)));
            }
        } else {
            value = std::string(token);
        }
        std::string out;
        if (!hint.empty()) out += "[" + std::to_string(hint.size()) + ":" + hint + "]";
        return out + std::to_string(value.size()) + ":" + value;
    };
    std::string out;
    std::size_t i = 0;
    while (i < text.size()) {
        char c = text[i];
        if (c == ' ' || c == '\n') {
            ++i;
        } else if (c == '(' || c == ')') {
            out.push_back(c);
            ++i;
        } else {
            std::size_t end = i;
            while (end < text.size() && text[end] != ' ' && text[end] != '(' && text[end] != ')' &&
                   text[end] != '\n') {
                ++end;
            }
            out += atom(text.substr(i, end - i));
            i = end;
        }
    }
    return out;
}

inline std::string Print(const SpkiNode* head) {
    if (!head) return "";
    std::string text(PrintedLength(head), '\0');
    auto* position = reinterpret_cast<std::uint8_t*>(text.data());
    PrintExpression(head, &position);
    EXPECT_EQ(reinterpret_cast<std::uint8_t*>(text.data()) + text.size(), position);
    return text;
}

class EngineTest : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_EQ(0, CreateContext(&context_)); }
    void TearDown() override {
        for (SpkiNode* node : parsed_) Release(&context_, node);
        DestroyContext(&context_);
    }

    // Parses canonical text kept alive for the test; the node is released
    // at the end of the test.
    std::int32_t ParseCanonical(const std::string& canonical, SpkiNode** out) {
        const std::string& kept = texts_.emplace_back(canonical);
        auto* bytes = reinterpret_cast<const std::uint8_t*>(kept.data());
        SpkiCursor cursor{bytes, bytes + kept.size()};
        std::int32_t rc = ParseExpression(&context_, &cursor, out);
        if (rc == 0) parsed_.push_back(*out);
        return rc;
    }

    SpkiNode* Parse(std::string_view notation) {
        SpkiNode* node = nullptr;
        EXPECT_EQ(0, ParseCanonical(Canon(notation), &node)) << notation;
        return node;
    }

    // The element of "(x ELEMENT)", for element-level tables.
    SpkiNode* Element(std::string_view notation) {
        SpkiNode* holder = Parse("(x " + std::string(notation) + ")");
        return holder ? holder->next : nullptr;
    }

    // Keeps a result for release at the end of the test.
    SpkiNode* Keep(SpkiNode* node) {
        if (node) parsed_.push_back(node);
        return node;
    }

    SpkiContext context_{};
    std::deque<std::string> texts_;
    std::deque<SpkiNode*> parsed_;
};

}  // namespace vesk2::engine::tests
