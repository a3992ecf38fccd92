// UTF-16 from and to the product's 8-bit texts, which are ASCII throughout.
#include "vst3/texts.h"

namespace quorvane::vst3 {

void copyWide(::vst3::char16* destination, const char* source, int limit) {
    int n = 0;
    for (; n < limit && source[n] != '\0'; ++n)
        destination[n] = static_cast<::vst3::char16>(static_cast<unsigned char>(source[n]));
    destination[n] = 0;
}

bool narrowText(const ::vst3::char16* source, int capacity, char* destination) {
    for (int n = 0; n < capacity; ++n) {
        if (source[n] == 0) {
            destination[n] = '\0';
            return true;
        }
        if (source[n] > 0x7F) return false;  // no number is written with it
        destination[n] = static_cast<char>(source[n]);
    }
    return false;
}

}  // namespace quorvane::vst3
