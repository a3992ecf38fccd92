// Sound files through libsndfile: the input read as one or two channels, the
// output written as a stereo file of the chosen type and sample format.
#pragma once

#include <sndfile.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "render/background.h"
#include "render/staged_file.h"

namespace render {

// The sample rates the tool renders at, for --rate and for an input's own: a
// rate beyond them is a damaged header, and would have the automatic tail and
// the measurement hold more frames than memory does.
inline constexpr int lowestRate = 1;
inline constexpr int highestRate = 1000000;

enum class FileType { wav, aiff, flac };
enum class SampleFormat { pcm16, pcm24, float32 };

// The names of the types, in any case, as --type takes them and as the
// extensions of the files we write: wav (or wave), aiff (or aif, aifc), flac.
// libsndfile writes each type under each of its names (a float AIFF is an
// AIFF-C, the others plain AIFF, whichever the name).
std::optional<FileType> fileTypeNamed(const std::string& name);
std::optional<SampleFormat> sampleFormatNamed(const std::string& name);  // pcm16, pcm24, float
// The type a file's extension names, if one does.
std::optional<FileType> fileTypeOf(const std::filesystem::path& file);
// The extension the tool gives a file of the type it names: ".wav", ".aiff", ".flac".
std::string extensionFor(FileType type);

struct OutputFormat {
    FileType type;
    SampleFormat format;
};

// The type from --type or else from the file's extension; the sample format
// from --format or else 32-bit float (24-bit PCM for FLAC, which holds no
// floats). Throws UsageError for an unknown extension or a pair no file can hold.
OutputFormat chooseOutputFormat(const std::filesystem::path& output, std::optional<FileType> type,
                                std::optional<SampleFormat> format);
std::string describe(const OutputFormat& format);  // "32-bit float WAV"

// Two channels of frames: what one processing call reads or writes.
template <typename Sample>
struct Channels {
    Sample* left;
    Sample* right;
};

// Frames on their way to or from a file in large pieces: a system call per
// block of a few hundred frames would cost more than the reverb itself. Each
// file has two, one filled or emptied by the render while the other is written
// or read on a thread of its own, which also turns the file's interleaved
// frames into the plug-in's two channels and back. The plug-in reads its input
// from, and writes its output into, these buffers where it can: copying each
// block in and out, frames another core touched last, was half of the render
// loop's time outside the plug-in.
template <typename Sample>
struct FrameBuffer {
    std::vector<Sample> channels;     // the left channel, then the right; allocated on first use
    std::vector<Sample> interleaved;  // the file's frames, for the thread's reading or writing
    int begin = 0;                    // the first frame not yet handed on
    int end = 0;                      // one past the last frame held
};

// Frames a buffer holds: a whole number of processing blocks, so that no block
// is split between two buffers, and at least 64 Ki frames (512 KiB of stereo
// floats, a few hundred blocks of the usual sizes).
int framesPerBuffer(int blockFrames);

// Any file libsndfile reads (WAV, AIFF, FLAC and others), one or two channels,
// as samples of the render's type (float or double).
template <typename Sample>
class SoundReader {
public:
    // Why a file of more than two channels is refused, and the name it is
    // refused by: the render's own words unless a reader for another purpose
    // gives its own.
    struct ChannelRule {
        std::string named;
        std::string why;
    };
    // Read in blocks of `blockFrames`. Throws Failure.
    SoundReader(const std::filesystem::path& path, int blockFrames,
                const std::optional<ChannelRule>& rule = std::nullopt);
    ~SoundReader();
    SoundReader(const SoundReader&) = delete;
    SoundReader& operator=(const SoundReader&) = delete;

    int rate() const { return info.samplerate; }
    int channels() const { return info.channels; }
    std::int64_t frames() const { return info.frames; }

    // The next block of frames, fewer only at the end of the file: `block` is
    // pointed at them, in the reader's buffer, valid until the next read. A mono
    // file's samples are in both channels. Throws Failure on a read error.
    int read(Channels<Sample>& block);

    // Once the end is reached: how the file falls short of what its header
    // promises, or empty when it does not.
    std::string shortfall() const;

private:
    void fill(FrameBuffer<Sample>& buffer);

    std::filesystem::path path;
    int blockFrames;
    int bufferFrames;
    SF_INFO info{};
    SNDFILE* file = nullptr;
    std::string headerClaim;  // the header's sound length beyond the file's end, if so
    // Written by the fill under way; read once it is done.
    std::int64_t framesRead = 0;
    bool ended = false;
    bool spareFilling = false;  // a fill of the spare buffer is under way
    FrameBuffer<Sample> ahead, spare;
    Background background;
};

// How long a render's output can be: exactly `frames`, at most `frames`, or
// not known before the input ends.
struct OutputLength {
    enum Kind { exact, atMost, unknown } kind = unknown;
    std::int64_t frames = 0;
};

// libsndfile's container for an output, and what limits the file's length.
struct Container {
    int major;                // SF_FORMAT_WAV, _RF64, _AIFF, _FLAC
    std::int64_t frameLimit;  // the most frames the file can hold
    std::string limitReason;  // why, for the message when a render passes it
    bool downgrade;           // RF64 that keeps the WAV header while it fits
};

// WAV and AIFF sizes are 32-bit: a WAV that may pass 4 GiB is RF64 (from the
// start where its length is known, with the WAV header while it fits where it
// is not); an AIFF that would is refused. Throws Failure for that AIFF.
Container containerFor(const std::filesystem::path& target, const OutputFormat& format,
                       OutputLength length);

// A stereo file written under a temporary name, staged among the run's files
// and put in place with them, from samples of the render's type (float or double).
template <typename Sample>
class SoundWriter {
public:
    // Written in blocks of up to `blockFrames`, in the container for `length`,
    // into a file staged in `written` to be renamed after the others. Throws
    // Failure, before any file is made, for an AIFF longer than it can hold.
    SoundWriter(StagedFiles& written, const std::filesystem::path& target,
                const OutputFormat& format, int rate, int blockFrames, OutputLength length);
    ~SoundWriter();
    SoundWriter(const SoundWriter&) = delete;
    SoundWriter& operator=(const SoundWriter&) = delete;

    // Room for a block of up to `frames` frames in the file's buffer, valid until
    // the next call: the plug-in writes its output there, and write() then takes
    // the frames where they lie.
    Channels<Sample> space(int frames);
    // Appends `frames` frames: taken in place when they are the start of the last
    // space(), copied in otherwise.
    void write(const Sample* left, const Sample* right, int frames);
    // Writes what is still held, so that the counts below are final. Throws Failure.
    void finish();
    // Finishes, completes the file and puts it on disk under its temporary
    // name, which it gives, for reading it back; StagedFiles::install() puts
    // it in place. Throws Failure.
    const std::filesystem::path& complete();

    std::int64_t framesWritten() const { return written; }
    // Samples beyond full scale that an integer format had to clip.
    std::int64_t clippedSamples() const { return clipped; }
    // Samples that were NaN or infinite: written as 0 into an integer format,
    // as they are into a float one.
    std::int64_t nonFiniteSamples() const { return nonFinite; }

private:
    // Counts the NaN, infinite and (for an integer format) clipped samples; an
    // integer format gets 0 for the first two. Runs where writeOut runs.
    void check(Sample* samples, int count);
    void writePending();
    void writeOut(FrameBuffer<Sample>& buffer);
    void close();

    bool integerFormat;
    int bufferFrames;
    Container container;
    StagedFile& staged;
    SNDFILE* file = nullptr;
    std::int64_t written = 0;
    std::int64_t clipped = 0;    // final once finish() has returned
    std::int64_t nonFinite = 0;  // likewise
    FrameBuffer<Sample> pending, spare;
    Background background;
};

extern template class SoundReader<float>;
extern template class SoundReader<double>;
extern template class SoundWriter<float>;
extern template class SoundWriter<double>;

}  // namespace render
