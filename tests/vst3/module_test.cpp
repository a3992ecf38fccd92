// The binary as a host scans it: its entries, the factory and its two classes,
// the interfaces each object answers and their counts, and the bundle's
// moduleinfo.json saying what the factory says.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "vst3_host.h"

#if QUORVANE_MODULEINFO_CHECK
#include <fstream>
#include <nlohmann/json.hpp>
#endif

namespace {

using namespace vst3host;

// The class IDs sessions store, as their four words.
constexpr const char* processorCid = "19261807608C4B308DFB28D966156A3C";
constexpr const char* controllerCid = "9CE01402C3FF4A3D91D403ECD3AD401C";

// COM's GUID order from the four words' order, and back: the first word and
// the halves of the second reversed.
Id swappedHalves(Id id) {
    // Only the first eight bytes move: 19 26 18 07 60 8C 4B 30 becomes 07 18 26 19 8C 60 30 4B,
    // and bytes 8 to 15 stay. Each swap is its own inverse, so the same function converts in
    // either direction.
    std::swap(id.bytes[0], id.bytes[3]);
    std::swap(id.bytes[1], id.bytes[2]);
    std::swap(id.bytes[4], id.bytes[5]);
    std::swap(id.bytes[6], id.bytes[7]);
    return id;
}

// A class ID in this platform's byte order, and in the other platform's.
Id platformId(const char* words) {
#if defined(_WIN32)
    return swappedHalves(idFromHex(words));
#else
    return idFromHex(words);
#endif
}
Id otherPlatformId(const char* words) {
#if defined(_WIN32)
    // The mirror of platformId, with the branches exchanged. It supplies an ID that the factory
    // must refuse.
    return idFromHex(words);
#else
    return swappedHalves(idFromHex(words));
#endif
}

TEST(Vst3Module, EntriesAreCountedAndTheFactoryIsOne) {
    ASSERT_NE(factory(), nullptr);  // loads and enters the module once
#if defined(_WIN32)
    const char* enterName = "InitDll";
    const char* leaveName = "ExitDll";
    // The cast has to match the exported function's real signature, because nothing checks it and
    // a call through the wrong type is undefined. The Windows entry takes no argument; the other
    // branch's entry takes a pointer.
    auto enter = reinterpret_cast<bool (*)()>(exported(enterName));
    ASSERT_NE(enter, nullptr);
    EXPECT_TRUE(enter());
    // A binary exports its own platform's entry name only, so the other platform's must not
    // resolve.
    EXPECT_EQ(exported("ModuleEntry"), nullptr);
#else
    const char* leaveName = "ModuleExit";
    auto enterWith = reinterpret_cast<bool (*)(void*)>(exported("ModuleEntry"));
    ASSERT_NE(enterWith, nullptr);
    // The entry has to succeed even when it is handed a null pointer.
    EXPECT_TRUE(enterWith(nullptr));
    EXPECT_EQ(exported("InitDll"), nullptr);
#endif
    // This test's entry and its exit; the run's own entry stays.
    auto leave = reinterpret_cast<bool (*)()>(exported(leaveName));
    ASSERT_NE(leave, nullptr);
    EXPECT_TRUE(leave());

    using Entry = Unknown*(VST3HOST_CALL*)();
    const auto entry = reinterpret_cast<Entry>(exported("GetPluginFactory"));
    Unknown* again = entry();
    // Compared by address: a second call must hand out the same factory object, not an equal copy.
    // The call also gives its caller a reference, which the release below returns.
    EXPECT_EQ(again, factory());
    again->release();
}

TEST(Vst3Factory, NamesTheVendorAndTwoClasses) {
    Factory* f = factory3();
    ASSERT_NE(f, nullptr);
    FactoryInfo info;
    // Filling the struct with a nonzero byte keeps a field the factory never wrote from passing as
    // zero or as an empty string.
    std::memset(&info, 0x7e, sizeof info);
    ASSERT_EQ(f->getFactoryInfo(&info), ok);
    EXPECT_STREQ(info.vendor, "tallowmere");
    // Equality rather than a bit test, so bits 1 and 8, which the moduleinfo test also reads, have
    // to be clear.
    EXPECT_EQ(info.flags, 16);  // Unicode class infos
    // Fatal on a mismatch, because the loop below indexes both the factory and the expected table
    // with 0 and 1.
    ASSERT_EQ(f->countClasses(), 2);

    const struct {
        const char* cid;
        const char* category;
        const char* name;
        const char* subCategories;
    } expected[] = {
        {processorCid, "Audio Module Class", "Quorvane", "Fx|Reverb"},
        {controllerCid, "Component Controller Class", "Quorvane Controller", ""},
    };
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(expected[i].name);
        const Id cid = platformId(expected[i].cid);
        ClassInfo basic;
        ClassInfo2 full;
        ClassInfoW wide;
        std::memset(&wide, 0x7e, sizeof wide);
        ASSERT_EQ(f->getClassInfo(i, &basic), ok);
        ASSERT_EQ(f->getClassInfo2(i, &full), ok);
        ASSERT_EQ(f->getClassInfoUnicode(i, &wide), ok);
        // IDs are raw bytes that may contain zeros and have no terminator, so they are compared as
        // hex text and not as C strings.
        for (const char* id : {basic.cid, full.basics.cid, wide.cid})
            EXPECT_EQ(hexOf(id), hexOf(cid.data()));
        for (const char* category : {basic.category, full.basics.category, wide.category})
            EXPECT_STREQ(category, expected[i].category);
        // EXPECT_STREQ compares the characters, where EXPECT_EQ on two char pointers would compare
        // addresses. The wide fields go through narrow first, and its result compares by content.
        EXPECT_STREQ(basic.name, expected[i].name);
        EXPECT_STREQ(full.basics.name, expected[i].name);
        EXPECT_EQ(narrow(wide.name), expected[i].name);
        for (int32 cardinality : {basic.cardinality, full.basics.cardinality, wide.cardinality})
            EXPECT_EQ(cardinality, 0x7FFFFFFF);
        EXPECT_STREQ(full.subCategories, expected[i].subCategories);
        EXPECT_STREQ(wide.subCategories, expected[i].subCategories);  // 8-bit in both
        EXPECT_STREQ(full.vendor, "tallowmere");
        EXPECT_EQ(narrow(wide.vendor), "tallowmere");
        EXPECT_STREQ(full.version, QUORVANE_VERSION);
        EXPECT_EQ(narrow(wide.version), QUORVANE_VERSION);
        EXPECT_STREQ(full.sdkVersion, "VST 3.7.13");
        EXPECT_EQ(narrow(wide.sdkVersion), "VST 3.7.13");
        EXPECT_EQ(full.classFlags, 1u);  // distributable
        EXPECT_EQ(wide.classFlags, 1u);
    }
    // With two classes the valid indices are 0 and 1, so these are the nearest values outside on
    // either side.
    for (int32 index : {-1, 2}) {
        ClassInfo basic;
        EXPECT_EQ(f->getClassInfo(index, &basic), invalidArgument);
    }
    // Gives back the reference that came from factory3. Pointers taken from factory() are used in
    // these tests without a release.
    f->release();
}

TEST(Vst3Factory, CreatesEachClassByItsIdOnly) {
    Factory* f = factory();
    ASSERT_NE(f, nullptr);
    // The refusals differ in cause: a known class asked for an interface it lacks, the processor's
    // ID in the wrong byte order, and an ID no class has. The last asks for FUnknown, which both
    // classes answer, so only the ID can be the reason it is refused.
    const struct {
        Id cid;
        InterfaceId iid;
        tresult result;
    } cases[] = {
        {platformId(processorCid), iids::component, ok},
        {platformId(processorCid), iids::audioProcessor, ok},
        {platformId(processorCid), iids::editController, noInterface},
        {platformId(controllerCid), iids::editController, ok},
        {platformId(controllerCid), iids::component, noInterface},
        {otherPlatformId(processorCid), iids::component, noInterface},
        {platformId("00000000000000000000000000000001"), iids::funknown, noInterface},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << hexOf(c.cid.data()) << " as " << c.iid.words);
        // Starts as a non-null dummy, so the null expected after a refusal must have been written
        // by createInstance.
        void* obj = reinterpret_cast<void*>(1);
        EXPECT_EQ(f->createInstance(c.cid.data(), c.iid.id().data(), &obj), c.result);
        if (c.result == ok) {
            ASSERT_NE(obj, nullptr);
            // The caller's reference is the only one: releasing it frees the object.
            EXPECT_EQ(static_cast<Unknown*>(obj)->release(), 0u);
        } else {
            EXPECT_EQ(obj, nullptr);
        }
    }
}

// Each object answers FUnknown and every interface it implements, as the
// pointer of that interface, counted; anything else is null and no interface.
TEST(Vst3Interfaces, EachObjectAnswersWhatItImplements) {
    Instance instance;
    ASSERT_TRUE(instance.valid());
    // The processor's component and audio processor pointers belong to one object, so each must
    // lead to the other, and FUnknown comes back as the component pointer. The controller is a
    // separate object: neither side answers for the other's interfaces.
    const struct {
        const char* object;
        Unknown* asked;
        InterfaceId iid;
        Unknown* answer;  // null: refused
    } cases[] = {
        {"processor", instance.component, iids::funknown, instance.component},
        {"processor", instance.component, iids::pluginBase, instance.component},
        {"processor", instance.processor, iids::component, instance.component},
        {"processor", instance.component, iids::audioProcessor, instance.processor},
        {"processor", instance.component, iids::editController, nullptr},
        {"processor", instance.component, iids::connectionPoint, nullptr},
        {"controller", instance.controller, iids::funknown, instance.controller},
        {"controller", instance.controller, iids::pluginBase, instance.controller},
        {"controller", instance.controller, iids::editController, instance.controller},
        {"controller", instance.controller, iids::audioProcessor, nullptr},
        {"factory", factory(), iids::factory, factory()},
        {"factory", factory(), iids::factory2, factory()},
        {"factory", factory(), iids::funknown, factory()},
        {"factory", factory(), iids::component, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.object << " asked for " << c.iid.words);
        void* obj = reinterpret_cast<void*>(1);
        const tresult result = c.asked->queryInterface(c.iid.id().data(), &obj);
        EXPECT_EQ(static_cast<Unknown*>(obj), c.answer);
        if (c.answer) {
            EXPECT_EQ(result, ok);
            // Counted: one more than before, and back after the release.
            const uint32 counted = c.answer->addRef();
            // With n references before the query, the answer makes n + 1 and addRef returns n + 2.
            // The two releases then return n + 1 and n, the second giving back the reference
            // queryInterface handed out.
            EXPECT_EQ(c.answer->release(), counted - 1);
            EXPECT_EQ(c.answer->release(), counted - 2);
        } else {
            EXPECT_EQ(result, noInterface);
        }
    }
}

#if QUORVANE_MODULEINFO_CHECK
// What a host may read instead of loading the binary: the same classes, names,
// vendor and version as the factory's.
TEST(Vst3Bundle, ModuleInfoSaysWhatTheFactorySays) {
    std::ifstream file(std::string(QUORVANE_VST3_BUNDLE) + "/Contents/Resources/moduleinfo.json");
    ASSERT_TRUE(file) << "no moduleinfo.json in " << QUORVANE_VST3_BUNDLE;
    // parse throws on malformed JSON, and at() below throws on a missing key, so either one ends
    // the test instead of comparing a default value.
    const nlohmann::json info = nlohmann::json::parse(file);
    Factory* f = factory3();
    ASSERT_NE(f, nullptr);
    FactoryInfo factoryInfo;
    ASSERT_EQ(f->getFactoryInfo(&factoryInfo), ok);
    EXPECT_EQ(info.at("Name"), "Quorvane");
    EXPECT_EQ(info.at("Version"), QUORVANE_VERSION);
    const auto& fi = info.at("Factory Info");
    EXPECT_EQ(fi.at("Vendor"), factoryInfo.vendor);
    EXPECT_EQ(fi.at("URL"), factoryInfo.url);
    EXPECT_EQ(fi.at("E-Mail"), factoryInfo.email);
    // The factory packs its flags into one integer while the JSON has a boolean for each. Flags of
    // 16 give true for Unicode and false for the two below, since 16 & 1 and 16 & 8 are both 0.
    EXPECT_EQ(fi.at("Flags").at("Unicode"), (factoryInfo.flags & 16) != 0);
    EXPECT_EQ(fi.at("Flags").at("Classes Discardable"), (factoryInfo.flags & 1) != 0);
    EXPECT_EQ(fi.at("Flags").at("Component Non Discardable"), (factoryInfo.flags & 8) != 0);

    const auto& classes = info.at("Classes");
    // Entries are paired by index, so the JSON must list as many classes as the factory, and in
    // the same order.
    ASSERT_EQ(classes.size(), static_cast<std::size_t>(f->countClasses()));
    for (int i = 0; i < f->countClasses(); ++i) {
        ClassInfo2 c;
        ASSERT_EQ(f->getClassInfo2(i, &c), ok);
        const auto& entry = classes.at(i);
        SCOPED_TRACE(c.basics.name);
        // Written as the four words on every platform.
        ASSERT_EQ(entry.at("CID").get<std::string>().size(), 32u);
        // The JSON text is in word order but the factory's ID is in platform order, so the text is
        // converted before the bytes are compared.
        EXPECT_EQ(hexOf(platformId(entry.at("CID").get<std::string>().c_str()).data()),
                  hexOf(c.basics.cid));
        EXPECT_EQ(entry.at("Category"), c.basics.category);
        EXPECT_EQ(entry.at("Name"), c.basics.name);
        EXPECT_EQ(entry.at("Vendor"), c.vendor);
        EXPECT_EQ(entry.at("Version"), c.version);
        EXPECT_EQ(entry.at("SDKVersion"), c.sdkVersion);
        EXPECT_EQ(entry.at("Class Flags"), c.classFlags);
        EXPECT_EQ(entry.at("Cardinality"), c.basics.cardinality);
        // Rebuilds the factory's single string from the JSON list: "Fx" is added without a
        // separator because joined is still empty, then "|Reverb" makes "Fx|Reverb". An empty list
        // leaves joined empty.
        std::string joined;
        for (const auto& sub : entry.at("Sub Categories"))
            joined += (joined.empty() ? "" : "|") + sub.get<std::string>();
        EXPECT_EQ(joined, c.subCategories);
        // The key has to be present as well as empty, since at() throws without it.
        EXPECT_TRUE(entry.at("Snapshots").empty());
    }
    f->release();
}
#endif

}  // namespace
