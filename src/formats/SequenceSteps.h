#pragma once

#include <string_view>

// The kind of a step. It picks the step button shown for it; a Cause step also writes its
// instruction into the precaution text, Video steps play their clip full screen, and the Latch,
// Screw, Cable and Pull families colour the nested-step buttons.
#define FIXLANE_SEQUENCE_STEPS(X) \
    X(Initial)                    \
    X(Latch)                      \
    X(Screw)                      \
    X(Cable)                      \
    X(Screw2)                     \
    X(Cable2)                     \
    X(Pull)                       \
    X(Play)                       \
    X(Cause)                      \
    X(Latch2)                     \
    X(Lock)                       \
    X(Lock2)                      \
    X(Screw3)                     \
    X(Video)                      \
    X(Pull2)                      \
    X(Cable3)                     \
    X(Latch3)                     \
    X(Pull3)                      \
    X(Lock3)                      \
    X(Video2)                     \
    X(Video3)                     \
    X(Tape)                       \
    X(Tape2)                      \
    X(Tape3)

enum class SequenceSteps : int {
#define FIXLANE_ENUM_MEMBER(name) name,
    FIXLANE_SEQUENCE_STEPS(FIXLANE_ENUM_MEMBER)
#undef FIXLANE_ENUM_MEMBER
};

inline constexpr int kSequenceStepsCount = 24;

std::string_view EnumName(SequenceSteps value);
