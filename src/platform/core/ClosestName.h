#pragma once

#include <string>
#include <string_view>
#include <vector>

// The known name nearest to a mistyped one, for "did you mean" hints: the fewest single-letter
// insertions, deletions, substitutions or swaps of neighbours, letter case ignored. Empty when no
// known name is near enough to be a likely typo (more than a third of the name's letters wrong,
// and at least two).
std::string ClosestName(std::string_view name, const std::vector<std::string>& known);
