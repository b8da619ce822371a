// Our own declarations of CLAP's preset discovery factory: a host that
// indexes presets without making an instance asks the factory for providers,
// each of which declares where its presets live and, for each location, lists
// the presets with their names and the keys the preset-load extension takes.
// Layouts are checked at the end, as in clap_interface.h.
#pragma once

#include "clap/clap_interface.h"

namespace clap {

inline constexpr char kPresetDiscoveryFactoryId[] = "clap.preset-discovery-factory/2";
// The same factory under its draft ID, which hosts of that time ask for.
inline constexpr char kPresetDiscoveryFactoryDraftId[] = "clap.preset-discovery-factory/draft-2";

enum PresetLocationKind : std::uint32_t {
    kPresetLocationFile = 0,
    kPresetLocationPlugin = 1,  // presets inside the plug-in library; the location is null
};

enum PresetFlags : std::uint32_t {
    kPresetIsFactoryContent = 1u << 0,
    kPresetIsUserContent = 1u << 1,
    kPresetIsDemoContent = 1u << 2,
    kPresetIsFavorite = 1u << 3,
};

using Timestamp = std::uint64_t;  // seconds since 1970; 0 when unknown

extern "C" {

// A plug-in of any format: its interface name ("clap", "vst2", ...) and ID.
struct UniversalPluginId {
    const char* abi;
    const char* id;
};

// What the host gives a provider to report the presets of one location.
struct PresetMetadataReceiver {
    void* receiverData;
    void(CLAP_CALL* onError)(const PresetMetadataReceiver* receiver, std::int32_t osError, const char* message);
    // Starts a preset; false: report no more.
    bool(CLAP_CALL* beginPreset)(const PresetMetadataReceiver* receiver, const char* name, const char* loadKey);
    void(CLAP_CALL* addPluginId)(const PresetMetadataReceiver* receiver, const UniversalPluginId* pluginId);
    void(CLAP_CALL* setSoundpackId)(const PresetMetadataReceiver* receiver, const char* soundpackId);
    void(CLAP_CALL* setFlags)(const PresetMetadataReceiver* receiver, std::uint32_t flags);
    void(CLAP_CALL* addCreator)(const PresetMetadataReceiver* receiver, const char* creator);
    void(CLAP_CALL* setDescription)(const PresetMetadataReceiver* receiver, const char* description);
    void(CLAP_CALL* setTimestamps)(const PresetMetadataReceiver* receiver, Timestamp created, Timestamp modified);
    void(CLAP_CALL* addFeature)(const PresetMetadataReceiver* receiver, const char* feature);
    void(CLAP_CALL* addExtraInfo)(const PresetMetadataReceiver* receiver, const char* key, const char* value);
};

struct PresetFiletype {
    const char* name;
    const char* description;
    const char* fileExtension;  // without the dot
};

struct PresetLocation {
    std::uint32_t flags;  // PresetFlags
    const char* name;
    std::uint32_t kind;    // PresetLocationKind
    const char* location;  // a path, or null for kPresetLocationPlugin
};

struct PresetSoundpack {
    std::uint32_t flags;
    const char* id;
    const char* name;
    const char* description;
    const char* homepageUrl;
    const char* vendor;
    const char* imagePath;
    Timestamp releaseTimestamp;
};

struct PresetProviderDescriptor {
    Version clapVersion;
    const char* id;
    const char* name;
    const char* vendor;
};

// Not thread-safe: one host thread at a time.
struct PresetProvider {
    const PresetProviderDescriptor* desc;
    void* providerData;
    // Declares the locations (and file types, sound packs) to the indexer.
    bool(CLAP_CALL* init)(const PresetProvider* provider);
    void(CLAP_CALL* destroy)(const PresetProvider* provider);
    bool(CLAP_CALL* getMetadata)(const PresetProvider* provider, std::uint32_t locationKind, const char* location,
                                 const PresetMetadataReceiver* receiver);
    const void*(CLAP_CALL* getExtension)(const PresetProvider* provider, const char* extensionId);
};

// The host's side of a provider.
struct PresetIndexer {
    Version clapVersion;
    const char* name;
    const char* vendor;
    const char* url;
    const char* version;
    void* indexerData;
    bool(CLAP_CALL* declareFiletype)(const PresetIndexer* indexer, const PresetFiletype* filetype);
    bool(CLAP_CALL* declareLocation)(const PresetIndexer* indexer, const PresetLocation* location);
    bool(CLAP_CALL* declareSoundpack)(const PresetIndexer* indexer, const PresetSoundpack* soundpack);
    const void*(CLAP_CALL* getExtension)(const PresetIndexer* indexer, const char* extensionId);
};

// Every call is [thread-safe].
struct PresetDiscoveryFactory {
    std::uint32_t(CLAP_CALL* count)(const PresetDiscoveryFactory* factory);
    const PresetProviderDescriptor*(CLAP_CALL* getDescriptor)(const PresetDiscoveryFactory* factory,
                                                              std::uint32_t index);
    const PresetProvider*(CLAP_CALL* create)(const PresetDiscoveryFactory* factory, const PresetIndexer* indexer,
                                             const char* providerId);
};

}  // extern "C"

namespace layout {

static_assert(sizeof(UniversalPluginId) == pointers(2));
static_assert(sizeof(PresetMetadataReceiver) == pointers(11));
static_assert(sizeof(PresetFiletype) == pointers(3));
static_assert(offsetof(PresetLocation, name) == pick(4, 8));
static_assert(offsetof(PresetLocation, kind) == pick(8, 16));
static_assert(offsetof(PresetLocation, location) == pick(12, 24));
static_assert(sizeof(PresetLocation) == pick(16, 32));
static_assert(offsetof(PresetSoundpack, imagePath) == pick(24, 48));
static_assert(offsetof(PresetSoundpack, releaseTimestamp) == pick(32, 56));
static_assert(sizeof(PresetSoundpack) == pick(40, 64));
static_assert(offsetof(PresetProviderDescriptor, id) == pick(12, 16));
static_assert(sizeof(PresetProviderDescriptor) == pick(24, 40));
static_assert(sizeof(PresetProvider) == pointers(6));
static_assert(offsetof(PresetIndexer, indexerData) == pick(28, 48));
static_assert(offsetof(PresetIndexer, getExtension) == pick(44, 80));
static_assert(sizeof(PresetIndexer) == pick(48, 88));
static_assert(sizeof(PresetDiscoveryFactory) == pointers(3));

}  // namespace layout
}  // namespace clap
