// Minutes of audio through the loaded plug-in at 44100 and 192000 Hz, with new
// parameter values on every block, random block sizes and both sample types:
// the output must stay finite and bounded, and every allocation made during the
// run must have been freed by its end.
//
//   quorvane-soak [--minutes M] [--seed S] [--library FILE]
//
// M is the minutes of audio at each rate (default 10). Exits 0 when every check
// held, 1 when one failed, 2 on a usage or loading error.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "allocation_counter.h"
#include "safety_support.h"

namespace {

// Output of a full-scale input with every setting in 0-1 stays far below this;
// a value above it means the feedback ran away.
constexpr double outputLimit = 16.0;
constexpr std::int32_t largestBlock = 4096;

// Resident memory in kilobytes, for the report only.
long residentKilobytes() {
    std::FILE* f = std::fopen("/proc/self/statm", "r");
    if (!f) return -1;
    long size = 0;
    long resident = 0;
    const int read = std::fscanf(f, "%ld %ld", &size, &resident);
    std::fclose(f);
    return read == 2 ? resident * 4 : -1;
}

// Stretches of noise, tones, impulses and silence at levels from -80 dB to full scale.
class Source {
public:
    explicit Source(std::uint64_t seed) : random(seed) {}
    void fill(double* left, double* right, std::int32_t frames) {
        for (std::int32_t k = 0; k < frames; ++k) {
            if (remaining-- <= 0) startStretch();
            double l = 0.0;
            double r = 0.0;
            switch (kind) {
            case 0: l = random.signedUnit(); r = random.signedUnit(); break;
            case 1:
                phase += step;
                l = std::sin(phase);
                r = std::sin(phase * 1.5);
                break;
            case 2: l = r = (remaining % 4000 == 0) ? 1.0 : 0.0; break;
            default: break;  // silence: the denormal guard's path
            }
            left[k] = level * l;
            right[k] = level * r;
        }
    }

private:
    void startStretch() {
        kind = random.below(4);
        remaining = 500 + random.below(40000);
        level = std::pow(10.0, -4.0 * random.uniform());
        if (random.below(4) == 0) level = 1.0;
        step = 0.0001 + 0.5 * random.uniform();
    }

    safety::Noise random;
    int kind = 3;
    int remaining = 0;
    double level = 0.0;
    double phase = 0.0;
    double step = 0.0;
};

struct Result {
    bool ok = true;
    double peak = 0.0;
    long long frames = 0;
};

Result soakAtRate(float rate, double minutes, std::uint64_t seed) {
    Result result;
    auto plugin = safety::newPlugin(rate, largestBlock);
    safety::Noise random(seed);
    Source source(seed + 1);
    std::vector<double> inL(largestBlock), inR(largestBlock), outL(largestBlock),
        outR(largestBlock);
    std::vector<float> inFL(largestBlock), inFR(largestBlock), outFL(largestBlock),
        outFR(largestBlock);
    const std::int32_t common[] = {32, 64, 128, 256, 441, 512, 1024, 2048, 4096};

    // A host saves the state now and then. Every allocation from here on, the
    // instance's and this loop's own, must have been freed by the end.
    const std::vector<unsigned char> state = plugin->chunk();
    const long residentBefore = residentKilobytes();
    std::printf("rate %.0f: %.2f minutes of audio\n", rate, minutes);  // stdout's buffer, now
    testalloc::armAllocationCounter();

    const long long total = static_cast<long long>(minutes * 60.0 * rate);
    long long blocks = 0;
    while (result.frames < total) {
        for (int n = 1 + random.below(3); n > 0; --n) {
            float value = static_cast<float>(random.uniform());
            if (random.below(20) == 0) value = static_cast<float>(random.below(2));
            plugin->setParameter(random.below(6), value);
        }
        if (++blocks % 1000 == 0) {
            void* data = nullptr;
            plugin->dispatch(vsthost::op::getChunk, 0, 0, &data);
            if (random.below(2) == 0) plugin->setChunk(state);
        }

        const std::int32_t frames =
            random.below(2) == 0 ? common[random.below(9)] : 1 + random.below(largestBlock);
        source.fill(inL.data(), inR.data(), frames);
        const bool single = random.below(2) == 0;
        if (single) {
            for (std::int32_t k = 0; k < frames; ++k) {
                inFL[k] = static_cast<float>(inL[k]);
                inFR[k] = static_cast<float>(inR[k]);
            }
            plugin->process(inFL.data(), inFR.data(), outFL.data(), outFR.data(), frames);
            for (std::int32_t k = 0; k < frames; ++k) {
                outL[k] = outFL[k];
                outR[k] = outFR[k];
            }
        } else {
            plugin->process(inL.data(), inR.data(), outL.data(), outR.data(), frames);
        }
        for (std::int32_t k = 0; k < frames; ++k) {
            const double peak = std::fmax(std::fabs(outL[k]), std::fabs(outR[k]));
            if (!std::isfinite(outL[k]) || !std::isfinite(outR[k]) || peak > outputLimit) {
                if (result.ok) {
                    std::printf("rate %.0f: output %g, %g at frame %lld\n", rate, outL[k], outR[k],
                                result.frames + k);
                }
                result.ok = false;
            }
            result.peak = std::fmax(result.peak, peak);
        }
        result.frames += frames;
    }

    const testalloc::AllocationCount count = testalloc::disarmAllocationCounter();
    const long residentAfter = residentKilobytes();
    std::printf("rate %.0f: %lld frames in %lld blocks, peak %.4f, %llu allocations, %llu frees, "
                "resident %ld -> %ld kB\n",
                rate, result.frames, blocks, result.peak,
                static_cast<unsigned long long>(count.allocations),
                static_cast<unsigned long long>(count.frees), residentBefore, residentAfter);
    if (count.allocations != count.frees) {
        std::printf("rate %.0f: memory grew: %llu allocations not freed\n", rate,
                    static_cast<unsigned long long>(count.allocations - count.frees));
        result.ok = false;
    }
    return result;
}

}  // namespace

int main(int argc, char** argv) {
    double minutes = 10.0;
    std::uint64_t seed = 1;
    std::string library = QUORVANE_LIBRARY;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--minutes" && i + 1 < argc) {
            minutes = std::atof(argv[++i]);
        } else if (arg == "--seed" && i + 1 < argc) {
            seed = std::strtoull(argv[++i], nullptr, 10);
        } else if (arg == "--library" && i + 1 < argc) {
            library = argv[++i];
        } else {
            std::fprintf(stderr, "usage: %s [--minutes M] [--seed S] [--library FILE]\n", argv[0]);
            return 2;
        }
    }
    if (!(minutes > 0.0)) {
        std::fprintf(stderr, "--minutes wants a positive number\n");
        return 2;
    }
    safety::pluginLibrary(library);

    bool ok = true;
    for (const float rate : {44100.0f, 192000.0f}) ok = soakAtRate(rate, minutes, seed).ok && ok;
    std::printf(ok ? "soak passed\n" : "soak FAILED\n");
    return ok ? 0 : 1;
}
