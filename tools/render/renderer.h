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
// unit impulse.
class Source {
public:
    virtual ~Source() = default;
    // The next block, fewer frames only at the end: written into the buffers
    // `block` points at (which hold a whole block), or `block` pointed at frames
    // the source holds, valid until the next read.
    virtual int read(Channels<float>& block) = 0;
    virtual int read(Channels<double>& block) = 0;
    virtual std::int64_t frames() const = 0;  // 0 or less when unknown
};

// The reader's blocks are the render's.
class FileSource : public Source {
public:
    explicit FileSource(SoundReader& reader) : reader(reader) {}
    int read(Channels<float>& block) override;
    int read(Channels<double>& block) override;
    std::int64_t frames() const override { return reader.frames(); }

private:
    SoundReader& reader;
};

// A single frame of full scale on both channels.
class ImpulseSource : public Source {
public:
    int read(Channels<float>& block) override;
    int read(Channels<double>& block) override;
    std::int64_t frames() const override { return 1; }

private:
    template <typename Sample>
    int give(Channels<Sample>& block);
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

struct RenderTotals {
    std::int64_t inputFrames = 0;
    std::int64_t tailFrames = 0;  // written after the input; a quiet end is left off
};

// Throws Failure on a read or write error, or when interrupted.
RenderTotals renderThrough(PluginSession& plugin, Source& source, SoundWriter& writer,
                           Precision precision, std::int32_t blockSize, const TailRule& tail,
                           Progress& progress);

}  // namespace render
