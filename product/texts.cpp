// The texts every format shows for a parameter value, and the bounded copy
// every format writes its texts into a host's buffer with.
#include "product/texts.h"

#include <charconv>
#include <cmath>
#include <cstring>

#include "product/parameters.h"

namespace quorvane {

void copyText(char* destination, const char* source, int limit) {
    int n = 0;
    while (n < limit && source[n] != '\0') {
        destination[n] = source[n];
        ++n;
    }
    destination[n] = '\0';
}

// Digits are cut, never rounded, and the text never exceeds eight characters:
// the display hosts have always shown for this kind of parameter.
void displayText(float number, char* text, int limit) {
    double v = number;
    if (std::isnan(v)) {
        copyText(text, "NaN", limit);  // no digit of a NaN has a meaning
        return;
    }
    constexpr int width = 8;
    int count = 0;
    bool negative = false;
    if (v < 0) {
        negative = true;
        v = -v;
        ++count;
        if (v > 9999999.0) {
            copyText(text, "Huge!", limit);
            return;
        }
    } else if (v > 99999999.0) {
        copyText(text, "Huge!", limit);
        return;
    }

    char digits[32];
    char* s = digits + 31;
    *s-- = '\0';
    *s-- = '.';
    ++count;

    double integer = std::floor(v);
    *s-- = static_cast<char>('0' + static_cast<int>(std::fmod(integer, 10.0)));
    integer /= 10.0;
    ++count;
    while (integer >= 1.0 && count < width) {
        *s-- = static_cast<char>('0' + static_cast<int>(std::fmod(integer, 10.0)));
        integer /= 10.0;
        ++count;
    }
    if (negative) *s-- = '-';
    copyText(text, s + 1, limit);
    if (count >= width) return;

    s = digits + 31;
    *s-- = '\0';
    double mantissa = std::fmod(v, 1.0) * std::pow(10.0, static_cast<double>(width - count));
    while (count < width) {
        if (mantissa <= 0) {
            *s-- = '0';
        } else {
            *s-- = static_cast<char>('0' + static_cast<int>(std::fmod(mantissa, 10.0)));
            mantissa /= 10.0;
        }
        ++count;
    }
    const int used = static_cast<int>(std::strlen(text));
    if (used < limit) copyText(text + used, s + 1, limit - used);
}

void displayWithLabel(int index, float value, char* text, int limit) {
    displayText(value, text, limit);
    const char* label = parameterInfo[index].label;
    const int used = static_cast<int>(std::strlen(text));
    if (label[0] == '\0' || used + 1 >= limit) return;
    text[used] = ' ';
    copyText(text + used + 1, label, limit - used - 1);
}

// Read with the C++ library's locale-free reader: a host running in a locale
// that writes decimal commas still reads the decimal points the display writes.
std::optional<double> valueFromText(const char* text) {
    if (!text) return std::nullopt;
    const char* begin = text;
    while (*begin == ' ' || *begin == '\t') ++begin;
    const char* end = begin + std::strlen(begin);
    while (end > begin && (end[-1] == ' ' || end[-1] == '\t')) --end;
    double value = 0.0;
    const auto [stop, error] = std::from_chars(begin, end, value);
    if (error != std::errc() || stop != end || begin == end) return std::nullopt;
    if (!(value >= 0.0 && value <= 1.0)) return std::nullopt;  // a NaN too
    return value;
}

}  // namespace quorvane
