/*
 * Scores each known name against the given one by edit distance and returns the closest, within a
 * limit that grows with the given name's length.
 */
#include "core/ClosestName.h"

#include <algorithm>

namespace {

char Lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Optimal string alignment distance.
std::size_t Distance(std::string_view a, std::string_view b) {
    const std::size_t n = a.size(), m = b.size();
    // Cell d[i][j] holds the distance between the first i letters of a and the first j of b.
    std::vector<std::vector<std::size_t>> d(n + 1, std::vector<std::size_t>(m + 1));
    for (std::size_t i = 0; i <= n; ++i) d[i][0] = i;
    for (std::size_t j = 0; j <= m; ++j) d[0][j] = j;
    for (std::size_t i = 1; i <= n; ++i) {
        for (std::size_t j = 1; j <= m; ++j) {
            const std::size_t cost = Lower(a[i - 1]) == Lower(b[j - 1]) ? 0 : 1;
            d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + cost});
            // Swapped neighbours cost one edit: "form" against "from" gives 1, where substitutions
            // alone give 2.
            if (i > 1 && j > 1 && Lower(a[i - 1]) == Lower(b[j - 2]) && Lower(a[i - 2]) == Lower(b[j - 1]))
                d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
        }
    }
    return d[n][m];
}

}  // namespace

std::string ClosestName(std::string_view name, const std::vector<std::string>& known) {
    // Names from outside may be long; past this they are no typo of ours.
    if (name.size() > 200) return {};
    const std::size_t allowed = std::max<std::size_t>(2, name.size() / 3);
    std::string best;
    // One past the limit, so the strict test below still accepts exactly `allowed` edits (4 for 12
    // letters, 2 for 5); on a tie the earlier known name stays.
    std::size_t bestDistance = allowed + 1;
    for (const auto& k : known) {
        const std::size_t d = Distance(name, k);
        if (d < bestDistance) {
            bestDistance = d;
            best = k;
        }
    }
    return best;
}
