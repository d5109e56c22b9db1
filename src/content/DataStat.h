#pragma once

#include <string>

#include "kit/Singleton.h"

// The token of one content request: which file is wanted and when it was asked for. Written as
// compact JSON, `key_name` first, then `time` as a string of decimal digits (milliseconds since
// 1970 UTC), e.g. {"key_name":"A-Model_3.corvex","time":"1700000000000"}.
class DataStat : public Singleton<DataStat> {
    FX_COMPONENT(DataStat)

public:
    std::string key_name;
    std::string time;

    template <class V>
    void Fields(V& v) {
        v("key_name", key_name);
        v("time", time);
    }

    // The token JSON for `keyName` at the current time; a fresh record each call. The JSON writer
    // escapes quotes, backslashes and control characters in the name.
    static std::string SaveToString(const std::string& keyName);
};
