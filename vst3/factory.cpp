// The factory (IPluginFactory, 2 and 3): what hosts list without making an
// instance, and createInstance for the processor and the controller.
#include "vst3/factory.h"

#include <new>

#include "product/identity.h"
#include "product/texts.h"
#include "vst3/classes.h"
#include "vst3/controller.h"
#include "vst3/processor.h"
#include "vst3/texts.h"
#include "vst3/unknown.h"

namespace quorvane::vst3 {
namespace {

template <int size>
void copyInto(char (&destination)[size], const char* source) {
    copyText(destination, source, size - 1);
}
template <int size>
void copyInto(char16 (&destination)[size], const char* source) {
    copyWide(destination, source, size - 1);
}

// The fields all three class infos share, in whatever text width they hold.
template <typename Info>
void describeBasics(const ClassDescription& c, Info& info) {
    c.uid.copyTo(info.cid);
    info.cardinality = kManyInstances;
    copyInto(info.category, c.category);
    copyInto(info.name, c.name);
}

template <typename Info>
void describeFully(const ClassDescription& c, Info& info) {
    describeBasics(c, info);
    // The processor never reaches into the controller: they may run apart.
    info.classFlags = kDistributable;
    copyInto(info.subCategories, c.subCategories);
    copyInto(info.vendor, vendorName);
    copyInto(info.version, versionString);
    copyInto(info.sdkVersion, sdkVersion);
}

class Factory final : public IPluginFactory3 {
public:
    tresult QUORVANE_VST3_CALL queryInterface(const TUID iid, void** obj) override {
        if (!obj) return kInvalidArgument;
        const bool known = FUnknown::iid == iid || IPluginFactory::iid == iid ||
                           IPluginFactory2::iid == iid || IPluginFactory3::iid == iid;
        return handOut(known ? this : nullptr, obj);
    }
    // Counted as hosts expect, but never freed: the module holds the one factory.
    uint32 QUORVANE_VST3_CALL addRef() override { return references.add(); }
    uint32 QUORVANE_VST3_CALL release() override { return references.drop(); }

    tresult QUORVANE_VST3_CALL getFactoryInfo(PFactoryInfo* info) override {
        if (!info) return kInvalidArgument;
        copyInto(info->vendor, vendorName);
        copyInto(info->url, "");
        copyInto(info->email, "");
        info->flags = kFactoryUnicode;
        return kResultOk;
    }

    int32 QUORVANE_VST3_CALL countClasses() override { return classCount; }

    tresult QUORVANE_VST3_CALL getClassInfo(int32 index, PClassInfo* info) override {
        if (!info || index < 0 || index >= classCount) return kInvalidArgument;
        describeBasics(classes[index], *info);
        return kResultOk;
    }

    tresult QUORVANE_VST3_CALL getClassInfo2(int32 index, PClassInfo2* info) override {
        if (!info || index < 0 || index >= classCount) return kInvalidArgument;
        describeFully(classes[index], *info);
        return kResultOk;
    }

    tresult QUORVANE_VST3_CALL getClassInfoUnicode(int32 index, PClassInfoW* info) override {
        if (!info || index < 0 || index >= classCount) return kInvalidArgument;
        describeFully(classes[index], *info);
        return kResultOk;
    }

    tresult QUORVANE_VST3_CALL setHostContext(FUnknown*) override { return kNotImplemented; }

    // The new object's own reference is given up once the interface asked for
    // holds one: an unknown interface leaves nothing behind.
    tresult QUORVANE_VST3_CALL createInstance(FIDString cid, FIDString iid, void** obj) override {
        if (!obj) return kInvalidArgument;
        *obj = nullptr;
        if (!cid || !iid) return kInvalidArgument;
        FUnknown* made = nullptr;
        if (processorUid == cid) {
            made = static_cast<IComponent*>(Processor::create());
        } else if (controllerUid == cid) {
            made = new (std::nothrow) Controller();
        } else {
            return kNoInterface;
        }
        if (!made) return kOutOfMemory;
        const tresult result = made->queryInterface(iid, obj);
        made->release();
        return result;
    }

private:
    ReferenceCount references;
};

}  // namespace

IPluginFactory* pluginFactory() {
    static Factory factory;
    factory.addRef();
    return &factory;
}

}  // namespace quorvane::vst3
