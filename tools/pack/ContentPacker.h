#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "formats/LanguageSourceData.h"
#include "formats/ProductModule.h"
#include "tools/pack/CatalogueModels.h"
#include "tools/pack/ModelClips.h"
#include "tools/pack/PackError.h"
#include "tools/pack/PackOutput.h"

// What the steps of one packing run share.
struct PackContext {
    std::filesystem::path source;  // the content author's folder
    std::filesystem::path root;    // the service root being built
    std::filesystem::path cache;  // made pictures and clips: root/.pack, or $FIXLANE_PACK_CACHE; never served
    PackOutput output;
    std::optional<ProductModule> catalogue;
    std::vector<CatalogueModel> models;  // every model and type of the catalogue, with keys
    std::optional<LanguageSourceData> language;
    std::vector<std::string> warnings;
    std::vector<std::filesystem::path> usedCache;  // cache files this run relies on
    // Clips drawn from the models: 1280x720 at 30 frames/s, or $FIXLANE_PACK_CLIP_FORMAT
    // ("320x180@10", for the tests' quick packing).
    ModelClips::Format clipFormat;
};

// A step reads its sources from context.source and adds what it makes to context.output; false
// with the file at fault and the reason stops the run before anything is written.
using PackStep = std::function<bool(PackContext&, PackError*)>;

// Builds a content service root from a folder of sources a content author can edit:
//
//   catalogue.json   the catalogue file            -> bucket/ProductsData_v1.5.4.json
//   language.json    the language file             -> lang/VornFixlane_3.json
//   pictures.json    recipes for drawn pictures    -> bucket/ProductImgage/<name>.png, and
//   pictures/*.png   pictures used as they are        bucket/PositionImage/<name>.png for positions
//   versions.json    package versions per model    -> bucket/BundleVersion/<model key>.json
//   packages.json    content packages per model    -> content/<key>_<n>.json, .zip, A-<key>_<n>.corvex
//   clips.json       clips drawn with ffmpeg       -> welcome/<name>.mp4, clips/<folder>/<name>.mp4
//   files/<folder>/  copied as they are            -> <folder>/ (bucket, content, lang, clips, welcome)
//
// Every source is checked first; a malformed one fails the run with its file and the reason, and the
// root is left as it was. Running again over the same sources leaves the root unchanged. Later
// kinds of content (step clips) come in as further steps.
class ContentPacker {
public:
    static constexpr const char* kCatalogueName = "ProductsData_v1.5.4.json";
    static constexpr const char* kLanguageName = "VornFixlane_3.json";

    ContentPacker();  // with the standard steps, in the order above
    void AddStep(std::string name, PackStep step);

    struct Result {
        bool ok = false;
        PackError error;
        std::vector<std::string> warnings;
        PackOutput::Stats stats;
    };
    Result Pack(const std::filesystem::path& source, const std::filesystem::path& root) const;

    // Every problem of a source folder at once, each with its file and path, without drawing or
    // writing anything: the catalogue, language and versions files as packing reads them (the
    // first fault of each), catalogue models that would have no picture, and every problem of
    // packages.json (PackagePacker::Check). Empty for a source that packs.
    static std::vector<PackError> Check(const std::filesystem::path& source);

    static bool PackCatalogue(PackContext& ctx, PackError* error);
    static bool PackLanguage(PackContext& ctx, PackError* error);
    static bool PackPictures(PackContext& ctx, PackError* error);
    static bool PackVersions(PackContext& ctx, PackError* error);
    static bool PackClips(PackContext& ctx, PackError* error);
    static bool PackFiles(PackContext& ctx, PackError* error);

private:
    std::vector<std::pair<std::string, PackStep>> steps_;
};
