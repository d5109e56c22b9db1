#pragma once

#include <string_view>

// The kind of a tag or flag on the content: what it points at.
enum class StepType : int { Screw = 0, Latch = 1, Cable = 2, Locate = 3, Tape = 4 };

// The size of a tag or flag.
enum class TagType : int { Small = 0, Medium = 1, Larger = 2 };

std::string_view EnumName(StepType value);
std::string_view EnumName(TagType value);
