// Reading a user's text back as a parameter value, as the formats that offer
// typed-in values do.
#include <gtest/gtest.h>

#include <optional>

#include "product/texts.h"

namespace {

struct TextCase {
    const char* text;
    std::optional<double> value;
};

TEST(ValueFromText, ReadsNumbersWithinTheRangeAndNothingElse) {
    const TextCase cases[] = {
        {"0.5", 0.5},
        {"0", 0.0},
        {"1", 1.0},
        {"1.00000", 1.0},
        {"  0.25\t", 0.25},  // blanks around a number are a host's padding
        {"0.2500000", 0.25},
        {"1e-1", 0.1},
        {"1.0000001", std::nullopt},  // past the end: refused, not clamped
        {"-0.1", std::nullopt},
        {"2", std::nullopt},
        {"nan", std::nullopt},
        {"inf", std::nullopt},
        {"", std::nullopt},
        {"   ", std::nullopt},
        {"0.5x", std::nullopt},
        {"half", std::nullopt},
        {"0,5", std::nullopt},  // the display writes decimal points in every locale
        {"+0.5", std::nullopt},
    };
    for (const TextCase& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(quorvane::valueFromText(c.text), c.value);
    }
    EXPECT_EQ(quorvane::valueFromText(nullptr), std::nullopt);
}

TEST(ValueFromText, ReadsBackWhatTheDisplayWrites) {
    for (float v : {0.0f, 0.5f, 1.0f, 0.125f, 0.3f}) {
        char text[16];
        quorvane::displayText(v, text, 8);
        const auto read = quorvane::valueFromText(text);
        ASSERT_TRUE(read.has_value()) << text;
        // The display cuts digits, never rounds: it reads back at or just below.
        EXPECT_LE(*read, static_cast<double>(v) + 1e-12) << text;
        EXPECT_GT(*read, static_cast<double>(v) - 1e-5) << text;
    }
}

}  // namespace
