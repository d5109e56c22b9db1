/*
 * Maps enumeration values to their member names, and sequence names back to values. The long
 * tables are generated from the same macro lists as their enumerations, and all EnumName overloads
 * go through one bounds-checked lookup.
 */
#include <array>
#include <string_view>

#include "formats/ProcedureNames.h"
#include "formats/SequenceNames.h"
#include "formats/SequenceSteps.h"
#include "formats/StepType.h"

namespace {

// Turns each list entry into a quoted string and a comma, so RemoveSSD becomes "RemoveSSD",.
#define FIXLANE_ENUM_NAME(name) #name,
constexpr std::array<std::string_view, kSequenceNamesCount> kSequenceNames{
    FIXLANE_SEQUENCE_NAMES(FIXLANE_ENUM_NAME)};
constexpr std::array<std::string_view, kProcedureNamesCount> kProcedureNames{
    FIXLANE_PROCEDURE_NAMES(FIXLANE_ENUM_NAME)};
constexpr std::array<std::string_view, kSequenceStepsCount> kSequenceSteps{
    FIXLANE_SEQUENCE_STEPS(FIXLANE_ENUM_NAME)};
#undef FIXLANE_ENUM_NAME
// Written by hand, so the order must follow the enumerators' values.
constexpr std::array<std::string_view, 5> kStepTypes{"Screw", "Latch", "Cable", "Locate", "Tape"};
constexpr std::array<std::string_view, 3> kTagTypes{"Small", "Medium", "Larger"};

template <class E, std::size_t N>
std::string_view NameIn(const std::array<std::string_view, N>& names, E value) {
    // A negative value becomes a huge unsigned index, so the single comparison below rejects both
    // ends: -1 gives empty text.
    auto i = static_cast<std::size_t>(static_cast<int>(value));
    return i < N ? names[i] : std::string_view();
}

}  // namespace

std::string_view EnumName(SequenceNames value) {
    return NameIn(kSequenceNames, value);
}
std::string_view EnumName(ProcedureNames value) {
    return NameIn(kProcedureNames, value);
}
std::string_view EnumName(SequenceSteps value) {
    return NameIn(kSequenceSteps, value);
}
std::string_view EnumName(StepType value) {
    return NameIn(kStepTypes, value);
}
std::string_view EnumName(TagType value) {
    return NameIn(kTagTypes, value);
}

// Exact, case-sensitive search; the matching position is the value, and unknown text gives none.
std::optional<SequenceNames> SequenceNamesFromName(std::string_view name) {
    for (std::size_t i = 0; i < kSequenceNames.size(); ++i)
        if (kSequenceNames[i] == name) return static_cast<SequenceNames>(i);
    return std::nullopt;
}
