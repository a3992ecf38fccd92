// The render loop: input, then silence for the tail, through the plug-in in
// blocks of one size (only the last may be shorter), into the output file.
#pragma once

#include <cstdint>
#include <optional>

#include "render/plugin_session.h"
#include "render/progress.h"
#include "render/sound_file.h"

namespace render {

// What the plug-in is fed, a block at a time: the frames of a file, or one
// unit impulse, as samples of the render's type.
template <typename Sample>
class Source {
public:
    virtual ~Source() = default;
    // The next block, fewer frames only at the end: written into the buffers
    // `block` points at (which hold a whole block), or `block` pointed at frames
    // the source holds, valid until the next read.
    virtual int read(Channels<Sample>& block) = 0;
    virtual std::int64_t frames() const = 0;  // 0 or less when unknown
};

// The reader's blocks are the render's.
template <typename Sample>
class FileSource : public Source<Sample> {
public:
    explicit FileSource(SoundReader<Sample>& reader) : reader(reader) {}
    int read(Channels<Sample>& block) override { return reader.read(block); }
    std::int64_t frames() const override { return reader.frames(); }

private:
    SoundReader<Sample>& reader;
};

// A single frame of full scale on both channels.
template <typename Sample>
class ImpulseSource : public Source<Sample> {
public:
    int read(Channels<Sample>& block) override {
        if (given) return 0;
        given = true;
        block.left[0] = Sample(1);
        block.right[0] = Sample(1);
        return 1;
    }
    std::int64_t frames() const override { return 1; }

private:
    bool given = false;
};

// How long to go on after the input: a fixed number of frames, or until the
// output, once it has risen above quietLevel after the input's end, has stayed
// below it for quietFrames frames; at most longestFrames.
struct TailRule {
    std::optional<std::int64_t> fixedFrames;
    double quietLevel = 1e-5;  // -100 dBFS
    std::int64_t quietFrames = 0;
    std::int64_t longestFrames = 0;

    static TailRule fixed(double seconds, double sampleRate);
    static TailRule untilQuiet(double sampleRate);  // one quiet second, at most 30 s
};

// How long the output of `source` through `tail` will be: exact for a fixed
// tail, at most the longest automatic one, unknown for an input of unknown length.
template <typename Sample>
OutputLength outputLength(const Source<Sample>& source, const TailRule& tail) {
    const std::int64_t input = source.frames();
    // libsndfile gives the largest count for a stream that does not say its length.
    if (input < 0 || input == SF_COUNT_MAX) return {};
    if (tail.fixedFrames) return {OutputLength::exact, input + *tail.fixedFrames};
    return {OutputLength::atMost, input + tail.longestFrames};
}

struct RenderTotals {
    std::int64_t inputFrames = 0;
    std::int64_t tailFrames = 0;  // written after the input; a quiet end is left off
};

// The render, for either sample type: the processing call the plug-in is
// given is the one of `Sample`. Throws Failure on a read or write error, or
// when interrupted.
template <typename Sample>
RenderTotals renderThrough(PluginSession& plugin, Source<Sample>& source,
                           SoundWriter<Sample>& writer, std::int32_t blockSize,
                           const TailRule& tail, Progress& progress);

extern template RenderTotals renderThrough(PluginSession&, Source<float>&, SoundWriter<float>&,
                                           std::int32_t, const TailRule&, Progress&);
extern template RenderTotals renderThrough(PluginSession&, Source<double>&, SoundWriter<double>&,
                                           std::int32_t, const TailRule&, Progress&);

}  // namespace render
