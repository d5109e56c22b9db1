/*
 * Pairs a requested file name with the current time and returns both as JSON.
 */
#include "content/DataStat.h"

#include "codec/Json.h"
#include "kit/TimeUtils.h"

std::string DataStat::SaveToString(const std::string& keyName) {
    DataStat record;
    record.key_name = keyName;
    record.time = std::to_string(TimeUtils::CurrentTimeMillis());
    return JsonUtility::ToJson(record);
}
