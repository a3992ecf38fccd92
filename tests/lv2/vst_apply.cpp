// The VST plug-in driven the way Debian's lv2apply drives an LV2 plug-in, so
// that the two renders can be compared bit for bit: the file's rate, a fresh
// instance switched on, one frame per processing call, as many frames out as
// in, a mono file's sample fed to both inputs, the output in the input's format.
//   vst_apply PLUGIN IN OUT [INDEX=VALUE ...]
//   vst_apply --preset NAME PLUGIN IN OUT        with a factory preset's values, by index
//   vst_apply --presets                          the factory presets' names, one a line
//   vst_apply --noise FRAMES RATE CHANNELS OUT   a seeded float WAV to render
//   vst_apply --same A B                         0 if both files hold the same bits
#include <sndfile.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "float_bits.h"
#include "plugin_host.h"
#include "seeded.h"
#include "product/factory_presets.h"

namespace {

int fail(const std::string& message) {
    std::fprintf(stderr, "vst_apply: %s\n", message.c_str());
    return 1;
}

struct Setting {
    int index;
    float value;
};

int apply(const char* pluginPath, const char* inPath, const char* outPath,
          const std::vector<Setting>& settings) {
    vsthost::Library library;
    std::string error;
    if (!library.load(pluginPath, error)) return fail(error);
    SF_INFO inFormat{};
    SNDFILE* in = sf_open(inPath, SFM_READ, &inFormat);
    if (!in) return fail(std::string("cannot read ") + inPath + ": " + sf_strerror(nullptr));
    if (inFormat.channels != 1 && inFormat.channels != 2) return fail("not a mono or stereo file");
    SF_INFO outFormat = inFormat;
    outFormat.channels = 2;
    SNDFILE* out = sf_open(outPath, SFM_WRITE, &outFormat);
    if (!out) return fail(std::string("cannot write ") + outPath + ": " + sf_strerror(nullptr));

    vsthost::Plugin plugin(library.entry()(vsthost::hostCallback));
    for (const Setting& setting : settings) plugin.setParameter(setting.index, setting.value);
    plugin.start(static_cast<float>(inFormat.samplerate), 1);
    float frame[2];
    float outL, outR;
    while (sf_readf_float(in, frame, 1) == 1) {
        if (inFormat.channels == 1) frame[1] = frame[0];
        plugin.process(&frame[0], &frame[1], &outL, &outR, 1);
        const float written[2] = {outL, outR};
        if (sf_writef_float(out, written, 1) != 1) return fail("write error");
    }
    plugin.close();
    sf_close(in);
    return sf_close(out) == 0 ? 0 : fail("write error");
}

int writeNoise(long frames, int rate, int channels, const char* path) {
    SF_INFO format{};
    format.samplerate = rate;
    format.channels = channels;
    format.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    SNDFILE* file = sf_open(path, SFM_WRITE, &format);
    if (!file) return fail(std::string("cannot write ") + path);
    testhost::Noise noise(static_cast<std::uint64_t>(rate) * 3 + channels);
    std::vector<float> samples(static_cast<std::size_t>(frames) * channels);
    for (long k = 0; k < frames; ++k) {
        // Bursts with silence between, so that the tail rings out in the file too.
        const bool silent = (k * 4 / rate) % 2 == 1;
        for (int c = 0; c < channels; ++c) {
            samples[k * channels + c] = silent ? 0.0f : static_cast<float>(0.5 * noise.signedUnit());
        }
    }
    sf_writef_float(file, samples.data(), frames);
    return sf_close(file) == 0 ? 0 : fail("write error");
}

std::vector<float> samplesOf(const char* path, SF_INFO& format) {
    SNDFILE* file = sf_open(path, SFM_READ, &format);
    if (!file) return {};
    std::vector<float> samples(static_cast<std::size_t>(format.frames) * format.channels);
    sf_readf_float(file, samples.data(), format.frames);
    sf_close(file);
    return samples;
}

int compare(const char* a, const char* b) {
    SF_INFO formatA{}, formatB{};
    const std::vector<float> samplesA = samplesOf(a, formatA);
    const std::vector<float> samplesB = samplesOf(b, formatB);
    if (samplesA.empty() || samplesB.empty()) return fail("cannot read both files");
    if (formatA.channels != formatB.channels || formatA.samplerate != formatB.samplerate ||
        formatA.format != formatB.format || formatA.frames != formatB.frames) {
        return fail("the files differ in format or length");
    }
    for (std::size_t i = 0; i < samplesA.size(); ++i) {
        if (testhost::bitsOf(samplesA[i]) != testhost::bitsOf(samplesB[i])) {
            return fail("first difference at frame " + std::to_string(i / formatA.channels) +
                        ", channel " + std::to_string(i % formatA.channels));
        }
    }
    std::printf("vst_apply: %lld frames of %d channels, the same bits\n",
                static_cast<long long>(formatA.frames), formatA.channels);
    return 0;
}

int applySettings(char** argv, int count) {
    std::vector<Setting> settings;
    for (int i = 3; i < count; ++i) {
        Setting setting{};
        if (std::sscanf(argv[i], "%d=%f", &setting.index, &setting.value) != 2) {
            return fail("not INDEX=VALUE");
        }
        settings.push_back(setting);
    }
    return apply(argv[0], argv[1], argv[2], settings);
}

// The table's values straight to the parameters they are indexed by, as the
// plug-in numbers them: nothing of any preset file or description in between.
int applyPreset(const char* name, char** argv) {
    for (const quorvane::FactoryPreset& preset : quorvane::factoryPresets) {
        if (std::strcmp(preset.name, name) != 0) continue;
        std::vector<Setting> settings;
        for (int i = 0; i < quorvane::parameterCount; ++i) settings.push_back({i, preset.values[i]});
        return apply(argv[0], argv[1], argv[2], settings);
    }
    return fail(std::string("no factory preset is named ") + name);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 6 && std::strcmp(argv[1], "--noise") == 0) {
        return writeNoise(std::atol(argv[2]), std::atoi(argv[3]), std::atoi(argv[4]), argv[5]);
    }
    if (argc == 4 && std::strcmp(argv[1], "--same") == 0) return compare(argv[2], argv[3]);
    if (argc == 2 && std::strcmp(argv[1], "--presets") == 0) {
        for (const quorvane::FactoryPreset& preset : quorvane::factoryPresets) {
            std::printf("%s\n", preset.name);
        }
        return 0;
    }
    if (argc == 6 && std::strcmp(argv[1], "--preset") == 0) return applyPreset(argv[2], argv + 3);
    if (argc >= 4 && argv[1][0] != '-') return applySettings(argv + 1, argc - 1);
    std::fprintf(stderr,
                 "usage: vst_apply PLUGIN IN OUT [INDEX=VALUE ...]\n"
                 "       vst_apply --preset NAME PLUGIN IN OUT\n"
                 "       vst_apply --presets\n"
                 "       vst_apply --noise FRAMES RATE CHANNELS OUT\n"
                 "       vst_apply --same A B\n");
    return 2;
}
