// Parameters through the record's entries, and the saved state through the chunk
// requests, as a host stores and restores them.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include "float_bits.h"
#include "loaded_plugin.h"

namespace {

using hosttest::LoadedPlugin;
namespace op = vsthost::op;
using Bytes = std::vector<unsigned char>;

// Six values as a host would find them on disk: little-endian 32-bit floats.
Bytes chunkOf(const std::vector<float>& values) {
    // The memcpy takes each float's bit pattern with no conversion, and the shifts then emit the
    // lowest byte first whatever the byte order of the machine running the test. 0.5f has the bits
    // 0x3F000000, so it becomes 00 00 00 3F.
    Bytes bytes;
    for (float v : values) {
        std::uint32_t bits;
        std::memcpy(&bits, &v, sizeof bits);
        for (int shift = 0; shift < 32; shift += 8) {
            bytes.push_back(static_cast<unsigned char>(bits >> shift));
        }
    }
    return bytes;
}

using testhost::bitsOf;

// In parameter index order. Tests of refused requests compare against these values too, so they
// must leave the new instance's parameters unset before the check.
const float defaults[6] = {0.5f, 1.0f, 0.5f, 0.5f, 0.0f, 0.5f};

class HostParameters : public LoadedPlugin {
protected:
    // Compares bits instead of values, so a NaN matches the same NaN and -0.0f does not pass for
    // 0.0f. Taking the array by reference to exactly six floats makes a table of another length a
    // compile error.
    void expectParameters(const float (&want)[6]) {
        for (std::int32_t i = 0; i < 6; ++i) {
            EXPECT_EQ(bitsOf(plugin->getParameter(i)), bitsOf(want[i])) << "parameter " << i;
        }
    }
};
// Adds nothing to its base; it gives the chunk tests a suite name of their own while they keep
// expectParameters.
class HostChunk : public HostParameters {};

TEST_F(HostParameters, StartAtTheirDefaults) {
    expectParameters(defaults);
    // 6 is the first index past the end and -1 the last before the start; the two extremes would
    // expose index arithmetic that overflows. A refused read answers 0.0f, which is also a legal
    // value, so the answer alone does not signal an error.
    for (std::int32_t index : {6, -1, INT_MAX, INT_MIN}) {
        EXPECT_EQ(plugin->getParameter(index), 0.0f) << index;
    }
}

TEST_F(HostParameters, SetParameterStoresTheValueAsGiven) {
    // 1.7f and -0.3f lie outside 0 to 1 and must come back unclamped. Clamping belongs to
    // restoring a chunk, not to setting a parameter.
    plugin->setParameter(0, 1.7f);
    plugin->setParameter(4, -0.3f);
    plugin->setParameter(5, 0.123456f);
    EXPECT_EQ(plugin->getParameter(0), 1.7f);
    EXPECT_EQ(plugin->getParameter(4), -0.3f);
    EXPECT_EQ(plugin->getParameter(5), 0.123456f);
}

TEST_F(HostParameters, SetParameterOutsideTheSixChangesNothing) {
    // The value 0.9f differs from each default, so a write that landed on some parameter by
    // mistake would show in the check below.
    for (std::int32_t index : {6, 7, -1, INT_MAX, INT_MIN}) plugin->setParameter(index, 0.9f);
    expectParameters(defaults);
    EXPECT_EQ(plugin->getParameter(6), 0.0f);
}

TEST_F(HostChunk, OfANewInstance) {
    // Written out by hand so the layout is pinned without relying on chunkOf. 00 00 00 3F is 0.5f
    // and 00 00 80 3F is 1.0f, least significant byte first, in parameter order.
    const Bytes expected = {0x00, 0x00, 0x00, 0x3F, 0x00, 0x00, 0x80, 0x3F,
                            0x00, 0x00, 0x00, 0x3F, 0x00, 0x00, 0x00, 0x3F,
                            0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x3F};
    void* data = nullptr;
    // The request returns the size in bytes, six values of four bytes each, and stores the block's
    // address through the pointer it is given.
    EXPECT_EQ(plugin->dispatch(op::getChunk, 0, 0, &data), 24);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(Bytes(static_cast<unsigned char*>(data), static_cast<unsigned char*>(data) + 24),
              expected);
}

TEST_F(HostChunk, BankAndProgramChunksAreTheSame) {
    const std::vector<float> values = {0.1f, 0.2f, 0.3f, 0.4f, 0.6f, 0.9f};
    for (std::int32_t i = 0; i < 6; ++i) plugin->setParameter(i, values[i]);
    EXPECT_EQ(plugin->chunk(false), chunkOf(values));
    EXPECT_EQ(plugin->chunk(true), chunkOf(values));

    for (bool preset : {false, true}) {
        SCOPED_TRACE(preset ? "program" : "bank");
        // Zeroing first means the values read back must come from setChunk; otherwise those left
        // from the setup or the previous round would let a restore that did nothing pass.
        for (std::int32_t i = 0; i < 6; ++i) plugin->setParameter(i, 0.0f);
        EXPECT_EQ(plugin->setChunk(chunkOf(values), preset), 0);
        EXPECT_EQ(plugin->chunk(preset), chunkOf(values));
    }
}

TEST_F(HostChunk, RestoreBringsEachValueIntoRange) {
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::nanf("");
    // 1.0000001f is the next float above 1, so even the smallest excess is brought down, and
    // -1e-30f must become positive zero because the comparison is by bits. NaN is not replaced: it
    // comes back with the bits it was stored with.
    const struct {
        std::vector<float> stored;
        float restored[6];
    } cases[] = {
        {{1.5f, -0.2f, 0.0f, 1.0f, 0.3f, 0.75f}, {1.0f, 0.0f, 0.0f, 1.0f, 0.3f, 0.75f}},
        {{inf, -inf, 2.0f, -1e30f, 1.0000001f, -1e-30f}, {1.0f, 0.0f, 1.0f, 0.0f, 1.0f, 0.0f}},
        {{nan, 0.5f, nan, 0.5f, nan, 0.5f}, {nan, 0.5f, nan, 0.5f, nan, 0.5f}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.stored[0] << " " << c.stored[1] << " ...");
        EXPECT_EQ(plugin->setChunk(chunkOf(c.stored)), 0);
        expectParameters(c.restored);
    }
}

TEST_F(HostChunk, AnOutOfRangeValueIsSavedAsItIsAndRestoredClamped) {
    plugin->setParameter(2, 2.0f);
    const Bytes saved = plugin->chunk();
    ASSERT_EQ(saved.size(), 24u);
    // Parameter 2 occupies bytes 8 to 11, and 00 00 00 40 is 2.0f, so saving did not clamp it.
    EXPECT_EQ(Bytes(saved.begin() + 8, saved.begin() + 12), (Bytes{0x00, 0x00, 0x00, 0x40}));
    EXPECT_EQ(plugin->setChunk(saved), 0);
    EXPECT_EQ(plugin->getParameter(2), 1.0f);
}

TEST_F(HostChunk, RestoreLeavesTheProgramNameAlone) {
    char name[] = "Chamber";
    plugin->dispatch(op::setProgramName, 0, 0, name);
    plugin->setChunk(chunkOf({0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f}));
    EXPECT_EQ(plugin->text(op::getProgramName), "Chamber");
}

// A block too short for six values is refused whole, and never read past its end.
TEST_F(HostChunk, ShortOrMissingBlockChangesNothing) {
    const Bytes full = chunkOf({0.1f, 0.2f, 0.3f, 0.4f, 0.6f, 0.9f});
    // 4 and 20 bytes hold one and five whole values, and 23 is a single byte short of six. None
    // may be restored in part.
    for (std::size_t size : {0u, 1u, 4u, 20u, 23u}) {
        SCOPED_TRACE(size);
        // Exactly as large as it claims, so a reader that overran it would be caught
        // by the memory checkers.
        Bytes block(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(size));
        // A refused block answers 0 just as an accepted one does, so only the parameters show that
        // it was refused.
        EXPECT_EQ(plugin->setChunk(block), 0);
        expectParameters(defaults);
    }
    // Index 0 asks for the bank and 1 for the program; both must cope with a null block that
    // claims the full 24 bytes.
    EXPECT_EQ(plugin->dispatch(op::setChunk, 0, 24, nullptr), 0);
    EXPECT_EQ(plugin->dispatch(op::setChunk, 1, 24, nullptr), 0);
    // The data here is a complete block, so the negative size is the sole ground for refusal.
    // Treated as unsigned, -24 would look like a huge, sufficient length.
    EXPECT_EQ(plugin->dispatch(op::setChunk, 0, -24, const_cast<unsigned char*>(full.data())),
              0);
    expectParameters(defaults);
}

TEST_F(HostChunk, LongerBlockIsReadForItsFirstSixValues) {
    Bytes block = chunkOf({0.1f, 0.2f, 0.3f, 0.4f, 0.6f, 0.9f, 0.7f, 0.8f});
    // The block is 32 bytes; the trailing 0.7f and 0.8f are ignored rather than making the size
    // invalid.
    EXPECT_EQ(plugin->setChunk(block), 0);
    const float want[6] = {0.1f, 0.2f, 0.3f, 0.4f, 0.6f, 0.9f};
    expectParameters(want);
}

TEST_F(HostChunk, HandedOutBufferStaysUntilTheNextRequest) {
    void* first = nullptr;
    ASSERT_EQ(plugin->dispatch(op::getChunk, 0, 0, &first), 24);
    ASSERT_NE(first, nullptr);
    const Bytes before(static_cast<unsigned char*>(first), static_cast<unsigned char*>(first) + 24);
    // The state moves on; the host still reads the block it was given.
    plugin->setParameter(0, 0.9f);
    // Neither a changed parameter nor a restore may rewrite the block already handed out, so it
    // has to be a copy and not a view of the live values.
    plugin->setChunk(chunkOf({0.1f, 0.1f, 0.1f, 0.1f, 0.1f, 0.1f}));
    EXPECT_EQ(Bytes(static_cast<unsigned char*>(first), static_cast<unsigned char*>(first) + 24),
              before);

    void* second = nullptr;
    ASSERT_EQ(plugin->dispatch(op::getChunk, 1, 0, &second), 24);
    ASSERT_NE(second, nullptr);
    // The new request reflects the restore, not the 0.9f set before it. The first pointer is not
    // read again, since its block need only last until this request.
    EXPECT_EQ(Bytes(static_cast<unsigned char*>(second),
                    static_cast<unsigned char*>(second) + 24),
              chunkOf({0.1f, 0.1f, 0.1f, 0.1f, 0.1f, 0.1f}));
}

TEST_F(HostChunk, GetChunkWithoutAPlaceForTheAddressAnswersZero) {
    // There is nowhere to put the address, so the answer is 0 instead of the usual 24, for bank
    // and program alike.
    EXPECT_EQ(plugin->dispatch(op::getChunk, 0, 0, nullptr), 0);
    EXPECT_EQ(plugin->dispatch(op::getChunk, 1, 0, nullptr), 0);
}

}  // namespace
