/*
 * Builds the content root from a source folder, or only checks that folder. Pack runs the steps in
 * the order they were added, each working on one shared PackContext, and commits the collected
 * output when all have passed; the first failing step ends the run. The catalogue step goes first
 * because it fills the catalogue and the model list that later steps read. Check runs three of the
 * steps without a commit and gathers their errors. Errors stop a step, while warnings just travel
 * along to the result.
 */
#include "tools/pack/ContentPacker.h"
#include "tools/pack/PackagePacker.h"

#include <stb/stb_image.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <nlohmann/json.hpp>
#include <set>

#include "codec/Json.h"
#include "formats/BuiltInTexts.h"
#include "formats/LanguageEnum.h"
#include "formats/ProductTools_enum.h"
#include "tools/pack/ClipMaker.h"
#include "tools/pack/ModelPictures.h"
#include "tools/pack/PicturePainter.h"

namespace fs = std::filesystem;
using Json = nlohmann::json;

namespace {

constexpr const char* kCatalogueSource = "catalogue.json";
constexpr const char* kLanguageSource = "language.json";
constexpr const char* kPictureRecipes = "pictures.json";
constexpr const char* kPictureFolder = "pictures";
constexpr const char* kVersionsSource = "versions.json";
constexpr const char* kClipsSource = "clips.json";
constexpr const char* kFilesFolder = "files";
// Catalogue pictures of a machine: the size of the drawn ones, which the model panels are laid out
// for.
constexpr int kModelPictureWidth = PicturePainter::kWidth;
constexpr int kModelPictureHeight = PicturePainter::kHeight;

// Returns false in every case, so a step can report and leave in one statement.
bool Fail(PackError* error, std::string file, std::string reason) {
    if (error) *error = {std::move(file), std::move(reason)};
    return false;
}

// A name that becomes one file name in the root: no separators, not hidden, no "..".
bool IsFileName(const std::string& name) {
    if (name.empty() || name.front() == '.' || name.find("..") != std::string::npos) return false;
    return std::none_of(name.begin(), name.end(), [](char c) {
        auto u = static_cast<unsigned char>(c);
        return c == '/' || c == '\\' || u < 0x20 || u == 0x7F;
    });
}

// Reads a JSON source that must be an object; none (with `error`) when absent-but-required,
// unreadable or malformed. `present` tells the caller whether the file exists.
std::optional<Json> ReadJsonObject(const PackContext& ctx, const char* name, bool required, PackError* error,
                                   bool* present) {
    fs::path p = ctx.source / name;
    std::error_code ec;
    *present = fs::exists(p, ec);
    // A missing optional file returns none with no error set, so callers must look at present as
    // well: present without a value is the failure.
    if (!*present) {
        if (required) Fail(error, name, "missing");
        return std::nullopt;
    }
    auto text = ReadWholeFile(p);
    if (!text) {
        Fail(error, name, "cannot be read");
        return std::nullopt;
    }
    // Parsing without exceptions gives a discarded value but no reason, so broken text goes
    // through JsonUtility::Parse a second time just for the message.
    auto j = Json::parse(*text, nullptr, false);
    if (j.is_discarded()) {
        std::string why;
        JsonUtility::Parse(*text, &why);
        Fail(error, name, "is not valid JSON: " + why);
        return std::nullopt;
    }
    if (!j.is_object()) {
        Fail(error, name, "must hold a JSON object");
        return std::nullopt;
    }
    return j;
}

// An absent key gives the fallback and counts as success. None means the key holds something other
// than a string, JSON null included, and the error is already set, so callers test for none and
// not for an empty text.
std::optional<std::string> Text(const Json& j, const char* key, const std::string& where, const char* file,
                                PackError* error, const std::string& fallback = {}) {
    auto it = j.find(key);
    if (it == j.end()) return fallback;
    if (!it->is_string()) {
        Fail(error, file, where + "." + key + " must be a string");
        return std::nullopt;
    }
    return it->get<std::string>();
}

bool HasPngSignature(const std::string& bytes) {
    static constexpr unsigned char kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    // char may be signed, so 0x89 in the data could read as a negative number; both sides are
    // compared as unsigned char.
    return bytes.size() >= 8 &&
           std::equal(kSignature, kSignature + 8, bytes.begin(),
                      [](unsigned char a, char b) { return a == static_cast<unsigned char>(b); });
}

// Width and height of a PNG whose header reads, or none.
std::optional<std::pair<int, int>> PngSize(const std::string& bytes) {
    int x = 0, y = 0, comp = 0;
    // stb takes the length as an int, hence the INT_MAX test before the cast. stbi_info reads the
    // size from the header without decoding the pixels.
    if (!HasPngSignature(bytes) || bytes.size() > INT_MAX ||
        !stbi_info_from_memory(reinterpret_cast<const unsigned char*>(bytes.data()),
                               static_cast<int>(bytes.size()), &x, &y, &comp))
        return std::nullopt;
    return std::pair{x, y};
}

// ----- catalogue -------------------------------------------------------------------------------

bool CheckModel(const ModelType& m, const std::string& where, bool isType, PackContext& ctx,
                PackError* error) {
    // An empty picture name is a warning here and the entry goes on without that picture;
    // ContentPacker::Check turns a missing ModelImageName of an active entry into a problem. A
    // name that is given becomes a file name in the root, so it must be a plain one.
    for (const std::string* name : {&m.ModelImageName, &m.ModelPositionImageName}) {
        if (name->empty()) {
            ctx.warnings.push_back(std::string(kCatalogueSource) + ": " + where + " has no " +
                                   (name == &m.ModelImageName ? "ModelImageName" : "ModelPositionImageName"));
            continue;
        }
        if (!IsFileName(*name))
            return Fail(error, kCatalogueSource,
                        where + ": picture name \"" + *name + "\" is not a plain file name");
    }
    if (m.ModelName.empty()) return Fail(error, kCatalogueSource, where + ".ModelName is empty");
    // The tools group, the active flag and the type list are checked on the model's own entry, so
    // a type is done once its pictures and name have passed.
    if (isType) return true;
    if (!m.ModelToolsGroupName.empty() && !ProductToolsFromName(m.ModelToolsGroupName))
        return Fail(error, kCatalogueSource,
                    where + ".ModelToolsGroupName \"" + m.ModelToolsGroupName +
                        "\" names no ProductTools_enum member");
    if (m.IsActive && m.ModelToolsGroupName.empty())
        return Fail(error, kCatalogueSource, where + " is active but has no ModelToolsGroupName");
    if (m.IsTypeAvaiable) {
        if (m.typeIndex != 0 && m.typeIndex != 1)
            return Fail(error, kCatalogueSource, where + ".typeIndex must be 0 or 1 for a model with types");
        if (m.ModelTypeList.empty())
            ctx.warnings.push_back(std::string(kCatalogueSource) + ": " + where +
                                   " has types but ModelTypeList is empty");
    }
    return true;
}

}  // namespace

// Pictures and versions refuse to run without a catalogue, so that step must stay in front. A step
// added later runs after these and before the commit.
ContentPacker::ContentPacker() {
    AddStep("catalogue", &ContentPacker::PackCatalogue);
    AddStep("language", &ContentPacker::PackLanguage);
    AddStep("pictures", &ContentPacker::PackPictures);
    AddStep("versions", &ContentPacker::PackVersions);
    AddStep("packages", &PackagePacker::Pack);
    AddStep("clips", &ContentPacker::PackClips);
    AddStep("files", &ContentPacker::PackFiles);
}

void ContentPacker::AddStep(std::string name, PackStep step) {
    steps_.emplace_back(std::move(name), std::move(step));
}

ContentPacker::Result ContentPacker::Pack(const fs::path& source, const fs::path& root) const {
    Result result;
    std::error_code ec;
    if (!fs::is_directory(source, ec)) {
        result.error = {source.string(), "is not a folder"};
        return result;
    }
    PackContext ctx;
    ctx.source = source;
    ctx.root = root;
    // A cache shared between runs (FIXLANE_PACK_CACHE, e.g. one per build tree for the tests) keeps
    // drawn pictures and clips by the fingerprint of their recipe; each entry is written once,
    // atomically, so runs may share it. Without one, the root's own .pack/ is the cache.
    const char* shared = std::getenv("FIXLANE_PACK_CACHE");
    // A variable that is set but empty counts as not set.
    const bool sharedCache = shared && *shared;
    ctx.cache = sharedCache ? fs::path(shared) : root / ".pack";
    if (const char* format = std::getenv("FIXLANE_PACK_CLIP_FORMAT"); format && *format) {
        ModelClips::Format f;
        // "320x180@10" gives width 320, height 180 and 10 frames per second; fewer than three
        // numbers end the run before any step.
        if (std::sscanf(format, "%dx%d@%d", &f.width, &f.height, &f.fps) != 3) {
            result.error = {"FIXLANE_PACK_CLIP_FORMAT", "must read WIDTHxHEIGHT@FPS, such as 320x180@10"};
            return result;
        }
        ctx.clipFormat = f;
    }
    // A failed step returns before Commit but after any drawing it did, so pictures and clips
    // already in the cache stay there and shorten the next run. The warnings gathered so far are
    // returned with a failure too.
    for (const auto& [name, step] : steps_) {
        if (!step(ctx, &result.error)) {
            result.warnings = ctx.warnings;
            return result;
        }
    }
    if (!ctx.output.Commit(root, &result.error, &result.stats)) {
        result.warnings = ctx.warnings;
        return result;
    }
    // Drop made clips and pictures no recipe asks for any more (only from the root's own cache:
    // a shared one also serves other sources).
    for (const char* kind : {"clips", "pictures"}) {
        if (sharedCache) break;
        fs::path folder = ctx.cache / kind;
        if (!fs::is_directory(folder, ec)) continue;
        for (auto& e : fs::directory_iterator(folder, ec)) {
            // Steps list the cache files they used in usedCache, under the same folder and name
            // the iterator gives here, so comparing paths is enough. A step that used a file of
            // these folders without listing it would have it deleted at the end of a successful
            // run.
            if (std::find(ctx.usedCache.begin(), ctx.usedCache.end(), e.path()) == ctx.usedCache.end())
                fs::remove_all(e.path(), ec);
        }
    }
    result.ok = true;
    result.warnings = ctx.warnings;
    return result;
}

std::vector<PackError> ContentPacker::Check(const fs::path& source) {
    std::vector<PackError> problems;
    std::error_code ec;
    if (!fs::is_directory(source, ec)) return {{source.string(), "is not a folder"}};
    PackContext ctx;
    ctx.source = source;
    // Each step ends at its first fault and so adds at most one problem. When the catalogue was
    // read but failed a later test, ctx.catalogue is already set and language and versions are
    // still checked against it; when it could not be read, they are skipped.
    for (PackStep step : {PackStep(&PackCatalogue), PackStep(&PackLanguage), PackStep(&PackVersions)}) {
        PackError error;
        if (!step(ctx, &error)) {
            problems.push_back(error);
            if (!ctx.catalogue) break;  // the other files are read against the catalogue
        }
    }
    // The picture step does not run here, so the missing tile picture of an active entry is looked
    // for directly. A type is judged by its own ModelImageName, but by the active flags of its
    // model and product.
    for (const auto& m : ctx.models) {
        if (!m.product->IsActive || !m.model->IsActive) continue;
        const ModelType& entry = m.type ? *m.type : *m.model;
        if (entry.ModelImageName.empty())
            problems.push_back(
                {kCatalogueSource, m.where + " has no ModelImageName: its tile would have no picture"});
    }
    for (PackError& p : PackagePacker::Check(ctx)) problems.push_back(std::move(p));
    return problems;
}

// Reads the catalogue in stages, each with its own message: bytes, JSON, object, then the typed
// form. ctx.catalogue and ctx.models are set before the entries are checked, so they can be filled
// even when the step fails.
bool ContentPacker::PackCatalogue(PackContext& ctx, PackError* error) {
    fs::path p = ctx.source / kCatalogueSource;
    auto text = ReadWholeFile(p);
    if (!text) return Fail(error, kCatalogueSource, "missing or unreadable");
    std::string why;
    auto parsed = JsonUtility::Parse(*text, &why);
    if (!parsed) return Fail(error, kCatalogueSource, "is not valid JSON: " + why);
    if (!parsed->is_object()) return Fail(error, kCatalogueSource, "must hold a JSON object");
    auto catalogue = JsonUtility::FromJsonValue<ProductModule>(*parsed, &why);
    if (!catalogue) return Fail(error, kCatalogueSource, why);
    if (catalogue->ProductList.empty()) return Fail(error, kCatalogueSource, "ProductList is empty");
    if (!catalogue->appVersionModule)
        ctx.warnings.push_back(std::string(kCatalogueSource) +
                               ": no appVersionModule; the app skips its update check");

    for (std::size_t p = 0; p < catalogue->ProductList.size(); ++p) {
        const Product& product = catalogue->ProductList[p];
        std::string at = "ProductList[" + std::to_string(p) + "]";
        if (product.ProductName.empty()) return Fail(error, kCatalogueSource, at + ".ProductName is empty");
        if (product.isFactorAvaiable && product.FactorList.empty())
            ctx.warnings.push_back(std::string(kCatalogueSource) + ": " + at +
                                   " has form factors but FactorList is empty");
        // Categories are ignored when the product has form factors, as in CatalogueModels::List,
        // so an empty CategoryList matters only without them.
        if (!product.isFactorAvaiable && product.isCategoryAvailable && product.CategoryList.empty())
            ctx.warnings.push_back(std::string(kCatalogueSource) + ": " + at +
                                   " has categories but CategoryList is empty");
    }
    ctx.catalogue = std::move(*catalogue);
    // The list is built from ctx.catalogue, after the move, because its entries point into the
    // object they were listed from.
    ctx.models = CatalogueModels::List(*ctx.catalogue);
    std::map<std::string, std::string> keys;
    for (const auto& m : ctx.models) {
        if (!CheckModel(m.type ? *m.type : *m.model, m.where, m.type != nullptr, ctx, error)) return false;
        if (!IsFileName(m.key))
            return Fail(error, kCatalogueSource,
                        m.where + ": its model key \"" + m.key + "\" is not a plain file name");
        // Keys name files, so two entries may not share one: model "A B" with type "C" and a model
        // "AB_C", both of products without form factors or categories, would each give "AB_C". The
        // map keeps where a key was first seen, for the message.
        auto [it, fresh] = keys.emplace(m.key, m.where);
        if (!fresh)
            return Fail(error, kCatalogueSource,
                        m.where + " has the same model key \"" + m.key + "\" as " + it->second);
    }
    // The file goes out as the author wrote it; only its reading was checked.
    return ctx.output.AddBytes(std::string("bucket/") + kCatalogueName, std::move(*text), kCatalogueSource,
                               error);
}

bool ContentPacker::PackLanguage(PackContext& ctx, PackError* error) {
    auto text = ReadWholeFile(ctx.source / kLanguageSource);
    if (!text) return Fail(error, kLanguageSource, "missing or unreadable");
    std::string why;
    auto parsed = JsonUtility::Parse(*text, &why);
    if (!parsed) return Fail(error, kLanguageSource, "is not valid JSON: " + why);
    if (!parsed->is_object()) return Fail(error, kLanguageSource, "must hold a JSON object");
    auto language = JsonUtility::FromJsonValue<LanguageSourceData>(*parsed, &why);
    if (!language) return Fail(error, kLanguageSource, why);
    if (language->languageList.empty()) return Fail(error, kLanguageSource, "languageList is empty");
    for (std::size_t i = 0; i < language->languageList.size(); ++i) {
        const LanguageData& l = language->languageList[i];
        std::string at = "languageList[" + std::to_string(i) + "]";
        // The language panel stores the position of the chosen entry as the id.
        if (l.languageId != static_cast<int>(i))
            return Fail(error, kLanguageSource,
                        at + ".languageId is " + std::to_string(l.languageId) +
                            "; languages must be listed in id order from 0");
        if (l.languageName.empty()) return Fail(error, kLanguageSource, at + ".languageName is empty");
        std::set<int> seen;
        for (std::size_t b = 0; b < l.panelList.size(); ++b) {
            int id = l.panelList[b].panelID;
            std::string bat = at + ".panelList[" + std::to_string(b) + "]";
            if (id < 0 || id > kLanguageEnumLast)
                return Fail(error, kLanguageSource,
                            bat + ".panelID " + std::to_string(id) + " is no LanguageEnum value");
            if (!seen.insert(id).second)
                return Fail(error, kLanguageSource,
                            bat + ".panelID " + std::to_string(id) + " appears twice in " + at);
        }
        // The ids in seen are distinct and lie within 0 to kLanguageEnumLast, so the count alone
        // shows whether one is missing: if the last value were 9, ten would be needed. Only the
        // first language is held to this, and only by a warning.
        if (i == 0 && static_cast<int>(seen.size()) != kLanguageEnumLast + 1)
            ctx.warnings.push_back(
                std::string(kLanguageSource) +
                ": the default language lacks some text blocks; those panels keep their own texts");
        // The app's own English texts are the repository's English block; content whose English
        // reads otherwise shows the app's wording until the file is read, and wherever a language
        // lacks a block.
        if (i == 0)
            for (const PanelData& panel : l.panelList) {
                // A block for which there are no built-in texts comes back as null and is not
                // compared.
                const auto* own = BuiltInTexts::English(static_cast<LanguageEnum>(panel.panelID));
                if (own && *own != panel.panelDataList)
                    ctx.warnings.push_back(std::string(kLanguageSource) + ": the default language's block " +
                                           std::to_string(panel.panelID) + " (" + panel.panelName +
                                           ") differs from the app's own English texts");
            }
    }
    // The catalogue names languages by id, and the loop above has made sure that ids equal
    // positions, so the size of the list is the bound: with three languages, 0 to 2 are known.
    // Types are passed over because the language list is read from the model, which has an entry
    // of its own.
    if (ctx.catalogue) {
        for (const auto& m : ctx.models) {
            if (m.type) continue;
            for (int id : m.model->languageAvailableIDList)
                if (id < 0 || id >= static_cast<int>(language->languageList.size()))
                    ctx.warnings.push_back(std::string(kCatalogueSource) + ": " + m.where +
                                           " lists language " + std::to_string(id) +
                                           ", which the language file does not have");
        }
    }
    ctx.language = std::move(*language);
    return ctx.output.AddBytes(std::string("lang/") + kLanguageName, std::move(*text), kLanguageSource,
                               error);
}

// Works in three passes: collect the picture names the catalogue uses, let pictures.json change
// their recipes, then take or draw one PNG per name. A PNG in the pictures folder wins over a
// drawn one, and for a model picture a machine from packages.json wins over the recipe.
bool ContentPacker::PackPictures(PackContext& ctx, PackError* error) {
    if (!ctx.catalogue) return Fail(error, kCatalogueSource, "must be packed before the pictures");
    // Every picture the catalogue names, with defaults from the first entry that names it.
    struct Wanted {
        PictureRecipe recipe;
        bool position = false;
        std::string key;  // the first model naming it
    };
    // Keyed by picture name, so entries that share a name share one picture. The map is sorted,
    // which also fixes the order of drawing.
    std::map<std::string, Wanted> wanted;
    for (const auto& m : ctx.models) {
        const ModelType& entry = m.type ? *m.type : *m.model;
        std::string context = m.product->ProductDisplayName;
        if (m.factor) context += " \u00b7 " + m.factor->FactorDisplayName;
        // A type's caption is the display name of its model, in place of product and form factor.
        if (m.type) context = m.model->ModelDisplayName;
        if (!entry.ModelImageName.empty() && !wanted.count(entry.ModelImageName)) {
            Wanted w;
            w.recipe.title = entry.ModelDisplayName.empty() ? entry.ModelName : entry.ModelDisplayName;
            w.recipe.caption = context;
            w.key = m.key;
            wanted.emplace(entry.ModelImageName, w);
        }
        if (!entry.ModelPositionImageName.empty()) {
            // A name first seen as a position picture gets no model key, so no machine is looked
            // up for it. A name already wanted as a model picture keeps its recipe and is only
            // marked, which puts the same picture in both output folders.
            auto [it, fresh] = wanted.try_emplace(entry.ModelPositionImageName);
            if (fresh) {
                it->second.recipe.kind = PictureRecipe::Kind::Position;
                it->second.recipe.title =
                    entry.ModelDisplayName.empty() ? entry.ModelName : entry.ModelDisplayName;
                it->second.recipe.caption = "Place the system as shown";
            }
            it->second.position = true;
        }
    }

    bool present = false;
    auto recipes = ReadJsonObject(ctx, kPictureRecipes, false, error, &present);
    if (present && !recipes) return false;
    if (recipes) {
        auto list = recipes->find("pictures");
        if (list == recipes->end() || !list->is_object())
            return Fail(error, kPictureRecipes, "needs an object \"pictures\" keyed by picture name");
        for (const auto& [name, r] : list->items()) {
            std::string at = "pictures." + name;
            auto it = wanted.find(name);
            if (it == wanted.end())
                return Fail(error, kPictureRecipes, at + " is not a picture the catalogue names");
            if (!r.is_object()) return Fail(error, kPictureRecipes, at + " must be an object");
            PictureRecipe& recipe = it->second.recipe;
            // The recipe's present values are the fallbacks, so an entry in pictures.json needs
            // just the keys it changes. Nothing is stored until all five have been read and
            // checked.
            auto kind = Text(r, "kind", at, kPictureRecipes, error,
                             recipe.kind == PictureRecipe::Kind::Position ? "position" : "model");
            auto shape = Text(r, "shape", at, kPictureRecipes, error, recipe.shape);
            auto position = Text(r, "position", at, kPictureRecipes, error, recipe.position);
            auto title = Text(r, "title", at, kPictureRecipes, error, recipe.title);
            auto caption = Text(r, "caption", at, kPictureRecipes, error, recipe.caption);
            if (!kind || !shape || !position || !title || !caption) return false;
            if (*kind != "model" && *kind != "position")
                return Fail(error, kPictureRecipes, at + ".kind must be \"model\" or \"position\"");
            if (!PicturePainter::IsShape(*shape))
                return Fail(
                    error, kPictureRecipes,
                    at + ".shape \"" + *shape + "\" is none of tower, compact, laptop, convertible, server");
            if (!PicturePainter::IsPosition(*position))
                return Fail(error, kPictureRecipes,
                            at + ".position \"" + *position + "\" is none of upright, side, flat, open");
            recipe.kind = *kind == "position" ? PictureRecipe::Kind::Position : PictureRecipe::Kind::Model;
            recipe.shape = *shape;
            recipe.position = *position;
            recipe.title = *title;
            recipe.caption = *caption;
        }
    }

    std::error_code ec;
    fs::path folder = ctx.source / kPictureFolder;
    if (fs::is_directory(folder, ec)) {
        for (auto& e : fs::directory_iterator(folder, ec)) {
            std::string file = e.path().filename().string();
            // A stray file is only a warning, unlike an unknown name in pictures.json, which fails
            // the step.
            if (e.path().extension() != ".png" || !wanted.count(e.path().stem().string()))
                ctx.warnings.push_back(std::string(kPictureFolder) + "/" + file +
                                       " is not a picture the catalogue names");
        }
    }
    std::unique_ptr<ModelPictures> renderer;  // opened for the first machine picture not in the cache
    for (auto& [name, w] : wanted) {
        std::string png;
        fs::path given = folder / (name + ".png");
        std::string origin;
        // A given picture goes out byte for byte after a look at its signature and header; it is
        // not put in the cache.
        if (fs::is_regular_file(given, ec)) {
            origin = std::string(kPictureFolder) + "/" + name + ".png";
            auto bytes = ReadWholeFile(given);
            if (!bytes || !HasPngSignature(*bytes)) return Fail(error, origin, "is not a PNG file");
            if (!PngSize(*bytes)) return Fail(error, origin, "is not a readable PNG picture");
            png = std::move(*bytes);
        } else {
            // The origin is the source a message should point to: pictures.json when it has an
            // entry for this name, else the catalogue. at() finds its key here, because a recipes
            // object without "pictures" was refused above.
            origin = recipes && recipes->at("pictures").contains(name) ? std::string(kPictureRecipes)
                                                                       : std::string(kCatalogueSource);
            // A model with a machine in packages.json is shown by a picture of that machine drawn
            // by the renderer; the others by their recipe.
            std::optional<std::vector<MeshPart>> machine;
            // Setting the kind to "position" in pictures.json turns the machine picture off. Where
            // a machine is drawn, the recipe's shape, title and caption have no effect.
            if (w.recipe.kind == PictureRecipe::Kind::Model && !w.key.empty())
                machine = PackagePacker::MachineOf(ctx, w.key);
            // Drawn pictures are kept by recipe in the packer's cache, so repacking is quick.
            const std::string print =
                machine
                    ? ModelPictures::Fingerprint(*machine, {}, false, kModelPictureWidth, kModelPictureHeight)
                    : PicturePainter::Fingerprint(w.recipe);
            // The file name is the fingerprint of what is drawn, so a changed recipe or machine
            // leads to another file and old entries need no updating.
            fs::path cached = ctx.cache / "pictures" / (print + ".png");
            auto kept = fs::is_regular_file(cached, ec) ? ReadWholeFile(cached) : std::nullopt;
            // A cached file whose header does not read is treated as absent and drawn again.
            if (kept && PngSize(*kept)) {
                png = std::move(*kept);
            } else if (machine) {
                CacheLock lock(cached);
                std::string why;
                // The renderer is opened once and reused for later pictures. If it cannot be
                // opened, drawn stays none, so a failed opening and a failed drawing leave by the
                // same return.
                if (!renderer) renderer = ModelPictures::Open(kModelPictureWidth, kModelPictureHeight, &why);
                auto drawn = renderer ? renderer->Shoot(*machine, {}, false, &why) : std::nullopt;
                if (!drawn) return Fail(error, origin, "picture \"" + name + "\": " + why);
                png = std::move(*drawn);
                if (!WriteFileAtomically(cached, png, &why)) return Fail(error, ctx.cache.string(), why);
            } else {
                std::string why;
                auto drawn = PicturePainter::Paint(w.recipe, &why);
                if (!drawn) return Fail(error, origin, "picture \"" + name + "\": " + why);
                png = std::move(*drawn);
                if (!WriteFileAtomically(cached, png, &why)) return Fail(error, ctx.cache.string(), why);
            }
            ctx.usedCache.push_back(cached);
        }
        // The app fetches every catalogue picture, position pictures included, from ProductImgage/;
        // PositionImage/ carries the position pictures as well for the position base address.
        if (w.position && !ctx.output.AddBytes("bucket/PositionImage/" + name + ".png", png, origin, error))
            return false;
        // This call moves the bytes away, so the copy for PositionImage has to be added before it.
        if (!ctx.output.AddBytes("bucket/ProductImgage/" + name + ".png", std::move(png), origin, error))
            return false;
    }
    return true;
}

bool ContentPacker::PackVersions(PackContext& ctx, PackError* error) {
    if (!ctx.catalogue) return Fail(error, kCatalogueSource, "must be packed before the versions");
    static constexpr const char* kMembers[] = {"iosBundleVersion", "androidBundleVersion", "databaseVersion",
                                               "jsonVersion"};
    using Versions = std::array<std::int64_t, 4>;
    // Overwrites only the members present in j, so v must hold the base values beforehand. With
    // {"jsonVersion": 3} as the default and {"databaseVersion": 5} for a model, that model ends at
    // 1, 1, 5, 3 in the order of kMembers.
    auto read = [&](const Json& j, const std::string& at, Versions& v) {
        if (!j.is_object()) return Fail(error, kVersionsSource, at + " must be an object");
        for (const auto& [key, value] : j.items()) {
            auto m = std::find_if(std::begin(kMembers), std::end(kMembers),
                                  [&](const char* k) { return key == k; });
            if (m == std::end(kMembers))
                return Fail(error, kVersionsSource, at + "." + key + " is not a version member");
            // The type test comes first, because get would throw on a value such as a string.
            if (!value.is_number_integer() || value.get<std::int64_t>() < 0 ||
                value.get<std::int64_t>() > INT32_MAX)
                return Fail(error, kVersionsSource,
                            at + "." + key + " must be an integer from 0 to 2147483647");
            v[static_cast<std::size_t>(m - std::begin(kMembers))] = value.get<std::int64_t>();
        }
        return true;
    };
    Versions defaults = {1, 1, 1, 1};
    std::map<std::string, Json> perModel;
    bool present = false;
    auto source = ReadJsonObject(ctx, kVersionsSource, false, error, &present);
    if (present && !source) return false;
    if (source) {
        for (const auto& [key, value] : source->items())
            if (key != "default" && key != "models")
                return Fail(error, kVersionsSource, "\"" + key + "\" is neither \"default\" nor \"models\"");
        if (source->contains("default") && !read((*source)["default"], "default", defaults)) return false;
        if (source->contains("models")) {
            const Json& models = (*source)["models"];
            if (!models.is_object())
                return Fail(error, kVersionsSource, "models must be an object keyed by model key");
            for (const auto& [key, value] : models.items()) {
                // Keys are matched whole. A type does not inherit the values given for its model:
                // its key is a different one, and without an entry of its own it gets the
                // defaults.
                bool known = std::any_of(ctx.models.begin(), ctx.models.end(),
                                         [&](const CatalogueModel& m) { return m.key == key; });
                if (!known)
                    return Fail(error, kVersionsSource,
                                "models.\"" + key + "\" names no model key of the catalogue");
                perModel[key] = value;
            }
        }
    }
    for (const auto& m : ctx.models) {
        Versions v = defaults;
        // The values under a model key are checked only here, when the matching entry comes up;
        // the test above made sure that each stored key has one.
        if (auto it = perModel.find(m.key); it != perModel.end() && !read(it->second, "models." + m.key, v))
            return false;
        // ordered_json keeps the members in the order of kMembers, where Json would sort them by
        // name. Each entry gets a file even without versions.json, and then all four values are 1.
        nlohmann::ordered_json out = nlohmann::ordered_json::object();
        for (std::size_t i = 0; i < 4; ++i) out[kMembers[i]] = v[i];
        if (!ctx.output.AddBytes("bucket/BundleVersion/" + m.key + ".json", out.dump() + "\n",
                                 source ? kVersionsSource : kCatalogueSource, error))
            return false;
    }
    return true;
}

bool ContentPacker::PackClips(PackContext& ctx, PackError* error) {
    bool present = false;
    auto source = ReadJsonObject(ctx, kClipsSource, false, error, &present);
    // clips.json is optional: without it there are no clips and the step passes. This test must
    // come before the next one, which treats an empty result as a failure.
    if (!present) return true;
    if (!source) return false;
    auto list = source->find("clips");
    if (list == source->end() || !list->is_array())
        return Fail(error, kClipsSource, "needs an array \"clips\"");
    for (std::size_t i = 0; i < list->size(); ++i) {
        const Json& c = (*list)[i];
        std::string at = "clips[" + std::to_string(i) + "]";
        if (!c.is_object()) return Fail(error, kClipsSource, at + " must be an object");
        // A missing path comes back as an empty text and is refused by the prefix test below;
        // title and caption may be left out.
        auto path = Text(c, "path", at, kClipsSource, error);
        auto title = Text(c, "title", at, kClipsSource, error);
        auto caption = Text(c, "caption", at, kClipsSource, error);
        if (!path || !title || !caption) return false;
        bool welcome = path->rfind("welcome/", 0) == 0, clip = path->rfind("clips/", 0) == 0;
        if (!PackOutput::IsCleanRelativePath(*path) || (!welcome && !clip) || path->size() < 5 ||
            path->compare(path->size() - 4, 4, ".mp4") != 0)
            return Fail(
                error, kClipsSource,
                at + ".path \"" + *path + "\" must be welcome/<name>.mp4 or clips/<folder>/<name>.mp4");
        ClipRecipe recipe;
        recipe.title = *title;
        recipe.caption = *caption;
        // Pairs each key with the field it fills; a key left out keeps ClipRecipe's default, 640
        // wide or 360 high.
        for (auto [key, target] : {std::pair{"width", &recipe.width}, std::pair{"height", &recipe.height}}) {
            if (!c.contains(key)) continue;
            if (!c[key].is_number_integer())
                return Fail(error, kClipsSource, at + "." + key + " must be an integer");
            *target = c[key].get<int>();
        }
        if (c.contains("seconds")) {
            if (!c["seconds"].is_number()) return Fail(error, kClipsSource, at + ".seconds must be a number");
            recipe.seconds = c["seconds"].get<double>();
        }
        // Clips with the same recipe share one cached file even under different paths, so the
        // second finds it already made.
        fs::path cached = ctx.cache / "clips" / (recipe.Fingerprint() + ".mp4");
        std::error_code ec;
        if (!fs::is_regular_file(cached, ec)) {
            std::string why;
            if (!ClipMaker::Make(recipe, cached, &why)) return Fail(error, kClipsSource, at + ": " + why);
        }
        ctx.usedCache.push_back(cached);
        if (!ctx.output.AddFile(*path, cached, kClipsSource, error)) return false;
    }
    return true;
}

bool ContentPacker::PackFiles(PackContext& ctx, PackError* error) {
    fs::path base = ctx.source / kFilesFolder;
    std::error_code ec;
    if (!fs::is_directory(base, ec)) return true;
    for (auto it = fs::recursive_directory_iterator(base, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        // Paths are taken relative to the folder: files/a/b.txt is added as a/b.txt. Folders are
        // not added themselves, so an empty one leaves nothing in the output.
        std::string rel = it->path().lexically_relative(base).generic_string();
        std::string origin = std::string(kFilesFolder) + "/" + rel;
        // Must come before the two tests below, which follow links and would take a link for its
        // target.
        if (it->is_symlink()) return Fail(error, origin, "is a symbolic link; copy the file itself");
        if (it->is_directory()) continue;
        if (!it->is_regular_file()) return Fail(error, origin, "is not a regular file");
        if (!ctx.output.AddFile(rel, it->path(), origin, error)) return false;
    }
    // On an error, increment moves the iterator to the end, so the loop stops as if it were done;
    // this test tells a broken listing from a complete one.
    if (ec) return Fail(error, kFilesFolder, "cannot be listed: " + ec.message());
    return true;
}
