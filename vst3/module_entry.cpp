// The module entries of a VST 3 plug-in library: the factory that describes
// the one plug-in class and makes its instances, and the load and unload
// calls hosts make around it. VST3_PLUGIN_NAME names the plug-in; the build
// sets it for each library.
#include <algorithm>
#include <atomic>
#include <string_view>

#include "formats/plugin_facts.h"
#include "formats/suite_version.h"
#include "vst3/plugin_component.h"
#include "vst3/plugin_identity.h"
#include "vst3/vst3_strings.h"

namespace vst3 {
namespace {

constexpr std::string_view kPluginName = VST3_PLUGIN_NAME;
constexpr bool namesAPlugin(std::string_view name) {
    for (const auto& plugin : formats::kPluginFacts)
        if (plugin.name == name) return true;
    return false;
}
static_assert(namesAPlugin(kPluginName), "VST3_PLUGIN_NAME names no plug-in of the suite");
constexpr const formats::PluginFacts* kFacts = formats::findPluginFacts(kPluginName);
constexpr Uid kClassId = classIdFromVst2(kFacts->vst2UniqueId, kPluginName);

// The fields every class info shares. Component and controller are one
// object, so the class is not distributable (its flags stay 0).
template <class Info>
void describeClass(Info& info) {
    std::copy(kClassId.bytes.begin(), kClassId.bytes.end(), info.cid);
    info.cardinality = kManyInstances;
    copyAscii(kVstAudioEffectClass, info.category);
    if constexpr (requires { info.subCategories; }) copyAscii(subCategories(*kFacts), info.subCategories);
}

// One factory for the library's lifetime: it is never freed, so its
// reference count is not kept.
class PluginFactory final : public IPluginFactory3 {
public:
    tresult VST3_METHOD queryInterface(const char* interfaceId, void** obj) override {
        if (obj == nullptr) return kInvalidArgument;
        *obj = nullptr;
        if (interfaceId == nullptr) return kInvalidArgument;
        if (!FUnknown::iid.matches(interfaceId) && !IPluginFactory::iid.matches(interfaceId) && !IPluginFactory2::iid.matches(interfaceId) &&
            !IPluginFactory3::iid.matches(interfaceId)) {
            return kNoInterface;
        }
        *obj = static_cast<IPluginFactory3*>(this);
        return kResultOk;
    }
    uint32 VST3_METHOD addRef() override { return 1; }
    uint32 VST3_METHOD release() override { return 1; }

    tresult VST3_METHOD getFactoryInfo(PFactoryInfo* info) override {
        if (info == nullptr) return kInvalidArgument;
        *info = PFactoryInfo{};
        copyAscii(formats::kVendor, info->vendor);
        copyAscii(formats::kVendorUrl, info->url);
        copyAscii(formats::kVendorEmail, info->email);
        info->flags = PFactoryInfo::kUnicode;
        return kResultOk;
    }

    int32 VST3_METHOD countClasses() override { return 1; }

    tresult VST3_METHOD getClassInfo(int32 index, PClassInfo* info) override {
        if (info == nullptr || index != 0) return kInvalidArgument;
        *info = PClassInfo{};
        describeClass(*info);
        copyAscii(kPluginName, info->name);
        return kResultOk;
    }

    tresult VST3_METHOD getClassInfo2(int32 index, PClassInfo2* info) override {
        if (info == nullptr || index != 0) return kInvalidArgument;
        *info = PClassInfo2{};
        describeClass(*info);
        copyAscii(kPluginName, info->name);
        copyAscii(formats::kVendor, info->vendor);
        copyAscii(formats::kVersion, info->version);
        copyAscii(kSdkVersion, info->sdkVersion);
        return kResultOk;
    }

    tresult VST3_METHOD getClassInfoUnicode(int32 index, PClassInfoW* info) override {
        if (info == nullptr || index != 0) return kInvalidArgument;
        *info = PClassInfoW{};
        describeClass(*info);
        copyUtf16(kPluginName, info->name);
        copyUtf16(formats::kVendor, info->vendor);
        copyUtf16(formats::kVersion, info->version);
        copyUtf16(kSdkVersion, info->sdkVersion);
        return kResultOk;
    }

    tresult VST3_METHOD createInstance(FIDString cid, FIDString interfaceId, void** obj) override {
        if (obj == nullptr) return kInvalidArgument;
        *obj = nullptr;
        if (cid == nullptr || interfaceId == nullptr) return kInvalidArgument;
        if (!kClassId.matches(cid)) return kNoInterface;
        PluginComponent* component = PluginComponent::create();
        if (component == nullptr) return kOutOfMemory;
        const tresult result = component->queryInterface(interfaceId, obj);
        component->release();  // the answered interface holds the only reference, or none is left
        return result;
    }

    tresult VST3_METHOD setHostContext(FUnknown*) override { return kResultOk; }
};

PluginFactory factory;
std::atomic<int> moduleEntries{0};

bool enterModule() {
    moduleEntries.fetch_add(1, std::memory_order_relaxed);
    return true;
}

// Unbalanced exits are refused rather than counted below zero.
bool exitModule() {
    int entries = moduleEntries.load(std::memory_order_relaxed);
    while (entries > 0 && !moduleEntries.compare_exchange_weak(entries, entries - 1, std::memory_order_relaxed)) {
    }
    return entries > 0;
}

}  // namespace
}  // namespace vst3

// The exports, under their plain names: 32-bit Windows would decorate the
// names of stdcall functions, so each symbol is named explicitly and the
// module definition file exports it under the plain name.
#if defined(_WIN32) && !defined(_WIN64)
#define VST3_EXPORT_NAME(name) "_" #name
#else
#define VST3_EXPORT_NAME(name) #name
#endif
#define VST3_EXPORT extern "C" __attribute__((visibility("default")))

VST3_EXPORT vst3::IPluginFactory* VST3_METHOD vst3GetPluginFactory() __asm__(VST3_EXPORT_NAME(GetPluginFactory));
VST3_EXPORT vst3::IPluginFactory* VST3_METHOD vst3GetPluginFactory() { return &vst3::factory; }

#if defined(_WIN32)
VST3_EXPORT bool VST3_METHOD vst3InitDll() __asm__(VST3_EXPORT_NAME(InitDll));
VST3_EXPORT bool VST3_METHOD vst3ExitDll() __asm__(VST3_EXPORT_NAME(ExitDll));
VST3_EXPORT bool VST3_METHOD vst3InitDll() { return vst3::enterModule(); }
VST3_EXPORT bool VST3_METHOD vst3ExitDll() { return vst3::exitModule(); }
#else
VST3_EXPORT bool ModuleEntry(void*) { return vst3::enterModule(); }
VST3_EXPORT bool ModuleExit() { return vst3::exitModule(); }
#endif
