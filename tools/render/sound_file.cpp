// Reading and writing sound files through libsndfile.
#include "render/sound_file.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <iterator>
#include <sstream>
#include <system_error>

#include "base/failure.h"
#include "names.h"

namespace render {
namespace {

constexpr int leastBufferFrames = 1 << 16;
// WAV and AIFF give their sizes in 32 bits: the sound and the header's chunks
// together stay within 4 GiB, and the header is given ample room.
constexpr std::int64_t largestChunkedBytes = 0xFFFFFFFFLL - 4096;

int bytesPerSample(SampleFormat format) {
    switch (format) {
        case SampleFormat::pcm16:
            return 2;
        case SampleFormat::pcm24:
            return 3;
        case SampleFormat::float32:
            return 4;
    }
    return 4;
}

// libsndfile's reasons may start with "Error : " or "System error : " and end in
// a full stop; ours are the end of a sentence.
std::string reasonOf(SNDFILE* file) {
    std::string reason = sf_strerror(file);
    const std::size_t prefixEnd = reason.find(" : ");
    if (prefixEnd != std::string::npos) reason.erase(0, prefixEnd + 3);
    while (!reason.empty() && (reason.back() == '.' || reason.back() == '\n')) reason.pop_back();
    return reason;
}

// What the tool knows of each file type, in FileType's order: libsndfile's
// container, the name messages use, and the names --type and extensions take,
// the first of them the extension of the files it names.
struct FileTypeFacts {
    FileType type;
    int major;
    const char* name;
    const char* names[3];
};
constexpr FileTypeFacts fileTypes[] = {
    {FileType::wav, SF_FORMAT_WAV, "WAV", {"wav", "wave"}},
    {FileType::aiff, SF_FORMAT_AIFF, "AIFF", {"aiff", "aif", "aifc"}},
    {FileType::flac, SF_FORMAT_FLAC, "FLAC", {"flac"}},
};

// And of each sample format, in SampleFormat's order: libsndfile's encoding,
// the name messages use, and the name --format takes.
struct SampleFormatFacts {
    SampleFormat format;
    int sub;
    const char* name;
    const char* option;
};
constexpr SampleFormatFacts sampleFormats[] = {
    {SampleFormat::pcm16, SF_FORMAT_PCM_16, "16-bit PCM", "pcm16"},
    {SampleFormat::pcm24, SF_FORMAT_PCM_24, "24-bit PCM", "pcm24"},
    {SampleFormat::float32, SF_FORMAT_FLOAT, "32-bit float", "float"},
};

constexpr bool inEnumOrder() {
    for (std::size_t i = 0; i < std::size(fileTypes); ++i) {
        if (static_cast<std::size_t>(fileTypes[i].type) != i) return false;
    }
    for (std::size_t i = 0; i < std::size(sampleFormats); ++i) {
        if (static_cast<std::size_t>(sampleFormats[i].format) != i) return false;
    }
    return true;
}
static_assert(inEnumOrder(), "each table is indexed by its enum");

const FileTypeFacts& factsOf(FileType type) { return fileTypes[static_cast<int>(type)]; }
const SampleFormatFacts& factsOf(SampleFormat format) {
    return sampleFormats[static_cast<int>(format)];
}

int majorFormat(FileType type) { return factsOf(type).major; }
int subFormat(SampleFormat format) { return factsOf(format).sub; }
const char* typeName(FileType type) { return factsOf(type).name; }
const char* formatName(SampleFormat format) { return factsOf(format).name; }

sf_count_t readInterleaved(SNDFILE* file, float* frames, sf_count_t count) {
    return sf_readf_float(file, frames, count);
}
sf_count_t readInterleaved(SNDFILE* file, double* frames, sf_count_t count) {
    return sf_readf_double(file, frames, count);
}
sf_count_t writeInterleaved(SNDFILE* file, const float* frames, sf_count_t count) {
    return sf_writef_float(file, frames, count);
}
sf_count_t writeInterleaved(SNDFILE* file, const double* frames, sf_count_t count) {
    return sf_writef_double(file, frames, count);
}

// libsndfile shortens a sound chunk that runs past the end of the file to what
// is there, and says so only in its log, as "data : 529204 (should be 49956)"
// (WAV) or " SSND : ... (should be ...)" (AIFF).
std::string claimBeyondEnd(SNDFILE* file) {
    char log[16384] = {};
    sf_command(file, SFC_GET_LOG_INFO, log, sizeof log);
    std::istringstream lines(log);
    std::string line;
    while (std::getline(lines, line)) {
        const std::size_t tag = line.find_first_not_of(' ');
        if (tag == std::string::npos ||
            (line.compare(tag, 6, "data :") != 0 && line.compare(tag, 6, "SSND :") != 0)) {
            continue;
        }
        const std::size_t shouldBe = line.find("(should be ");
        if (shouldBe == std::string::npos) continue;
        const long long claimed = std::atoll(line.c_str() + tag + 6);
        const long long held = std::atoll(line.c_str() + shouldBe + 11);
        if (claimed <= held) continue;
        return "its header gives " + std::to_string(claimed) + " bytes of sound; the file holds " +
               std::to_string(held);
    }
    return "";
}

}  // namespace

std::optional<FileType> fileTypeNamed(const std::string& name) {
    const std::string n = vsthost::lowercase(name);
    for (const FileTypeFacts& facts : fileTypes) {
        for (const char* known : facts.names) {
            if (known && n == known) return facts.type;
        }
    }
    return std::nullopt;
}

std::optional<SampleFormat> sampleFormatNamed(const std::string& name) {
    const std::string n = vsthost::lowercase(name);
    for (const SampleFormatFacts& facts : sampleFormats) {
        if (n == facts.option) return facts.format;
    }
    return std::nullopt;
}

std::optional<FileType> fileTypeOf(const std::filesystem::path& file) {
    const std::string extension = file.extension().string();
    if (extension.empty()) return std::nullopt;
    return fileTypeNamed(extension.substr(1));
}

std::string extensionFor(FileType type) { return std::string(".") + factsOf(type).names[0]; }

OutputFormat chooseOutputFormat(const std::filesystem::path& output, std::optional<FileType> type,
                                std::optional<SampleFormat> format) {
    if (!type) {
        type = fileTypeOf(output);
        if (!type) {
            throw UsageError("cannot tell the output type from the name " + output.string() +
                          "; end it in .wav, .aiff or .flac, or give --type wav|aiff|flac");
        }
    }
    if (!format) format = *type == FileType::flac ? SampleFormat::pcm24 : SampleFormat::float32;
    SF_INFO probe{};
    probe.samplerate = 44100;
    probe.channels = 2;
    probe.format = majorFormat(*type) | subFormat(*format);
    if (!sf_format_check(&probe)) {
        throw UsageError(std::string(typeName(*type)) + " files cannot hold " + formatName(*format) +
                      " samples; choose another --format");
    }
    return {*type, *format};
}

int framesPerBuffer(int blockFrames) {
    const int blocks = std::max(1, (leastBufferFrames + blockFrames - 1) / blockFrames);
    return blocks * blockFrames;
}

std::string describe(const OutputFormat& format) {
    return std::string(formatName(format.format)) + " " + typeName(format.type);
}

template <typename Sample>
SoundReader<Sample>::SoundReader(const std::filesystem::path& input, int blockFrames,
                                 const std::optional<ChannelRule>& rule)
    : path(input), blockFrames(blockFrames), bufferFrames(framesPerBuffer(blockFrames)) {
    std::error_code error;
    const auto status = std::filesystem::status(path, error);
    if (!std::filesystem::exists(status)) throw Failure("input not found: " + path.string());
    if (std::filesystem::is_directory(status)) {
        throw Failure("input " + path.string() + " is a folder, not a sound file");
    }
    file = sf_open(path.string().c_str(), SFM_READ, &info);
    if (!file) throw Failure("cannot read " + path.string() + ": " + reasonOf(nullptr));
    if (info.channels < 1 || info.channels > 2) {
        const std::string count = std::to_string(info.channels);
        sf_close(file);
        file = nullptr;
        const ChannelRule rendered{"input " + path.string(), "the plug-in takes mono or stereo"};
        const ChannelRule& said = rule ? *rule : rendered;
        throw Failure(said.named + " has " + count + " channels; " + said.why);
    }
    if (info.samplerate <= 0) {
        sf_close(file);
        file = nullptr;
        throw Failure("input " + path.string() + " has no valid sample rate");
    }
    if (info.samplerate < lowestRate || info.samplerate > highestRate) {
        sf_close(file);
        file = nullptr;
        throw Failure("input " + path.string() + " gives a sample rate of " +
                      std::to_string(info.samplerate) + " Hz; the tool renders at " +
                      std::to_string(lowestRate) + " to " + std::to_string(highestRate) + " Hz");
    }
    headerClaim = claimBeyondEnd(file);
}

template <typename Sample>
SoundReader<Sample>::~SoundReader() {
    background.settle();
    if (file) sf_close(file);
}

template <typename Sample>
void SoundReader<Sample>::fill(FrameBuffer<Sample>& buffer) {
    const int channelCount = info.channels;
    if (buffer.channels.empty()) {
        buffer.channels.resize(std::size_t(bufferFrames) * 2);
        buffer.interleaved.resize(std::size_t(bufferFrames) * channelCount);
    }
    int filled = 0;
    while (filled < bufferFrames) {
        const sf_count_t n = readInterleaved(
            file, buffer.interleaved.data() + std::size_t(filled) * channelCount,
            bufferFrames - filled);
        // Each read clears the error of the one before: a damaged frame shows
        // only right after the read that met it.
        if (sf_error(file) != SF_ERR_NO_ERROR) {
            throw Failure("cannot read " + path.string() + ": " + reasonOf(file));
        }
        if (n <= 0) {
            ended = true;
            break;
        }
        filled += static_cast<int>(n);
    }
    const Sample* frame = buffer.interleaved.data();
    Sample* left = buffer.channels.data();
    Sample* right = left + bufferFrames;
    // Each channel count a loop of its own, with a stride the compiler knows.
    if (channelCount == 2) {
        for (int k = 0; k < filled; ++k) {
            left[k] = frame[2 * k];
            right[k] = frame[2 * k + 1];
        }
    } else {
        for (int k = 0; k < filled; ++k) {
            left[k] = frame[k];  // a mono file feeds both inputs
            right[k] = frame[k];
        }
    }
    buffer.begin = 0;
    buffer.end = filled;
    framesRead += filled;
}

template <typename Sample>
int SoundReader<Sample>::read(Channels<Sample>& block) {
    if (ahead.begin == ahead.end) {
        if (spareFilling) {
            background.wait();
            spareFilling = false;
            std::swap(ahead, spare);
        } else if (!ended) {
            fill(ahead);  // the first read: nothing is ahead yet
        }
        if (ahead.begin == ahead.end) return 0;
        if (!ended) {
            spareFilling = true;
            background.start([this] { fill(spare); });
        }
    }
    // A buffer holds whole blocks until the file's end.
    const int n = std::min(blockFrames, ahead.end - ahead.begin);
    block.left = ahead.channels.data() + ahead.begin;
    block.right = block.left + bufferFrames;
    ahead.begin += n;
    return n;
}

template <typename Sample>
std::string SoundReader<Sample>::shortfall() const {
    if (!headerClaim.empty()) return headerClaim;
    if (ended && info.frames > framesRead) {
        return "its header gives " + std::to_string(info.frames) + " frames; the file holds " +
               std::to_string(framesRead);
    }
    return "";
}

Container containerFor(const std::filesystem::path& target, const OutputFormat& format,
                       OutputLength length) {
    const std::int64_t chunkedFrames = largestChunkedBytes / (2 * bytesPerSample(format.format));
    const bool fits = length.kind != OutputLength::unknown && length.frames <= chunkedFrames;
    if (format.type == FileType::aiff) {
        if (length.kind != OutputLength::unknown && !fits) {
            throw Failure("OUTPUT " + target.string() + " would be " +
                          std::to_string(length.frames) + " frames; an AIFF file holds at most " +
                          std::to_string(chunkedFrames) + " of " + describe(format) +
                          " (4 GiB): write WAV (as RF64) or FLAC, or give a shorter --tail");
        }
        return {SF_FORMAT_AIFF, chunkedFrames,
                "an AIFF file holds at most 4 GiB; write WAV (as RF64) or FLAC", false};
    }
    if (format.type != FileType::wav || fits) return {majorFormat(format.type), INT64_MAX, "", false};
    // A length not known in advance keeps the WAV header for as long as it fits.
    return {SF_FORMAT_RF64, INT64_MAX, "", length.kind == OutputLength::unknown};
}

template <typename Sample>
SoundWriter<Sample>::SoundWriter(StagedFiles& written, const std::filesystem::path& target,
                                 const OutputFormat& format, int rate, int blockFrames,
                                 OutputLength length)
    : integerFormat(format.format != SampleFormat::float32),
      bufferFrames(framesPerBuffer(blockFrames)),
      container(containerFor(target, format, length)),
      staged(written.stage(target, "OUTPUT", StagedFiles::Rename::last)) {
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = 2;
    info.format = container.major | subFormat(format.format);
    // libsndfile gets a descriptor it must not close: the staged file owns it.
    file = sf_open_fd(staged.descriptor(), SFM_WRITE, &info, SF_FALSE);
    if (!file) throw Failure("cannot write " + target.string() + ": " + reasonOf(nullptr));
    if (container.downgrade) sf_command(file, SFC_RF64_AUTO_DOWNGRADE, nullptr, SF_TRUE);
    // Past full scale an integer sample is held at the limit, never wrapped around.
    if (integerFormat) sf_command(file, SFC_SET_CLIPPING, nullptr, SF_TRUE);
    // The peak chunk carries the time of writing: without it, one render gives one file.
    sf_command(file, SFC_SET_ADD_PEAK_CHUNK, nullptr, SF_FALSE);
}

template <typename Sample>
SoundWriter<Sample>::~SoundWriter() {
    close();
}

template <typename Sample>
void SoundWriter<Sample>::close() {
    background.settle();
    if (file) sf_close(file);
    file = nullptr;
}

// x - x is 0 for every finite x, and NaN for a NaN or an infinity: a test
// without branches, which the compiler runs over several samples at once.
template <typename Sample>
void SoundWriter<Sample>::check(Sample* samples, int count) {
    std::int64_t notFinite = 0;
    if (!integerFormat) {
        for (int i = 0; i < count; ++i) notFinite += !(samples[i] - samples[i] == Sample(0));
        nonFinite += notFinite;
        return;
    }
    std::int64_t beyond = 0;
    for (int i = 0; i < count; ++i) {
        const Sample s = samples[i];
        const bool finite = s - s == Sample(0);
        notFinite += !finite;
        beyond += finite && std::fabs(s) > Sample(1);
        // libsndfile would turn it into full scale, the loudest click a file can hold.
        samples[i] = finite ? s : Sample(0);
    }
    nonFinite += notFinite;
    clipped += beyond;
}

template <typename Sample>
Channels<Sample> SoundWriter<Sample>::space(int frames) {
    // A block that would not fit goes into the next buffer whole; this one is
    // written as far as it is filled.
    if (bufferFrames - pending.end < frames) writePending();
    if (pending.channels.empty()) {
        pending.channels.resize(std::size_t(bufferFrames) * 2);
        pending.interleaved.resize(std::size_t(bufferFrames) * 2);
    }
    Sample* left = pending.channels.data() + pending.end;
    return {left, left + bufferFrames};
}

template <typename Sample>
void SoundWriter<Sample>::write(const Sample* left, const Sample* right, int frames) {
    written += std::max(frames, 0);
    if (written > container.frameLimit) {
        throw Failure("cannot write " + staged.target().string() + ": " + container.limitReason);
    }
    while (frames > 0) {
        const int n = std::min(frames, bufferFrames - pending.end);
        const Channels<Sample> to = space(n);
        if (to.left != left) {
            std::copy(left, left + n, to.left);
            std::copy(right, right + n, to.right);
        }
        pending.end += n;
        left += n;
        right += n;
        frames -= n;
        if (pending.end == bufferFrames) writePending();
    }
}

// The full buffer goes to the background once the one before it is written;
// the render goes on filling the other.
template <typename Sample>
void SoundWriter<Sample>::writePending() {
    background.wait();
    std::swap(pending, spare);
    pending.end = 0;
    background.start([this] { writeOut(spare); });
}

template <typename Sample>
void SoundWriter<Sample>::writeOut(FrameBuffer<Sample>& buffer) {
    if (buffer.end == 0) return;
    const Sample* left = buffer.channels.data();
    const Sample* right = left + bufferFrames;
    Sample* out = buffer.interleaved.data();
    for (int k = 0; k < buffer.end; ++k) {
        out[2 * k] = left[k];
        out[2 * k + 1] = right[k];
    }
    check(out, 2 * buffer.end);
    if (writeInterleaved(file, out, buffer.end) != buffer.end) {
        throw Failure("cannot write " + staged.target().string() + ": " + reasonOf(file));
    }
    buffer.end = 0;
    startWriteback(staged.descriptor());
}

template <typename Sample>
void SoundWriter<Sample>::finish() {
    background.wait();
    writeOut(pending);
}

template <typename Sample>
const std::filesystem::path& SoundWriter<Sample>::complete() {
    finish();
    // The header is complete only once libsndfile has closed the file.
    const int result = sf_close(file);
    file = nullptr;
    if (result != 0) {
        throw Failure("cannot write " + staged.target().string() + ": " + sf_error_number(result));
    }
    staged.finish();
    return staged.temporaryPath();
}

template class SoundReader<float>;
template class SoundReader<double>;
template class SoundWriter<float>;
template class SoundWriter<double>;

}  // namespace render
