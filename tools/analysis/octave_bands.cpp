// The octave-band filters: band edges, the Butterworth response, and the
// split of both channels through FFTW.
#include "analysis/octave_bands.h"

#include <algorithm>
#include <cmath>
#include <complex>

namespace render {
namespace {

// IEC 61260's octave ratio, base ten: each band's centre 10^0.3 above the last,
// its edges half an octave either side.
constexpr double octaveRatio = 1.9952623149688795;  // 10^0.3
constexpr double halfOctave = 1.4125375446227544;   // 10^0.15

// The response at frequency `hz` of the band-pass made from the third-order
// Butterworth low-pass 1 / ((p + 1)(p² + p + 1)), with p = (s² + w0²) / (s B)
// and s = j tan(pi f / rate): the bilinear transform, whose tangent puts the
// edges where they belong at any rate.
std::complex<double> butterworthBandPass(double hz, const OctaveBand& band, double rate) {
    const double w = std::tan(M_PI * hz / rate);
    const double w1 = std::tan(M_PI * band.lowerHz / rate);
    const double w2 = std::tan(M_PI * band.upperHz / rate);
    const double x = (w * w - w1 * w2) / ((w2 - w1) * w);
    const std::complex<double> p(0.0, x);
    return 1.0 / ((p + 1.0) * (p * p + p + 1.0));
}

}  // namespace

OctaveBand octaveBand(double nominalHz) {
    const double k = std::round(std::log2(nominalHz / 1000.0));
    const double centre = 1000.0 * std::pow(octaveRatio, k);
    return {centre, centre / halfOctave, centre * halfOctave};
}

OctaveSplitter::OctaveSplitter(const std::vector<double>& left, const std::vector<double>& right,
                               double sampleRate)
    : frames(left.size()), rate(sampleRate) {
    while (size < 2 * frames) size *= 2;
    bins = size / 2 + 1;
    time.reset(static_cast<double*>(fftw_malloc(sizeof(double) * size)));
    filtered.reset(static_cast<fftw_complex*>(fftw_malloc(sizeof(fftw_complex) * bins)));
    for (auto* channel : {&leftSpectrum, &rightSpectrum}) {
        channel->reset(static_cast<fftw_complex*>(fftw_malloc(sizeof(fftw_complex) * bins)));
    }
    Plan forward(fftw_plan_dft_r2c_1d(static_cast<int>(size), time.get(), filtered.get(),
                                      FFTW_ESTIMATE));
    inverse.reset(fftw_plan_dft_c2r_1d(static_cast<int>(size), filtered.get(), time.get(),
                                       FFTW_ESTIMATE));
    transform(forward.get(), left, leftSpectrum.get());
    transform(forward.get(), right, rightSpectrum.get());
}

void OctaveSplitter::band(const OctaveBand& band, std::vector<double>& left,
                          std::vector<double>& right) {
    // Nothing passes at 0 Hz and at Nyquist, where the tangent has no value.
    std::vector<double> re(bins, 0.0), im(bins, 0.0);
    for (std::size_t k = 1; k + 1 < bins; ++k) {
        const std::complex<double> h = butterworthBandPass(k * rate / size, band, rate);
        re[k] = h.real();
        im[k] = h.imag();
    }
    filter(leftSpectrum.get(), re, im, left);
    filter(rightSpectrum.get(), re, im, right);
}

void OctaveSplitter::transform(fftw_plan plan, const std::vector<double>& signal,
                               fftw_complex* spectrum) {
    std::copy(signal.begin(), signal.end(), time.get());
    std::fill(time.get() + frames, time.get() + size, 0.0);
    fftw_execute_dft_r2c(plan, time.get(), spectrum);
}

void OctaveSplitter::filter(const fftw_complex* spectrum, const std::vector<double>& re,
                            const std::vector<double>& im, std::vector<double>& out) {
    for (std::size_t k = 0; k < bins; ++k) {
        filtered[k][0] = spectrum[k][0] * re[k] - spectrum[k][1] * im[k];
        filtered[k][1] = spectrum[k][0] * im[k] + spectrum[k][1] * re[k];
    }
    fftw_execute(inverse.get());
    out.resize(frames);
    const double unscale = 1.0 / static_cast<double>(size);  // FFTW leaves its transforms unscaled
    for (std::size_t i = 0; i < frames; ++i) out[i] = time[i] * unscale;
}

}  // namespace render
