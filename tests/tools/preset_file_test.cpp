// The preset reader on damaged files: every truncation and many single-byte
// changes of good ones are either read with sizes that agree or refused with
// a Failure, never read past their end (the sanitizer build checks that).
#include <gtest/gtest.h>

#include <random>

#include "base/failure.h"
#include "presets/preset_file.h"

namespace {

using render::PresetFile;
using render::PresetProgram;
using Bytes = std::vector<unsigned char>;

// Builds one file of each kind the reader tells apart: a program and a bank holding parameter
// values, then a program and a bank holding an opaque chunk. Each bank starts as a copy of its
// program, so the two differ only in what makes a bank.
std::vector<Bytes> goodFiles() {
    PresetFile program;
    program.pluginId = 0x66616b65;
    program.count = 3;
    program.programs = {PresetProgram{"one", {0.1f, 0.2f, 0.3f}}};
    PresetFile bank = program;
    bank.bank = true;
    bank.programs.push_back(PresetProgram{"two", {0.4f, 0.5f, 0.6f}});
    // Counted from zero: with two programs, 1 is the last that exists.
    bank.currentProgram = 1;
    PresetFile chunk;
    chunk.opaque = true;
    chunk.pluginId = 0x7176726e;
    chunk.count = 6;
    chunk.name = "chunk";
    chunk.chunk = Bytes(24, 0x3f);
    PresetFile chunkBank = chunk;
    chunkBank.bank = true;
    return {render::writePresetFile(program), render::writePresetFile(bank),
            render::writePresetFile(chunk), render::writePresetFile(chunkBank)};
}

// Read, or refused: nothing else. What is read must hold together.
void readOrRefuse(const Bytes& bytes) {
    // Only render::Failure counts as a refusal. An exception of another type escapes the helper,
    // and GoogleTest then fails the test that called it.
    try {
        const PresetFile preset = render::readPresetFile(bytes, "test");
        if (preset.opaque) {
            EXPECT_FALSE(preset.chunk.empty());
        } else {
            ASSERT_FALSE(preset.programs.empty());
            // In a bank read back, count is the number of programs; in a single program it is not,
            // so one entry is expected there.
            EXPECT_EQ(preset.programs.size(), preset.bank ? std::size_t(preset.count) : 1u);
            if (preset.currentProgram) {
                EXPECT_LT(*preset.currentProgram, preset.count);
            }
        }
    } catch (const render::Failure&) {
    }
}

TEST(PresetFile, GoodFilesReadBackAsWritten) {
    for (const Bytes& file : goodFiles()) {
        const PresetFile preset = render::readPresetFile(file, "test");
        // Comparing the rewritten bytes covers the whole file without comparing the structure
        // field by field.
        EXPECT_EQ(render::writePresetFile(preset), file);
    }
}

TEST(PresetFile, EveryTruncationIsRefused) {
    for (const Bytes& file : goodFiles()) {
        // Starts with an empty file and stops one byte short of the whole, which would be read.
        for (std::size_t length = 0; length < file.size(); ++length) {
            const Bytes cut(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(length));
            EXPECT_THROW(render::readPresetFile(cut, "test"), render::Failure) << length;
        }
    }
}

TEST(PresetFile, ChangedBytesAreReadWholeOrRefused) {
    std::mt19937 random(19);
    for (const Bytes& file : goodFiles()) {
        for (int trial = 0; trial < 3000; ++trial) {
            Bytes changed = file;
            std::uniform_int_distribution<std::size_t> at(0, changed.size() - 1);
            const int changes = 1 + trial % 3;
            // Two draws may hit the same position, or a byte may be replaced by its own value, so
            // a changed file can still be a good one. That is why readOrRefuse accepts either
            // outcome.
            for (int c = 0; c < changes; ++c) changed[at(random)] = std::uint8_t(random());
            readOrRefuse(changed);
        }
    }
}

}  // namespace
