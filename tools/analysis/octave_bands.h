// Octave-band filters of IEC 61260 class 1: sixth-order Butterworth band-passes
// run forward in time, applied to a whole response at once through FFTW.
#pragma once

#include <fftw3.h>

#include <memory>
#include <vector>

namespace render {

// A band's edges and width, in Hz, from its nominal centre.
struct OctaveBand {
    double centreHz;  // the exact, base-ten centre: 1000 * 10^(0.3 k)
    double lowerHz;
    double upperHz;
};
OctaveBand octaveBand(double nominalHz);

// FFTW's buffers and plans, freed with FFTW.
struct FftwFree {
    void operator()(void* p) const { fftw_free(p); }
};
struct PlanDestroy {
    void operator()(fftw_plan_s* p) const { fftw_destroy_plan(p); }
};

// The two channels' spectra, from which each band's signal is taken in turn.
// The filter's response is the digital Butterworth filter's own (its analog
// prototype through the bilinear transform, edges prewarped), so the result is
// what running that filter forward over the response gives: each output frame
// depends only on the frames up to it, and the file's end, however abrupt,
// spills nothing back into the decay. The transform is twice the response's
// length or more, so the filter's ring-out past the end stays out of it.
class OctaveSplitter {
public:
    OctaveSplitter(const std::vector<double>& left, const std::vector<double>& right,
                   double sampleRate);
    // The band's signal on each channel, as long as the response. The band's
    // upper edge must lie below half the sample rate.
    void band(const OctaveBand& band, std::vector<double>& left, std::vector<double>& right);

private:
    void transform(fftw_plan plan, const std::vector<double>& signal, fftw_complex* spectrum);
    void filter(const fftw_complex* spectrum, const std::vector<double>& re,
                const std::vector<double>& im, std::vector<double>& out);

    using RealBuffer = std::unique_ptr<double[], FftwFree>;
    using ComplexBuffer = std::unique_ptr<fftw_complex[], FftwFree>;
    using Plan = std::unique_ptr<fftw_plan_s, PlanDestroy>;
    std::size_t frames;
    double rate;
    std::size_t size = 1;
    std::size_t bins = 0;
    RealBuffer time;
    ComplexBuffer filtered, leftSpectrum, rightSpectrum;
    Plan inverse;
};

}  // namespace render
