#pragma once

#include "engine/Component.h"
#include "engine/GameObject.h"
#include "video/ClipTransport.h"

// The caption over a clip surface that says why it is black: `loadingObj` while the clip opens,
// `errorObj` once opening or decoding it failed (the reason itself is in the log). Neither shows
// while the clip plays or when no clip was asked for.
class VideoStatusCaption : public Behaviour {
    FX_COMPONENT(VideoStatusCaption)
public:
    Ref<Behaviour> videoPlayer;  // a player component that offers the clip transport
    Ref<GameObject> loadingObj;
    Ref<GameObject> errorObj;

    template <class V>
    void Fields(V& v) {
        v("videoPlayer", videoPlayer);
        v("loadingObj", loadingObj);
        v("errorObj", errorObj);
    }

protected:
    void OnEnable() override { Refresh(); }
    void Update() override { Refresh(); }

private:
    void Refresh();
};
