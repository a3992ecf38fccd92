// The controller as hosts list, show and type the parameters, against the VST
// 2.4 plug-in's names, labels and displays, and its sync from the processor's
// state.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

#include "chunk_bytes.h"
#include "plugin_entry.h"
#include "vst3_host.h"

namespace {

using namespace vst3host;

std::unique_ptr<vsthost::Plugin> vstPlugin() {
    const vsthost::Entry entry = testhost::pluginEntry();
    return entry ? std::make_unique<vsthost::Plugin>(entry(vsthost::hostCallback)) : nullptr;
}

TEST(Vst3Parameters, AreTheVstParametersByIndex) {
    Instance instance;
    ASSERT_TRUE(instance.valid());
    auto vst = vstPlugin();
    ASSERT_TRUE(vst);
    EditController* c = instance.controller;
    ASSERT_EQ(c->getParameterCount(), vst->record()->numParams);
    for (int32 i = 0; i < c->getParameterCount(); ++i) {
        SCOPED_TRACE(i);
        ParameterInfo info;
        std::memset(&info, 0x7e, sizeof info);
        ASSERT_EQ(c->getParameterInfo(i, info), ok);
        EXPECT_EQ(info.id, static_cast<ParamID>(i));  // stored in sessions: the VST index
        EXPECT_EQ(narrow(info.title), vst->text(vsthost::op::getParamName, i));
        EXPECT_EQ(narrow(info.shortTitle), vst->text(vsthost::op::getParamName, i));
        EXPECT_EQ(narrow(info.units), vst->text(vsthost::op::getParamLabel, i));
        EXPECT_EQ(info.stepCount, 0);
        EXPECT_EQ(info.defaultNormalizedValue, static_cast<double>(vst->getParameter(i)));
        EXPECT_EQ(c->getParamNormalized(i), info.defaultNormalizedValue);
        EXPECT_EQ(info.unitId, 0);
        EXPECT_EQ(info.flags, 1);  // automatable, nothing else
    }
    ParameterInfo info;
    EXPECT_EQ(c->getParameterInfo(-1, info), invalidArgument);
    EXPECT_EQ(c->getParameterInfo(6, info), invalidArgument);
    EXPECT_EQ(c->createView("editor"), nullptr);
}

TEST(Vst3Parameters, ShowTheVstDisplayOfTheValue) {
    Instance instance;
    ASSERT_TRUE(instance.valid());
    auto vst = vstPlugin();
    ASSERT_TRUE(vst);
    const double values[] = {0.0, 1.0, 0.5, 0.7, 0.123456789, 1e-7, 0.99999999, 0.3333333333333};
    for (int32 i = 0; i < 6; ++i) {
        for (const double v : values) {
            SCOPED_TRACE(testing::Message() << "parameter " << i << ", value " << v);
            vst->setParameter(i, static_cast<float>(v));
            String128 text;
            std::fill(std::begin(text), std::end(text), u'~');
            ASSERT_EQ(instance.controller->getParamStringByValue(i, v, text), ok);
            EXPECT_EQ(narrow(text), vst->text(vsthost::op::getParamDisplay, i));
        }
    }
    String128 text;
    EXPECT_EQ(instance.controller->getParamStringByValue(6, 0.5, text), invalidArgument);
}

// A number within 0 to 1 is taken as written; anything else is refused and the
// value given is left alone.
TEST(Vst3Parameters, TakeTypedNumbersWithinTheRangeOnly) {
    Instance instance;
    ASSERT_TRUE(instance.valid());
    const struct {
        std::u16string text;
        tresult result;
        double value;
    } cases[] = {
        {u"0.5", ok, 0.5},
        {u" 0.25\t", ok, 0.25},
        {u"1", ok, 1.0},
        {u"0", ok, 0.0},
        {u"0.699999", ok, 0.699999},  // a display reads back as what it shows
        {u"1e-3", ok, 0.001},
        {u"1.5", resultFalse, 0},
        {u"-0.1", resultFalse, 0},
        {u"nan", resultFalse, 0},
        {u"0,5", resultFalse, 0},  // a decimal comma is no number here
        {u"half", resultFalse, 0},
        {u"", resultFalse, 0},
        {u"0.5\u00e9", resultFalse, 0},
        {u"\u0660.5", resultFalse, 0},  // an Arabic-Indic zero: not ASCII
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(narrow(c.text.c_str()));
        std::u16string text = c.text;
        double value = -7.0;
        EXPECT_EQ(instance.controller->getParamValueByString(3, text.data(), value), c.result);
        EXPECT_EQ(value, c.result == ok ? c.value : -7.0);
    }
    std::u16string half = u"0.5";
    double value = -7.0;
    EXPECT_EQ(instance.controller->getParamValueByString(6, half.data(), value), invalidArgument);
    // A text that fills the whole String128 without a terminator is no number.
    std::u16string unterminated(128, u'1');
    EXPECT_EQ(instance.controller->getParamValueByString(0, unterminated.data(), value), resultFalse);
    EXPECT_EQ(value, -7.0);
}

TEST(Vst3Parameters, AreTheirOwnPlainValuesAndKeepWhatIsSet) {
    Instance instance;
    ASSERT_TRUE(instance.valid());
    EditController* c = instance.controller;
    for (const double v : {0.0, 0.3, 1.0}) {
        EXPECT_EQ(c->normalizedParamToPlain(2, v), v);
        EXPECT_EQ(c->plainParamToNormalized(2, v), v);
    }
    ASSERT_EQ(c->setParamNormalized(2, 0.3), ok);
    EXPECT_EQ(c->getParamNormalized(2), 0.3);  // exactly what the host set
    EXPECT_EQ(c->setParamNormalized(2, 1.5), ok);
    EXPECT_EQ(c->getParamNormalized(2), 1.0);
    EXPECT_EQ(c->setParamNormalized(2, -1.0), ok);
    EXPECT_EQ(c->getParamNormalized(2), 0.0);
    EXPECT_EQ(c->setParamNormalized(2, std::numeric_limits<double>::quiet_NaN()), invalidArgument);
    EXPECT_EQ(c->getParamNormalized(2), 0.0);
    EXPECT_EQ(c->setParamNormalized(6, 0.5), invalidArgument);
}

// The controller shows what the processor's state holds: the processor's own
// restore of each value (clamped), a NaN as the default the engine plays.
TEST(Vst3ControllerSync, TakesTheProcessorsState) {
    Instance instance;
    ASSERT_TRUE(instance.valid());
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float written[6] = {0.25f, 1.5f, -2.0f, nan, 0.1f, 0.9f};
    const double shown[6] = {0.25f, 1.0, 0.0, 0.5, 0.1f, 0.9f};
    const std::vector<unsigned char> bytes = chunkOf(written);
    for (const int32 portion : {0, 1, 5}) {
        SCOPED_TRACE(testing::Message() << "read " << portion << " bytes at a time");
        MemoryStream stream(bytes, portion);
        ASSERT_EQ(instance.controller->setComponentState(&stream), ok);
        for (int i = 0; i < 6; ++i) EXPECT_EQ(instance.controller->getParamNormalized(i), shown[i]) << i;
    }
    // The processor's state after the same bytes syncs to the same values.
    ASSERT_EQ(instance.setState(bytes), ok);
    MemoryStream saved(instance.state());
    ASSERT_EQ(instance.controller->setComponentState(&saved), ok);
    for (int i = 0; i < 6; ++i) EXPECT_EQ(instance.controller->getParamNormalized(i), shown[i]) << i;

    // A state of another size is refused whole; the values stay.
    for (const std::size_t size : {0, 1, 23, 25, 48}) {
        SCOPED_TRACE(testing::Message() << size << " bytes");
        std::vector<unsigned char> other(size, 0);
        MemoryStream stream(other);
        EXPECT_EQ(instance.controller->setComponentState(&stream), resultFalse);
        for (int i = 0; i < 6; ++i) EXPECT_EQ(instance.controller->getParamNormalized(i), shown[i]) << i;
    }
    EXPECT_EQ(instance.controller->setComponentState(nullptr), invalidArgument);

    // The controller keeps nothing of its own in a session.
    MemoryStream own;
    EXPECT_EQ(instance.controller->getState(&own), ok);
    EXPECT_TRUE(own.bytes.empty());
    EXPECT_EQ(instance.controller->setState(&own), ok);
}

}  // namespace
