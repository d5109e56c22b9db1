/*
 * Holds the one process-wide measurer and a count that rises with each Set, so a layout cached
 * under an older count can be told stale.
 */
#include "ui/TextMeasurer.h"

#include "ui/ApproximateTextMeasurer.h"

namespace {
std::shared_ptr<const TextMeasurer> g_measurer;
std::uint64_t g_generation = 1;
}  // namespace

const TextMeasurer& TextMeasurer::Current() {
    static const ApproximateTextMeasurer approximation;
    return g_measurer ? *g_measurer : approximation;
}

void TextMeasurer::Set(std::shared_ptr<const TextMeasurer> measurer) {
    g_measurer = std::move(measurer);
    ++g_generation;
}

std::uint64_t TextMeasurer::generation() {
    return g_generation;
}
