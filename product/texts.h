// The texts every format shows for a parameter value and reads back from a
// user, and the bounded copy into a host's buffer every format writes with.
#pragma once

#include <optional>

namespace quorvane {

// Copies text into a host buffer: at most limit characters, always terminated,
// nothing written past the terminator.
void copyText(char* destination, const char* source, int limit);

// Writes a parameter's value as hosts show it, at most limit characters: eight
// characters at most, digits cut and never rounded, "NaN" for a NaN and
// "Huge!" past eight digits.
void displayText(float value, char* text, int limit);

// A parameter's value as a host shows it in one text: its display followed by
// its label, after a space, when it has one. Index is a parameter's (0 to 5).
void displayWithLabel(int index, float value, char* text, int limit);

// The value a user's text writes: a number from 0 to 1, leading and trailing
// blanks allowed; nothing for any other text, or for a number outside 0-1.
std::optional<double> valueFromText(const char* text);

}  // namespace quorvane
