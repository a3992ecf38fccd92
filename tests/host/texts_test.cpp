// Every text and small answer a host reads, as it lands in the host's buffer.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>

#include "loaded_plugin.h"

namespace {

using hosttest::HostBuffer;
using hosttest::LoadedPlugin;
namespace op = vsthost::op;

class HostTexts : public LoadedPlugin {
protected:
    // Asks for a text into a marked buffer; answer is what the request returned.
    HostBuffer ask(std::int32_t opcode, std::int32_t index = 0, std::intptr_t* answer = nullptr) {
        // A fresh buffer for each request, so that written() and untouched() describe this request
        // alone and not an earlier one.
        HostBuffer buffer;
        const std::intptr_t result = plugin->dispatch(opcode, index, 0, buffer.data());
        if (answer) *answer = result;
        return buffer;
    }

    // The value travels through parameter 0, because the request formats what is stored. This can
    // show values beyond 0 to 1 only because setParameter does not clamp.
    std::string display(float value) {
        plugin->setParameter(0, value);
        return ask(op::getParamDisplay, 0).text();
    }
};

TEST_F(HostTexts, ParametersHaveNamesEmptyLabelsAndShowTheirDefaults) {
    const struct {
        const char* name;
        const char* display;
    } table[6] = {
        {"Regen", "0.500000"},  {"Derez", "1.000000"},   {"Filter", "0.500000"},
        {"EarlyRF", "0.500000"}, {"Predlay", "0.000000"}, {"Dry/Wet", "0.500000"},
    };
    for (std::int32_t index = 0; index < 6; ++index) {
        SCOPED_TRACE(index);
        // Starts at a value the request should not return, so the 0 expected below must come from
        // the plug-in. ask overwrites it on each of the three calls.
        std::intptr_t answer = -1;
        const HostBuffer name = ask(op::getParamName, index, &answer);
        EXPECT_EQ(name.text(), table[index].name);
        // The count includes the terminator: "Regen" writes 6 bytes. Checking it as well as the
        // text catches stray bytes written after the end.
        EXPECT_EQ(name.written(), std::strlen(table[index].name) + 1);
        EXPECT_EQ(answer, 0);

        const HostBuffer label = ask(op::getParamLabel, index, &answer);
        EXPECT_EQ(label.written(), 1u);  // a terminator and nothing else
        EXPECT_EQ(label.text(), "");
        EXPECT_EQ(answer, 0);

        const HostBuffer shown = ask(op::getParamDisplay, index, &answer);
        EXPECT_EQ(shown.text(), table[index].display);
        // Eight characters and the terminator, which is the longest a display text gets.
        EXPECT_EQ(shown.written(), 9u);
        EXPECT_EQ(answer, 0);
    }
}

TEST_F(HostTexts, EachDisplayShowsItsOwnParameter) {
    const float values[6] = {0.1f, 0.2f, 0.3f, 0.4f, 0.6f, 0.8f};
    const char* shown[6] = {"0.100000", "0.200000", "0.300000",
                            "0.400000", "0.600000", "0.800000"};
    // All six are set before any is read, with six different values, so a display that used the
    // wrong index would show another parameter's text.
    for (std::int32_t index = 0; index < 6; ++index) plugin->setParameter(index, values[index]);
    for (std::int32_t index = 0; index < 6; ++index) {
        EXPECT_EQ(ask(op::getParamDisplay, index).text(), shown[index]) << index;
    }
}

// Digits are cut, never rounded; the text is at most eight characters, and the
// count of integer digits is capped too, so the highest digit of a large value
// falls off rather than the text growing.
TEST_F(HostTexts, DisplayCutsDigitsAtEightCharacters) {
    const float inf = std::numeric_limits<float>::infinity();
    // 0.7f is stored slightly below 0.7, hence 0.699999. A minus sign uses one of the eight
    // characters, so -0.25f loses a decimal. 12345678 has eight integer digits and loses its
    // leading 1. 99999992 is the largest float below 100000000, where "Huge!" begins; for
    // negatives it begins at -10000000, one digit earlier. Negative zero shows no sign.
    const struct {
        float value;
        const char* text;
    } cases[] = {
        {0.0f, "0.000000"},         {0.25f, "0.250000"},        {0.5f, "0.500000"},
        {1.0f, "1.000000"},         {0.7f, "0.699999"},         {0.9f, "0.899999"},
        {0.999999f, "0.999998"},    {0.0000001f, "0.000000"},   {1e-6f, "0.000000"},
        {1e-45f, "0.000000"},       {2.5f, "2.500000"},         {3.14159f, "3.141590"},
        {-0.25f, "-0.25000"},       {-0.7f, "-0.69999"},        {-1234.5f, "-1234.50"},
        {12.345f, "12.34500"},      {1234567.0f, "1234567."},   {12345678.0f, "2345678."},
        {99999992.0f, "9999992."},  {-9999999.0f, "-999999."},  {100000000.0f, "Huge!"},
        {-10000000.0f, "Huge!"},    {inf, "Huge!"},             {-inf, "Huge!"},
        {-0.0f, "0.000000"},        {std::nanf(""), "NaN"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        const std::string text = display(c.value);
        EXPECT_EQ(text, c.text);
    }
}

TEST_F(HostTexts, IndexOutsideTheSixWritesNothing) {
    for (std::int32_t opcode : {op::getParamName, op::getParamLabel, op::getParamDisplay}) {
        for (std::int32_t index : {6, -1, INT_MAX, INT_MIN}) {
            SCOPED_TRACE(testing::Message() << "request " << opcode << " index " << index);
            std::intptr_t answer = -1;
            // The answer is 0 for a valid index as well, so the untouched buffer is what proves
            // the request was refused.
            EXPECT_TRUE(ask(opcode, index, &answer).untouched());
            EXPECT_EQ(answer, 0);
        }
    }
}

TEST_F(HostTexts, IdentityOfTheEffect) {
    // Unlike the parameter texts, which answer 0, these requests answer 1 when they have written
    // their text; answer therefore starts at 0 below.
    const struct {
        std::int32_t opcode;
        const char* text;
    } names[] = {
        {op::getEffectName, "Quorvane"},
        {op::getVendorString, "tallowmere"},
        {op::getProductString, "tallowmere Quorvane"},
    };
    for (const auto& n : names) {
        SCOPED_TRACE(n.text);
        std::intptr_t answer = 0;
        const HostBuffer buffer = ask(n.opcode, 0, &answer);
        EXPECT_EQ(answer, 1);
        EXPECT_EQ(buffer.text(), n.text);
        EXPECT_EQ(buffer.written(), std::strlen(n.text) + 1);
    }
    EXPECT_EQ(plugin->dispatch(op::getVendorVersion), 1000);
    EXPECT_EQ(plugin->dispatch(op::getPlugCategory), 1);
    EXPECT_EQ(plugin->dispatch(op::getVstVersion), 2400);
}

TEST_F(HostTexts, CanDoAnswersYesOrNoByExactText) {
    // The refused texts include near misses of accepted ones: different case, a trailing space or
    // newline, and a bare prefix. A comparison that ignored case or stopped at the shorter length
    // would accept some of them. No is -1, not 0.
    const struct {
        const char* text;
        std::intptr_t answer;
    } cases[] = {
        {"plugAsChannelInsert", 1}, {"plugAsSend", 1},   {"x2in2out", 1},
        {"plugassend", -1},         {"plugAsSend ", -1}, {"plugAs", -1},
        {"", -1},                   {"receiveVstMidiEvent", -1},
        {"receiveVstEvents", -1},   {"bypass", -1},      {"x2in2out\n", -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(plugin->dispatch(op::canDo, 0, 0, const_cast<char*>(c.text)), c.answer);
    }
}

TEST_F(HostTexts, ProgramNameIsKeptToTwentyFourCharacters) {
    EXPECT_EQ(ask(op::getProgramName).text(), "Default");

    char longName[] = "abcdefghijklmnopqrstuvwxyz0123";  // 30 characters
    EXPECT_EQ(plugin->dispatch(op::setProgramName, 0, 0, longName), 0);
    const HostBuffer cut = ask(op::getProgramName);
    // The letters a to x are the first 24 characters; with the terminator that makes the 25 bytes
    // written.
    EXPECT_EQ(cut.text(), "abcdefghijklmnopqrstuvwx");
    EXPECT_EQ(cut.written(), 25u);

    // Set over a longer name on purpose: without a new terminator, the old characters would still
    // follow "Hall".
    char shortName[] = "Hall";
    plugin->dispatch(op::setProgramName, 0, 0, shortName);
    EXPECT_EQ(ask(op::getProgramName).text(), "Hall");

    // An empty name is stored as such and does not bring back "Default"; reading it writes just
    // the terminator.
    char empty[] = "";
    plugin->dispatch(op::setProgramName, 0, 0, empty);
    const HostBuffer none = ask(op::getProgramName);
    EXPECT_EQ(none.written(), 1u);

    // The name belongs to the instance: a new one starts as "Default" again.
    vsthost::Plugin other(hosttest::pluginEntry()(vsthost::hostCallback));
    // The fixture's own instance has an empty name at this point, so a name shared between
    // instances would not read "Default" here.
    ASSERT_NE(other.record(), nullptr);
    EXPECT_EQ(other.text(op::getProgramName), "Default");
}

// Hosts probe with a null buffer; such a request writes nothing and says no.
TEST_F(HostTexts, NullBufferRequestsDoNothing) {
    // The name requests that answer 1 with a buffer answer 0 without one, while canDo gives its
    // ordinary no, -1.
    const struct {
        std::int32_t opcode;
        std::intptr_t answer;
    } cases[] = {
        {op::getParamName, 0},    {op::getParamLabel, 0},    {op::getParamDisplay, 0},
        {op::getProgramName, 0},  {op::setProgramName, 0},   {op::getEffectName, 0},
        {op::getVendorString, 0}, {op::getProductString, 0}, {op::canDo, -1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(plugin->dispatch(c.opcode, 0, 0, nullptr), c.answer) << c.opcode;
    }
    // The null setProgramName above must leave the name as it was, neither cleared nor replaced.
    EXPECT_EQ(ask(op::getProgramName).text(), "Default");
}

}  // namespace
