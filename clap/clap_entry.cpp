// The library's only export, `clap_entry`: its plug-in factory makes the one
// plug-in of the library, and its preset discovery factory lists the
// plug-in's five programs as presets inside the library, loaded through the
// plug-in's preset-load extension by their program number.
#include <atomic>
#include <cstring>
#include <new>
#include <string>

#include "clap/clap_preset_discovery.h"
#include "clap/plugin_descriptor.h"
#include "clap/plugin_instance.h"
#include "formats/plugin_description.h"

namespace clap::adapter {
namespace {

// init calls not yet matched by deinit; the factories answer only in between.
std::atomic<int> initCount{0};

// True while at least one init call is still unmatched by deinit; the relaxed load only reads the
// counter and orders nothing else.
bool initialised() { return initCount.load(std::memory_order_relaxed) > 0; }

// Any non-null factory reports exactly one plug-in, which matches descriptorAt answering only
// index 0.
std::uint32_t CLAP_CALL pluginCount(const PluginFactory* factory) { return factory != nullptr ? 1 : 0; }

const PluginDescriptor* CLAP_CALL descriptorAt(const PluginFactory* factory, std::uint32_t index) {
    return factory != nullptr && index == 0 ? &pluginDescriptor() : nullptr;
}

const Plugin* CLAP_CALL createPlugin(const PluginFactory* factory, const Host* host, const char* pluginId) {
    // The host must ask by the exact id of the one descriptor; a null or different id returns null
    // before any instance is made.
    if (factory == nullptr || pluginId == nullptr || std::strcmp(pluginId, pluginDescriptor().id) != 0) return nullptr;
    return PluginInstance::create(host);
}

constexpr PluginFactory kPluginFactory{pluginCount, descriptorAt, createPlugin};

// The one preset provider: the programs inside the library.
struct ProviderStorage {
    // The id and name are members declared before descriptor, so they are built first and the
    // descriptor's c_str pointers stay valid as long as the storage lives.
    std::string id = pluginIdFor(kPluginName) + ".presets";
    std::string name = std::string(kPluginName) + " presets";
    PresetProviderDescriptor descriptor{kInterfaceVersion, id.c_str(), name.c_str(), formats::kVendor.data()};
};

const PresetProviderDescriptor& providerDescriptor() {
    // Built once on first use and kept for the program's life, so hosts may hold the returned
    // pointers.
    static const ProviderStorage storage;
    return storage.descriptor;
}

// The host only ever sees record; its providerData points back to this whole object, which is how
// the callbacks reach the indexer.
struct Provider {
    PresetProvider record;
    const PresetIndexer* indexer;
};

const PresetIndexer* indexerOf(const PresetProvider* provider) {
    return provider != nullptr ? static_cast<const Provider*>(provider->providerData)->indexer : nullptr;
}

bool CLAP_CALL providerInit(const PresetProvider* provider) {
    const PresetIndexer* indexer = indexerOf(provider);
    if (indexer == nullptr || indexer->declareLocation == nullptr) return false;
    // One location of plug-in kind with a null location string, marked as factory content;
    // providerMetadata refuses any other kind.
    const PresetLocation location{kPresetIsFactoryContent, kPluginName.data(), kPresetLocationPlugin, nullptr};
    return indexer->declareLocation(indexer, &location);
}

void CLAP_CALL providerDestroy(const PresetProvider* provider) {
    // Frees the object made in createProvider, so the record pointer the host held is no longer
    // valid.
    if (provider != nullptr) delete static_cast<const Provider*>(provider->providerData);
}

bool CLAP_CALL providerMetadata(const PresetProvider* provider, std::uint32_t kind, const char*,
                                const PresetMetadataReceiver* receiver) {
    const formats::PluginDescription* description = formats::pluginDescription();
    if (provider == nullptr || kind != kPresetLocationPlugin || receiver == nullptr ||
        receiver->beginPreset == nullptr || description == nullptr) {
        return false;
    }
    const UniversalPluginId plugin{"clap", pluginDescriptor().id};
    try {
        // Program p gets the key presetLoadKey(p), e.g. 0 to size - 1 for a list of that size; a
        // false from beginPreset stops the listing, yet the call still reports success.
        for (std::size_t p = 0; p < description->programs.size(); ++p) {
            const std::string key = presetLoadKey(static_cast<std::int32_t>(p));
            if (!receiver->beginPreset(receiver, description->programs[p].name.c_str(), key.c_str())) break;
            if (receiver->addPluginId != nullptr) receiver->addPluginId(receiver, &plugin);
        }
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

const void* CLAP_CALL providerExtension(const PresetProvider*, const char*) { return nullptr; }

std::uint32_t CLAP_CALL providerCount(const PresetDiscoveryFactory* factory) { return factory != nullptr ? 1 : 0; }

const PresetProviderDescriptor* CLAP_CALL providerAt(const PresetDiscoveryFactory* factory, std::uint32_t index) {
    return factory != nullptr && index == 0 ? &providerDescriptor() : nullptr;
}

const PresetProvider* CLAP_CALL createProvider(const PresetDiscoveryFactory* factory, const PresetIndexer* indexer,
                                               const char* providerId) {
    if (factory == nullptr || indexer == nullptr || providerId == nullptr ||
        std::strcmp(providerId, providerDescriptor().id) != 0) {
        return nullptr;
    }
    // With nothrow, a failed allocation gives null instead of throwing, and that null is returned
    // to the host.
    auto* provider = new (std::nothrow) Provider{{&providerDescriptor(), nullptr, providerInit, providerDestroy,
                                                  providerMetadata, providerExtension},
                                                 indexer};
    if (provider == nullptr) return nullptr;
    // The object's own address is known only after it is created, so the back pointer is set here.
    provider->record.providerData = provider;
    return &provider->record;
}

constexpr PresetDiscoveryFactory kPresetDiscoveryFactory{providerCount, providerAt, createProvider};

bool CLAP_CALL init(const char*) {
    // The path argument is ignored; every call counts, and init never fails.
    initCount.fetch_add(1, std::memory_order_relaxed);
    return true;
}

void CLAP_CALL deinit() {
    int count = initCount.load(std::memory_order_relaxed);
    // On failure compare_exchange_weak reloads count and the loop retries, and it stops at zero,
    // so an extra deinit never drives the counter below zero.
    while (count > 0 && !initCount.compare_exchange_weak(count, count - 1, std::memory_order_relaxed)) {
    }
}

const void* CLAP_CALL getFactory(const char* id) {
    if (!initialised() || id == nullptr) return nullptr;
    if (std::strcmp(id, kPluginFactoryId) == 0) return &kPluginFactory;
    // The final and draft preset discovery IDs both return the same table.
    if (std::strcmp(id, kPresetDiscoveryFactoryId) == 0 || std::strcmp(id, kPresetDiscoveryFactoryDraftId) == 0) {
        return &kPresetDiscoveryFactory;
    }
    return nullptr;
}

}  // namespace
}  // namespace clap::adapter

// Its address is what hosts look up; the name is fixed by the interface.
extern "C" __attribute__((visibility("default"))) const clap::PluginEntry clap_entry{
    // The fields are in order: interface version, init, deinit and factory lookup.
    clap::kInterfaceVersion, clap::adapter::init, clap::adapter::deinit, clap::adapter::getFactory};
