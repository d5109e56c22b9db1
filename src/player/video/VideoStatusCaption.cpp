/*
 * Refresh polls the clip's state and switches both captions from it; without a clip transport both
 * are hidden.
 */
#include "player/video/VideoStatusCaption.h"

namespace {

void Show(const Ref<GameObject>& obj, bool shown) {
    if (GameObject* g = obj.get(); g && g->activeSelf() != shown) g->SetActive(shown);
}

}  // namespace

void VideoStatusCaption::Refresh() {
    const auto* clip = dynamic_cast<const ClipTransport*>(videoPlayer.get());
    Show(loadingObj, clip && clip->isOpening());
    Show(errorObj, clip && clip->hasError());
}
