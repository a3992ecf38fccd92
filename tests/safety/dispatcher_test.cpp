// Every request number a host could send, with awkward index, value and float
// arguments, a null pointer or a valid zeroed buffer: the loaded plug-in must
// not crash, must write only what the request allows, and must stay usable.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "safety_support.h"

namespace {

namespace op = vsthost::op;

constexpr std::size_t bufferSize = 2048;
constexpr std::size_t guardSize = 64;
constexpr unsigned char guardByte = 0xA5;

// A zeroed buffer with guard bytes on both sides, in one allocation.
class GuardedBuffer {
public:
    GuardedBuffer() : bytes(guardSize + bufferSize + guardSize, guardByte) { clear(); }
    unsigned char* data() { return bytes.data() + guardSize; }
    void clear() { std::memset(data(), 0, bufferSize); }
    bool guardsIntact() const {
        for (std::size_t i = 0; i < guardSize; ++i) {
            if (bytes[i] != guardByte) return false;
            if (bytes[guardSize + bufferSize + i] != guardByte) return false;
        }
        return true;
    }
    // Bytes from the start up to the last one written, 0 when none was.
    std::size_t writtenExtent() {
        for (std::size_t i = bufferSize; i > 0; --i) {
            if (data()[i - 1] != 0) return i;
        }
        return 0;
    }

private:
    std::vector<unsigned char> bytes;
};

// What each request may write through ptr: a text with its terminator, or the
// chunk pointer. Every other request writes nothing.
std::size_t allowedWrite(std::int32_t opcode, std::int32_t index) {
    const bool parameter = index >= 0 && index < 6;
    switch (opcode) {
    case op::getProgramName: return 24 + 1;
    case op::getParamLabel:
    case op::getParamDisplay:
    case op::getParamName: return parameter ? 8 + 1 : 0;  // no parameter, no text
    case op::getChunk: return sizeof(void*);
    case op::getEffectName:
    case op::getVendorString:
    case op::getProductString: return 64 + 1;
    default: return 0;
    }
}

bool isText(std::int32_t opcode) {
    return opcode == op::getProgramName || opcode == op::getParamLabel ||
           opcode == op::getParamDisplay || opcode == op::getParamName ||
           opcode == op::getEffectName || opcode == op::getVendorString ||
           opcode == op::getProductString;
}

// Requests whose value is a pointer as well (speaker arrangements): a host
// passes a valid one or none.
bool valueIsPointer(std::int32_t opcode) { return opcode == 42 || opcode == 69; }

// The record bytes the plug-in owns, with the host's own fields blanked.
std::vector<unsigned char> pluginOwnedRecord(const vsthost::Effect& record) {
    vsthost::Effect copy;
    std::memcpy(&copy, &record, sizeof copy);
    copy.resvd1 = 0;
    copy.resvd2 = 0;
    copy.user = nullptr;
    std::vector<unsigned char> bytes(sizeof copy);
    std::memcpy(bytes.data(), &copy, sizeof copy);
    return bytes;
}

TEST(Dispatcher, AnyRequestWithNullOrAValidBufferIsSafe) {
    std::vector<std::int32_t> opcodes;
    for (std::int32_t opcode = 0; opcode <= 100; ++opcode) {
        if (opcode != op::close) opcodes.push_back(opcode);  // closing ends the instance: last
    }
    for (const std::int32_t opcode :
         {-1, -2, 101, 255, 1000, 65536 + 23, static_cast<std::int32_t>(0xdeadbeef),
          std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()}) {
        opcodes.push_back(opcode);
    }
    const std::int32_t indices[] = {0, 5, 6, -1, 1000, std::numeric_limits<std::int32_t>::min(),
                                    std::numeric_limits<std::int32_t>::max()};
    const std::intptr_t values[] = {0, 1, -1, 23, 24, 25, 4096,
                                    std::numeric_limits<std::intptr_t>::min(),
                                    std::numeric_limits<std::intptr_t>::max()};
    const float opts[] = {0.0f, 44100.0f, -1.0f, std::numeric_limits<float>::quiet_NaN(),
                          std::numeric_limits<float>::infinity()};

    auto plugin = safety::newPlugin();
    vsthost::Effect* record = plugin->record();
    // The host's own fields: the plug-in must never write them.
    record->resvd1 = 0x1234;
    record->resvd2 = -77;
    record->user = &plugin;
    const std::vector<unsigned char> recordBefore = pluginOwnedRecord(*record);

    GuardedBuffer buffer;
    safety::Noise random(3);
    std::vector<float> inL(64), inR(64), outL(64), outR(64);
    for (const std::int32_t opcode : opcodes) {
        SCOPED_TRACE("opcode " + std::to_string(opcode));
        for (const std::int32_t index : indices) {
            for (const std::intptr_t rawValue : values) {
                for (const bool withBuffer : {false, true}) {
                    if (withBuffer && opcode == 14) continue;  // a window, not a buffer
                    std::intptr_t value = rawValue;
                    if (valueIsPointer(opcode)) {
                        value = withBuffer ? reinterpret_cast<std::intptr_t>(buffer.data()) : 0;
                    }
                    // A size beyond the host's block is the host's fault, not the plug-in's.
                    if (withBuffer && opcode == op::setChunk &&
                        (value < 0 || value > static_cast<std::intptr_t>(bufferSize)))
                        continue;
                    for (const float opt : opts) {
                        buffer.clear();
                        void* ptr = withBuffer ? buffer.data() : nullptr;
                        const std::intptr_t answer =
                            plugin->dispatch(opcode, index, value, ptr, opt);
                        if (!withBuffer) continue;
                        ASSERT_TRUE(buffer.guardsIntact())
                            << "index " << index << " value " << value
                            << " wrote outside the buffer";
                        const std::size_t written = buffer.writtenExtent();
                        const std::size_t allowed = allowedWrite(opcode, index);
                        // A text ends with its terminator inside the allowed bytes.
                        const std::size_t limit =
                            isText(opcode) && allowed > 0 ? allowed - 1 : allowed;
                        ASSERT_LE(written, limit) << "index " << index << " value " << value;
                        if (opcode == op::canDo) {
                            EXPECT_TRUE(answer == 1 || answer == -1);
                        }
                    }
                }
            }
        }
        EXPECT_EQ(record->resvd1, 0x1234);
        EXPECT_EQ(record->resvd2, -77);
        EXPECT_EQ(record->user, &plugin);
        EXPECT_EQ(pluginOwnedRecord(*record), recordBefore);

        // Whatever the requests left behind, the instance still processes.
        for (int k = 0; k < 64; ++k) {
            inL[k] = static_cast<float>(0.5 * random.signedUnit());
            inR[k] = static_cast<float>(0.5 * random.signedUnit());
        }
        plugin->process(inL.data(), inR.data(), outL.data(), outR.data(), 64);
        ASSERT_TRUE(safety::allFinite(outL.data(), outL.size()));
        ASSERT_TRUE(safety::allFinite(outR.data(), outR.size()));
    }
    plugin->close();
}

}  // namespace
