// libFuzzer target: each input is a script of host calls on one fresh instance.
// Parameter values, chunks of any length, sample rates, block sizes, samples
// (NaN, infinities, subnormals, huge values) and dispatcher requests, in any
// order. Besides what the sanitizers catch, it checks after every call:
// - a text or a chunk pointer stays inside its buffer, and texts end in time;
// - a handed-out state holds the six stored values;
// - every output sample whose input was finite is finite;
// - the reverb state stays finite and every ring position inside its ring.
//
// Script: a command byte, then its arguments; reading past the end gives zeros.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "engine_probe.h"
#include "product/chunk.h"
#include "vst2/plugin.h"

namespace {

// Runs one fuzzer input as a host session against a newly made plugin instance and aborts at the
// first broken promise, so the fuzzer records that input as a crash. Script turns the input bytes
// into commands and arguments; Session maps each command byte to a host call, made through the
// AEffect record as a host would make it. The same plugin pointer also gives access to the engine,
// whose state is examined after each processed block and once when the script ends. The calls of a
// session share one instance, one guarded buffer and one loudness flag, so what an early command
// sets is still in force for later ones.
[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "quorvane fuzz check failed: %s\n", what);
    std::abort();
}

void check(bool condition, const char* what) {
    if (!condition) fail(what);
}

// A read cursor over the fuzzer's bytes, which it neither copies nor owns. Reads never fail: past
// the end byte() gives 0 and leaves the position alone, so a command cut off by the end still
// runs, with zeros for the arguments it lacks.
class Script {
public:
    Script(const std::uint8_t* data, std::size_t size) : data(data), size(size) {}
    bool done() const { return at >= size; }
    std::uint8_t byte() { return at < size ? data[at++] : 0; }
    std::uint16_t u16() { return static_cast<std::uint16_t>(byte() | (byte() << 8)); }
    std::uint32_t u32() { return u16() | (static_cast<std::uint32_t>(u16()) << 16); }

    // Mostly the values that break code, otherwise any bit pattern.
    float anyFloat() {
        static const float special[] = {
            0.0f, -0.0f, 1.0f, 0.5f, 0.9999f, 1.0000001f, -1e-7f, 2.0f, -1.0f, 1e10f,
            std::numeric_limits<float>::max(), -std::numeric_limits<float>::max(),
            std::numeric_limits<float>::min(), std::numeric_limits<float>::denorm_min(),
            -std::numeric_limits<float>::denorm_min(), std::numeric_limits<float>::infinity(),
            -std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN(),
            44100.0f, 192000.0f, 1.0f / 3.0f, 1e9f, 1e-30f, 22050.0f,
        };
        constexpr int count = sizeof special / sizeof special[0];
        const std::uint8_t pick = byte();
        // The table has 24 entries, so picks 0 to 47 choose one, each entry twice: pick 30 gives
        // entry 6, -1e-7f. Larger picks take four more bytes as a raw bit pattern, which can be
        // another NaN or subnormal. An exhausted script picks entry 0, which is 0.0f.
        if (pick < 2 * count) return special[pick % count];
        const std::uint32_t bits = u32();
        float value;
        std::memcpy(&value, &bits, sizeof value);
        return value;
    }

    // For the 64-bit path: any float, or a double far beyond the float range.
    double anyDouble() {
        static const double huge[] = {1e39, 1e300, 6e304, 1e308, std::numeric_limits<double>::max(),
                                      -std::numeric_limits<double>::max()};
        constexpr int count = sizeof huge / sizeof huge[0];
        const std::uint8_t pick = byte();
        // Picks 0 to 5 choose a huge value; any other goes on to anyFloat, which reads a pick byte
        // of its own. Here an exhausted script gives 1e39, not zero.
        return pick < count ? huge[pick] : static_cast<double>(anyFloat());
    }

private:
    const std::uint8_t* data;
    std::size_t size;
    std::size_t at = 0;
};

// Beyond this, the 32-bit output may round to infinity without any fault.
constexpr double loudSample = 1e30;

// The host's side of the interface, reduced to the minimum: it answers the version request and
// gives 0 to everything else the plugin asks.
std::intptr_t QUORVANE_CALL answerVersion(vst::AEffect*, std::int32_t opcode, std::int32_t,
                                          std::intptr_t, void*, float) {
    return opcode == vst::audioMasterVersion ? vst::interfaceVersion : 0;
}

constexpr std::size_t bufferSize = 512;
constexpr std::size_t guardSize = 32;
constexpr unsigned char guardByte = 0xA5;

// A buffer for requests with a strip of known bytes on either side. The strips are filled once, at
// construction, and clear() leaves them alone, so a stray write stays visible to later checks too.
struct Guarded {
    unsigned char bytes[guardSize + bufferSize + guardSize];
    Guarded() { std::memset(bytes, guardByte, sizeof bytes); clear(); }
    unsigned char* data() { return bytes + guardSize; }
    void clear() { std::memset(data(), 0, bufferSize); }
    void checkGuards() {
        for (std::size_t i = 0; i < guardSize; ++i) {
            check(bytes[i] == guardByte && bytes[guardSize + bufferSize + i] == guardByte,
                  "a request wrote outside its buffer");
        }
    }
    // The text starts at the buffer and its terminator lies within limit + 1 bytes.
    void checkText(std::size_t limit) {
        // Finds the last non-zero byte of the whole buffer, not the first terminator, so bytes
        // left behind a terminator count as well. A text of 4 characters gives 4 and passes a
        // limit of 4, its terminator being the fifth byte. This holds only if the buffer was
        // cleared before the request.
        std::size_t last = 0;
        for (std::size_t i = 0; i < bufferSize; ++i) {
            if (data()[i] != 0) last = i + 1;
        }
        check(last <= limit, "a text ran past its limit");
    }
};

// One instance from creation to close, and the commands a script can give it. The plugin pointer
// serves only to reach the record and the engine state; calls go through the record's function
// pointers.
class Session {
public:
    Session() {
        std::srand(1);  // the dither seeds come from rand(): one sequence for every run
        plugin = static_cast<quorvane::Quorvane*>(vst::createEffectInstance(answerVersion));
        check(plugin != nullptr, "no instance");
        record = plugin->getAeffect();
    }
    // Closing ends the instance, so nothing may use plugin or record afterwards. That is why
    // request() keeps effClose out of its opcodes.
    ~Session() { dispatch(vst::effClose, 0, 0, nullptr, 0.0f); }  // the one close, last

    std::intptr_t dispatch(std::int32_t opcode, std::int32_t index, std::intptr_t value,
                           void* ptr, float opt) {
        return record->dispatcher(record, opcode, index, value, ptr, opt);
    }

    // Each turn consumes at least the command byte, so the loop ends with the script.
    void run(Script& s) {
        int blocks = 0;
        while (!s.done()) {
            switch (s.byte() % 9) {
            case 0: setParameter(s); break;
            case 1: setChunk(s); break;
            case 2: getChunk(s); break;
            case 3: dispatch(vst::effSetSampleRate, 0, 0, nullptr, s.anyFloat()); break;
            case 4:
            case 5:
                // Limits the time one input can take: 12 blocks of at most 4096 frames are 49152
                // frames. Further process commands consume only their command byte, and the bytes
                // after it are read as new commands.
                if (++blocks <= 12) process(s);
                break;
            case 6: request(s); break;
            case 7: texts(s); break;
            default: lifecycle(s); break;
            }
        }
        // Catches damage done by commands that came after the last block, since the others do not
        // look at the engine state themselves.
        checkState();
    }

private:
    void checkState() {
        const std::string fault = quorvane::EngineProbe(plugin->engineState()).stateFault();
        if (!fault.empty()) fail(("the reverb state is unsound: " + fault).c_str());
    }

    // Indices run from -1 to 7, so both sides of the valid range 0 to 5 are tried.
    void setParameter(Script& s) {
        const std::int32_t index = static_cast<std::int32_t>(s.byte() % 9) - 1;
        const float value = s.anyFloat();
        record->setParameter(record, index, value);
        const float stored = record->getParameter(record, index);
        if (index >= 0 && index < 6) {
            // Compared as bits because a NaN never equals itself, while 0.0f and -0.0f compare
            // equal though they differ. The value must come back unclamped, whatever it is.
            check(std::memcmp(&stored, &value, sizeof value) == 0,
                  "a parameter was not stored as sent");
        } else {
            check(stored == 0.0f, "a parameter outside 0-5 answered");
        }
    }

    // Lengths run from 0 to 39, within the 64-byte block, so the length told to the plugin never
    // exceeds what is there. One selector residue in eight sends a null pointer instead, possibly
    // with a length above zero.
    void setChunk(Script& s) {
        unsigned char block[64] = {};
        const std::size_t length = s.byte() % 40;
        for (std::size_t i = 0; i < length; ++i) block[i] = s.byte();
        const bool none = s.byte() % 8 == 0;
        dispatch(vst::effSetChunk, s.byte() % 2, static_cast<std::intptr_t>(length),
                 none ? nullptr : block, 0.0f);
    }

    // The plugin hands out a pointer to its own data, which is only read here and not freed.
    void getChunk(Script& s) {
        void* data = nullptr;
        const std::intptr_t size = dispatch(vst::effGetChunk, s.byte() % 2, 0, &data, 0.0f);
        check(size == quorvane::chunkSize && data != nullptr, "no state handed out");
        const auto* bytes = static_cast<const unsigned char*>(data);
        for (int i = 0; i < quorvane::parameterCount; ++i) {
            const float stored = record->getParameter(record, i);
            std::uint32_t bits;
            std::memcpy(&bits, &stored, sizeof bits);
            for (int b = 0; b < 4; ++b) {
                // The state must be little-endian whatever the machine's own order: 1.0f has the
                // bits 0x3F800000 and has to appear as 00 00 80 3F.
                check(bytes[4 * i + b] == static_cast<unsigned char>(bits >> (8 * b)),
                      "the handed-out state differs from the stored values");
            }
        }
    }

    // A block: a seeded noise at a level from the script, with script-placed samples.
    void process(Script& s) {
        const bool single = s.byte() % 2 == 0;
        // Gives 0 to 4096 frames. A negated count goes to the plugin as it is, while n becomes 0,
        // so the buffers are empty and the plugin must touch no sample.
        std::int32_t frames = s.u16() % 4097;
        if (s.byte() % 16 == 0) frames = -frames;  // hosts have sent nonsense counts
        const std::size_t n = frames > 0 ? static_cast<std::size_t>(frames) : 0;
        double level = std::fabs(static_cast<double>(s.anyFloat()));
        if (!std::isfinite(level)) level = 1.0;
        // The xorshift generator below would stay at zero for ever if started there; setting the
        // lowest bit rules that out.
        std::uint32_t state = s.u32() | 1u;
        std::vector<double> left(n), right(n);
        for (std::size_t k = 0; k < n; ++k) {
            state ^= state << 13;
            state ^= state >> 17;
            state ^= state << 5;
            // The low 16 bits feed the left channel and the high 16 the right, each mapped to -1
            // up to just under 1: 0 gives -1, 32768 gives 0. The level came from a float, so in a
            // 32-bit block the later conversion cannot leave the float range.
            left[k] = level * (static_cast<double>(state & 0xffff) / 32768.0 - 1.0);
            right[k] = level * (static_cast<double>(state >> 16) / 32768.0 - 1.0);
        }
        // The test of n also keeps the modulus below from dividing by zero.
        for (int placed = s.byte() % 8; placed > 0 && n > 0; --placed) {
            const std::size_t k = s.u16() % n;
            const double value = single ? s.anyFloat() : s.anyDouble();
            (s.byte() % 2 ? left : right)[k] = value;
        }
        const bool inPlace = s.byte() % 4 == 0;
        for (std::size_t k = 0; k < n; ++k) {
            for (const double x : {left[k], right[k]}) {
                // Set before the block runs, so that its own check already respects it, and never
                // cleared: the reverb can carry a loud sample into later blocks. Infinities and
                // NaN do not set it, as checkOutput excuses them sample by sample.
                if (std::isfinite(x) && std::fabs(x) > loudSample) sawLoud = true;
            }
        }

        if (single) {
            std::vector<float> inL(left.begin(), left.end()), inR(right.begin(), right.end());
            std::vector<float> outL(n), outR(n);
            // Copies, because an in-place run overwrites the input that checkOutput has to
            // consult.
            const std::vector<float> sentL = inL, sentR = inR;
            float* in[2] = {inL.data(), inR.data()};
            float* out[2] = {outL.data(), outR.data()};
            float* const* outputs = inPlace ? in : out;
            record->processReplacing(record, in, const_cast<float**>(outputs), frames);
            if (!sawLoud) checkOutput(sentL, sentR, outputs[0], outputs[1]);
        } else {
            std::vector<double> outL(n), outR(n);
            const std::vector<double> sentL = left, sentR = right;
            double* in[2] = {left.data(), right.data()};
            double* out[2] = {outL.data(), outR.data()};
            double* const* outputs = inPlace ? in : out;
            record->processDoubleReplacing(record, in, const_cast<double**>(outputs), frames);
            // Checked even after loud samples, unlike the 32-bit path: a double has ample room
            // above the float range.
            checkOutput(sentL, sentR, outputs[0], outputs[1]);
        }
        checkState();
    }

    // Each output sample answers only for the input at its own channel and index. A NaN at left
    // sample 10 excuses left output 10, but left output 11 and right output 10 must be finite if
    // their inputs are, so bad input may not spread through the reverb.
    template <typename Sample>
    static void checkOutput(const std::vector<Sample>& inL, const std::vector<Sample>& inR,
                            const Sample* outL, const Sample* outR) {
        for (std::size_t k = 0; k < inL.size(); ++k) {
            const bool leftHeld = !std::isfinite(inL[k]) || std::isfinite(outL[k]);
            const bool rightHeld = !std::isfinite(inR[k]) || std::isfinite(outR[k]);
            check(leftHeld && rightHeld, "finite input, non-finite output");
        }
    }

    // Any request number but close; a pointer is null or a valid zeroed buffer,
    // for text-reading requests holding a short terminated text from the script.
    void request(Script& s) {
        std::int32_t opcode = static_cast<std::int32_t>(s.byte() % 104);
        if (opcode == vst::effClose) opcode = -1;
        if (opcode > 100) opcode = static_cast<std::int32_t>(s.u32());
        // A second test, since the full 32-bit number drawn for 101 to 103 could be the close
        // request again.
        if (opcode == vst::effClose) opcode = 1000;
        // Bit 0 widens the index to any 32-bit number, bit 1 the value to any 64-bit pattern, and
        // bit 2 passes the buffer instead of null.
        const std::uint8_t shape = s.byte();
        const std::int32_t index = shape & 1 ? static_cast<std::int32_t>(s.u32())
                                             : static_cast<std::int32_t>(s.byte() % 9) - 1;
        std::intptr_t value = static_cast<std::intptr_t>(s.byte() % 40);
        if (shape & 2) {
            const std::uint64_t high = s.u32();
            value = static_cast<std::intptr_t>(static_cast<std::int64_t>((high << 32) | s.u32()));
        }
        const float opt = s.anyFloat();
        // In VST2 effEditOpen's pointer is the host's parent window, which a plain byte buffer
        // cannot stand in for.
        const bool withBuffer = (shape & 4) && opcode != vst::effEditOpen;
        buffer.clear();
        if (withBuffer) {
            const std::size_t length = s.byte() % 48;
            for (std::size_t i = 0; i < length; ++i) buffer.data()[i] = s.byte();
        }
        if (opcode == 42 || opcode == 69) {  // the value is a pointer too
            // An arbitrary number here would be followed as an address, so the value is replaced
            // by the buffer or null.
            value = withBuffer ? reinterpret_cast<std::intptr_t>(buffer.data()) : 0;
        }
        // For this request the value is the byte count of the buffer, so a negative or oversized
        // one is replaced by the real size, 512; otherwise the plugin could be told to read beyond
        // it. With a null pointer any count is let through.
        if (withBuffer && opcode == vst::effSetChunk &&
            (value < 0 || value > static_cast<std::intptr_t>(bufferSize)))
            value = static_cast<std::intptr_t>(bufferSize);
        const std::intptr_t answer =
            dispatch(opcode, index, value, withBuffer ? buffer.data() : nullptr, opt);
        buffer.checkGuards();
        if (opcode == vst::effCanDo) check(answer == 1 || answer == -1, "a capability answer of 0");
    }

    // Asks for a text with an index from -1 to 7. Parameters are stored unclamped, so a display
    // text must keep within its limit even for a NaN or the largest float.
    void texts(Script& s) {
        const std::int32_t index = static_cast<std::int32_t>(s.byte() % 9) - 1;
        const struct {
            std::int32_t opcode;
            std::size_t limit;
        } requests[] = {
            {vst::effGetParamDisplay, vst::paramTextLimit},
            {vst::effGetParamName, vst::paramTextLimit},
            {vst::effGetParamLabel, vst::paramTextLimit},
            {vst::effGetProgramName, vst::programNameLimit},
            {vst::effGetEffectName, vst::nameTextLimit},
            {vst::effGetProductString, vst::nameTextLimit},
        };
        const auto& r = requests[s.byte() % 6];
        buffer.clear();
        dispatch(r.opcode, index, 0, buffer.data(), 0.0f);
        buffer.checkGuards();
        buffer.checkText(r.limit);
    }

    // Opening, switching on and off and changing the block size come in any order and number,
    // between blocks or before the first. The block size can be any 32-bit number, negative ones
    // included.
    void lifecycle(Script& s) {
        switch (s.byte() % 4) {
        case 0: dispatch(vst::effOpen, 0, 0, nullptr, 0.0f); break;
        case 1: dispatch(vst::effMainsChanged, 0, s.byte() % 2, nullptr, 0.0f); break;
        case 2:
            dispatch(vst::effSetBlockSize, 0, static_cast<std::int32_t>(s.u32()), nullptr, 0.0f);
            break;
        default: {
            buffer.clear();
            const std::size_t length = s.byte() % 40;
            for (std::size_t i = 0; i < length; ++i) buffer.data()[i] = s.byte();
            // The name has up to 39 bytes and is terminated by the cleared rest of the buffer;
            // texts() may later ask for it back under programNameLimit.
            dispatch(vst::effSetProgramName, 0, 0, buffer.data(), 0.0f);
            buffer.checkGuards();
            break;
        }
        }
    }

    quorvane::Quorvane* plugin = nullptr;
    vst::AEffect* record = nullptr;
    Guarded buffer;
    bool sawLoud = false;  // a finite sample so loud the 32-bit output may overflow
};

}  // namespace

// The session is destroyed on return, which closes the instance before the next input begins. With
// a new instance and a reseeded rand() for each input, a failure can be replayed from its input
// alone.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Script script(data, size);
    Session session;
    session.run(script);
    return 0;
}
