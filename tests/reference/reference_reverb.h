// A second, deliberately plain implementation of the reverb: one class, the
// text's order of operations written out literally, no shared code with the
// plug-in. Render tests hold the plug-in to it bit for bit.
#pragma once

#include <cstdint>
#include <vector>

namespace reference {

class ReferenceReverb {
public:
    // The two dither states as the plug-in's construction would draw them.
    ReferenceReverb(std::uint32_t ditherLeft, std::uint32_t ditherRight);

    // Draws the two seeds from rand(), as a new instance does: left, then right.
    static void drawSeeds(std::uint32_t& ditherLeft, std::uint32_t& ditherRight);

    // Parameters and sample rate as stored by the host; read once per call.
    float regen = 0.5f;
    float derezParam = 1.0f;
    float filter = 0.5f;
    float earlyRFParam = 0.5f;
    float predlay = 0.0f;
    float dryWet = 0.5f;
    float sampleRate = 44100.0f;

    void processFloat(const float* inL, const float* inR, float* outL, float* outR, std::int32_t n);
    void processDouble(const double* inL, const double* inR, double* outL, double* outR,
                       std::int32_t n);

    std::uint32_t ditherStateL() const { return ditherL; }
    std::uint32_t ditherStateR() const { return ditherR; }

private:
    // One frame: input in, output out, for either sample type.
    struct FrameOut {
        double left;
        double right;
    };
    void beginCall();
    FrameOut runFrame(double rawL, double rawR, std::int32_t n, std::int32_t k);
    void engineStep();

    // Values of the current call.
    double rateScale = 0, regenAmount = 0, filterWidth = 0, earlyRF = 0, wet = 0, dry = 0;
    bool derezInteger = false, filterActive = false;
    double sincKernel[72] = {};  // 1 to 71
    std::int32_t predelaySteps = 0;
    double feedbackMagnitude = 0;

    // Kept across calls.
    double derez = 0.0, derezPrev = 0.0;
    double derezPosition = 1.0;
    double lastInputL = 0.0, lastInputR = 0.0;
    double derezAccumL = 0.0, derezAccumR = 0.0;
    std::vector<double> predelayL, predelayR;
    std::int32_t predelayPos = 1;

    // line[network][cell - 1]; networks: 0 earlyL, 1 earlyR, 2 mainL, 3 mainR.
    std::vector<double> line[4][25];
    std::int32_t gridPosL[25], gridPosR[25];
    double earlyOutL = 0.0, earlyOutR = 0.0;
    double mainTapL[5] = {}, mainTapR[5] = {};

    std::vector<double> firL, firR;
    std::int32_t firPos = 0;
    double feedbackL[5] = {}, feedbackR[5] = {};
    double prevFeedbackL[5] = {}, prevFeedbackR[5] = {};

    double histNewestL = 0, histNewestR = 0, histMiddleL = 0, histMiddleR = 0, histOldestL = 0,
           histOldestR = 0;
    std::uint32_t ditherL, ditherR;
};

}  // namespace reference
