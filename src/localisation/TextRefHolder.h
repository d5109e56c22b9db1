#pragma once

#include "core/Object.h"
#include "ui/RichText.h"
#include "ui/Text.h"

// One text widget bound to a localised block: a plain text or a rich text (the plain one wins when
// both are set).
struct TextRefHolder {
    Ref<Text> plainTxtRef;
    Ref<RichText> richTxtRef;

    template <class V>
    void Fields(V& v) {
        v("plainTxtRef", plainTxtRef);
        v("richTxtRef", richTxtRef);
    }
};
