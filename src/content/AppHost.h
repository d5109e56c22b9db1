#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <string>

#include "engine/Component.h"
#include "engine/Scene.h"
#include "engine/Texture.h"
#include "formats/ModelSourceData.h"

// The application manager (AppManager, at the top of the app) as the subsystems see it: the model
// being opened (its content bundle and module data), the shared placeholder picture, pictures read
// from stored files, the scene moves into and out of the player, and the analytics flag. AppManager
// derives from this face; Current() is AppManager::Instance().
class AppHost : public Behaviour {
public:
    // The live application manager, or none.
    static AppHost* Current() { return lookup_ ? lookup_() : nullptr; }

    // A flag that may be written from another thread, yet copies like a bool (components are
    // copied by Instantiate).
    class AtomicFlag {
    public:
        AtomicFlag(bool v = false) : value_(v) {}
        AtomicFlag(const AtomicFlag& o) : value_(o.value_.load()) {}
        AtomicFlag& operator=(const AtomicFlag& o) {
            value_.store(o.value_.load());
            return *this;
        }
        AtomicFlag& operator=(bool v) {
            value_.store(v);
            return *this;
        }
        operator bool() const { return value_.load(); }

    private:
        std::atomic<bool> value_;
    };

    // Content bundle of the model being opened (set by the package store just before the
    // procedure scene loads; unloaded when the main scene returns).
    std::shared_ptr<SceneSource> moduleBundle;
    // Written by the analytics start-up, possibly from the analytics client's thread.
    AtomicFlag analyticsInitialized;
    // Module data of the model being opened, parsed from its package before the bundle loads.
    ModelSourceData modelSourceData;
    // Shown while a catalogue picture downloads; assigned by the scene builder.
    std::shared_ptr<Sprite> productPlaceHolderSpr;

    // A picture read from a stored file: an image covering the whole decoded texture, pivot in the
    // centre, 100 pixels per unit. None when no file is at `path` (nothing is read then) or the
    // bytes are not a PNG or JPEG picture.
    std::shared_ptr<Sprite> LoadImage_FromLocal(const std::string& path);

    // Why opening a model failed, and whether the fault lies in the model's content (its bundle,
    // module scene or module data) rather than in the app.
    using OpenFailed = std::function<void(const std::string& reason, bool contentDamaged)>;
    // Starts opening the model whose bundle is in moduleBundle (see AppManager).
    virtual bool LoadModuleUIScene(const std::string& sceneName, OpenFailed onOpenFailed = nullptr) = 0;
    // Leaves the player for the main scene.
    virtual void LoadMainScene(const std::string& sceneName) = 0;

protected:
    // Set by the application manager when it comes alive.
    static inline AppHost* (*lookup_)() = nullptr;
};
