#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "engine/Component.h"
#include "engine/Task.h"
#include "engine/Texture.h"
#include "net/PictureCache.h"
#include "ui/Image.h"

// Fetches a catalogue picture once from the content service, keeps it in the persistent data
// directory and shows it in the picture widget on the same object.
//
// Picture convention, for a model or type whose ModelImageName is N:
//   local file   JsonManager::GetProductImage_LocalDirectory() + N + ".png"
//   remote file  JsonManager::imageBaseUrl + N + ".png"
//   rule         a stored file is shown from disk; otherwise it is downloaded and stored.
// N comes from the catalogue, so it must be one plain file name (not empty, no separator, no NUL,
// not "." or ".."); any other name shows the placeholder and touches nothing on disk or on the
// network (ShowCataloguePicture).
//
// A downloaded body is stored only when it decodes as a picture, and it is written to a temporary
// file renamed over the target, so an error page or a transfer cut short never becomes a stored
// picture that later loads would trust.
//
// Hiding the object stops a running download (the request is cancelled with the task) and forgets
// it; nothing is stored then, and the next LoadImage starts afresh.
//
// With a picture cache running (PictureCache::Current(), as in the app), ShowCataloguePicture goes
// through it: every tile naming the same picture shares one request, one decode and one texture,
// the stored file is read and decoded off the main thread, and the placeholder shows until the
// picture is there. A hidden tile gives up its interest; the download stops only when no other tile
// wants the picture. Without one (a bare test scene) each downloader fetches on its own as above.
class ImageDownload : public Behaviour {
    FX_COMPONENT(ImageDownload)
public:
    using Completion = std::function<void(std::shared_ptr<Sprite>)>;

    Ref<Image> myImage;
    std::shared_ptr<Sprite> mySprite;  // the picture delivered last, or none
    TaskHandle imageDownload;          // the running download, or none

    // Shows the placeholder, then downloads the picture at `url`, stores it at `path` and shows
    // it. While a download runs, a second call only shows the placeholder again: the running one
    // delivers its picture.
    void LoadImage(const std::string& url, const std::string& path);
    // The download itself: completes with the picture, or with none when the request failed or
    // the body is not a picture (nothing is stored then).
    Task LoadImage(std::string url, Completion completion, std::string path);

    // The picture convention for catalogue name `imageName` on this object's widget: the stored
    // file when there is one that decodes, else a download. Returns the local path used, or none
    // (and the placeholder shown) when the name is not a plain file name.
    std::optional<std::string> ShowCataloguePicture(std::string_view imageName);

    // Local file and remote address of catalogue picture `imageName`; none when it is not a
    // plain file name.
    static std::optional<std::string> LocalPicturePath(std::string_view imageName);
    static std::optional<std::string> RemotePictureUrl(std::string_view imageName);
    static bool IsUsablePictureName(std::string_view imageName);

    template <class V>
    void Fields(V& v) {
        v("myImage", myImage);
    }

protected:
    void OnDisable() override;

private:
    Image* FindImage();
    void ShowPlaceholder();
    void ShowShared(PictureCache& cache, const std::string& url, const std::string& path);
    void ShowPicture(std::shared_ptr<Texture2D> texture);
    void ForgetDownload();
    // Waits while the shared picture this tile asked for is on its way.
    static Task WaitForPicture(std::weak_ptr<PictureCache::Ticket> ticket);

    std::shared_ptr<PictureCache::Ticket> pictureTicket_;  // the shared picture this tile waits for
};
