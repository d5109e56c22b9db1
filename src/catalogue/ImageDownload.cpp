#include "catalogue/ImageDownload.h"

#include <utility>

#include "catalogue/JsonManager.h"
#include "content/AppHost.h"
#include "core/Debug.h"
#include "engine/GameObject.h"
#include "engine/ImageConversion.h"
#include "net/WebRequest.h"
#include "storage/FileSystem.h"

namespace {

std::shared_ptr<Sprite> PlaceholderSprite() {
    AppHost* app = AppHost::Current();
    return app ? app->productPlaceHolderSpr : nullptr;
}

}  // namespace

bool ImageDownload::IsUsablePictureName(std::string_view imageName) {
    return FileSystem::IsPlainName(imageName);
}

std::optional<std::string> ImageDownload::LocalPicturePath(std::string_view imageName) {
    if (!IsUsablePictureName(imageName)) return std::nullopt;
    JsonManager* catalogue = JsonManager::Instance();
    if (!catalogue) return std::nullopt;
    auto path =
        FileSystem::Confine(catalogue->GetProductImage_LocalDirectory(), {std::string(imageName) + ".png"});
    if (!path) return std::nullopt;
    return path->string();
}

std::optional<std::string> ImageDownload::RemotePictureUrl(std::string_view imageName) {
    if (!IsUsablePictureName(imageName)) return std::nullopt;
    JsonManager* catalogue = JsonManager::Instance();
    if (!catalogue) return std::nullopt;
    // Plain joining: the base address must already end in "/", as for the folder ApplySettings
    // appends, and it is empty until that has run.
    return catalogue->imageBaseUrl + std::string(imageName) + ".png";
}

Image* ImageDownload::FindImage() {
    // An Image on this object wins over one assigned to myImage; the assigned one serves only when
    // the object has none.
    if (Image* own = GetComponent<Image>()) myImage = own;
    return myImage.get();
}

void ImageDownload::ShowPlaceholder() {
    if (Image* img = FindImage()) img->sprite = PlaceholderSprite();
}

std::optional<std::string> ImageDownload::ShowCataloguePicture(std::string_view imageName) {
    auto local = LocalPicturePath(imageName);
    auto remote = RemotePictureUrl(imageName);
    if (!local || !remote) {
        // Nothing to fetch, nothing to read: a name that is not a plain file name never becomes
        // a path or an address.
        ForgetDownload();
        mySprite.reset();
        ShowPlaceholder();
        return std::nullopt;
    }
    if (PictureCache* cache = PictureCache::Current()) {
        ShowShared(*cache, *remote, *local);
        return local;
    }
    if (FileSystem::FileExists(*local)) {
        AppHost* app = AppHost::Current();
        if (auto stored = app ? app->LoadImage_FromLocal(*local) : nullptr) {
            // A download still running for an earlier name must not paint over this picture.
            if (imageDownload) StopCoroutine(imageDownload);
            imageDownload = TaskHandle{};
            mySprite = stored;
            if (Image* img = FindImage()) img->sprite = stored;
            return local;
        }
        // A stored file that does not decode (left by an older version) is fetched again; a good
        // picture then replaces it.
    }
    LoadImage(*remote, *local);
    return local;
}

void ImageDownload::ForgetDownload() {
    if (imageDownload) StopCoroutine(imageDownload);
    imageDownload = TaskHandle{};
    pictureTicket_.reset();
}

void ImageDownload::ShowPicture(std::shared_ptr<Texture2D> texture) {
    std::shared_ptr<Sprite> picture;
    if (texture)
        picture = Sprite::Create(
            texture,
            ::Rect{0, 0, static_cast<float>(texture->width()), static_cast<float>(texture->height())},
            Vector2{0, 0}, 100.0f);
    mySprite = picture;
    if (Image* img = FindImage()) img->sprite = std::move(picture);
}

void ImageDownload::ShowShared(PictureCache& cache, const std::string& url, const std::string& path) {
    ForgetDownload();
    mySprite.reset();
    if (auto texture = cache.Find(url)) {
        ShowPicture(std::move(texture));
        return;
    }
    ShowPlaceholder();
    Ref<ImageDownload> self(this);
    auto ticket = cache.Request(url, path, [self](std::shared_ptr<Texture2D> texture) {
        ImageDownload* me = self.get();
        if (!me) return;
        me->ShowPicture(std::move(texture));
        if (me->imageDownload) me->StopCoroutine(me->imageDownload);
        me->imageDownload = TaskHandle{};
    });
    if (ticket->delivered()) return;
    pictureTicket_ = ticket;
    // Stands for the shared download on this tile, as a download of its own would: stopped with the
    // tile, and gone once the picture is there.
    imageDownload = StartCoroutine(WaitForPicture(ticket));
}

Task ImageDownload::WaitForPicture(std::weak_ptr<PictureCache::Ticket> ticket) {
    // Bound to a local first: a capturing lambda made inside the co_await expression is freed twice
    // by g++ 12.
    auto arrived = [ticket] {
        auto held = ticket.lock();
        return !held || held->delivered();
    };
    co_await WaitUntil(arrived);
}

void ImageDownload::LoadImage(const std::string& url, const std::string& path) {
    mySprite.reset();
    Image* img = FindImage();
    if (!img) return;
    img->sprite = PlaceholderSprite();
    if (imageDownload) return;  // the running download delivers the picture
    // The component can be destroyed while the request runs, so the callback holds a Ref and
    // checks it instead of capturing this.
    Ref<ImageDownload> self(this);
    Completion completion = [self](std::shared_ptr<Sprite> picture) {
        ImageDownload* me = self.get();
        if (!me) return;
        me->mySprite = picture;
        if (Image* widget = me->myImage.get()) widget->sprite = std::move(picture);
        if (me->imageDownload) me->StopCoroutine(me->imageDownload);
        me->imageDownload = TaskHandle{};
    };
    imageDownload = StartCoroutine(LoadImage(url, std::move(completion), path));
}

// The arguments are taken by value because they must live in the coroutine frame across the
// awaits; references to the caller's strings could dangle.
Task ImageDownload::LoadImage(std::string url, Completion completion, std::string path) {
    auto request = WebRequest::Get(url);
    co_await request->SendWebRequest();
    co_await EndOfFrame{};

    std::shared_ptr<Sprite> picture;
    if (request->result() == WebRequest::Result::Success) {
        auto texture = ImageConversion::Decode(request->data());
        if (!texture) {
            Debug::LogError("ImageDownload: not a picture, not stored: " + WebRequest::LoggableUrl(url));
        } else {
            std::string error;
            // A failed write costs only the stored copy: the picture is still built from memory
            // and shown.
            if (!FileSystem::WriteAllBytes(path, request->data(), &error))
                Debug::LogError("ImageDownload: cannot store " + path + ": " + error);
            picture = Sprite::Create(
                texture,
                ::Rect{0, 0, static_cast<float>(texture->width()), static_cast<float>(texture->height())},
                Vector2{0, 0}, 100.0f);
        }
    } else {
        Debug::LogError("ImageDownload: " + WebRequest::LoggableUrl(url) + ": " + request->error());
    }
    request.reset();
    // Called after a failure too, with none, because the callback is what clears the handle.
    if (completion) completion(std::move(picture));
}

void ImageDownload::OnDisable() {
    // The engine stops the object's tasks as it is hidden; the handle goes with them, and so does
    // this tile's interest in a shared picture.
    imageDownload = TaskHandle{};
    pictureTicket_.reset();
}
