/*
 * Reports how much room a grid of equal cells needs, then sizes and places the children in it.
 * Each axis has a calculate step and a set step, and the order between the axes matters: a
 * flexible grid derives its row count from the current width, so the width must be settled before
 * the vertical calculation. The horizontal set step only sizes children; the vertical one places
 * them on both axes.
 */
#include "ui/GridLayoutGroup.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "ui/RectTransform.h"

namespace {
// Rounds up so that a partly filled row or column still counts: 7 cells in rows of 3 give (7 + 3 -
// 1) / 3 = 3. A divisor of zero or less returns the count itself.
int CeilDiv(int a, int b) {
    return b <= 0 ? a : (a + b - 1) / b;
}
}  // namespace

void GridLayoutGroup::CalculateLayoutInputHorizontal() {
    int count = static_cast<int>(rectChildren().size());
    int minColumns, preferredColumns;
    // A configured count below 1 is treated as 1, which also keeps it usable as a divisor.
    int fixed = std::max(1, constraintCount);
    if (constraint == Constraint::FixedColumnCount) {
        minColumns = preferredColumns = fixed;
    } else if (constraint == Constraint::FixedRowCount) {
        minColumns = preferredColumns = CeilDiv(count, fixed);
    } else {
        minColumns = 1;
        // Prefers a roughly square block: 10 children give a root of about 3.16, so 4 columns. The
        // minimum stays at a single column.
        preferredColumns = static_cast<int>(std::ceil(std::sqrt(static_cast<float>(count))));
    }
    float step = cellSize.x + spacing.x;
    // Each step includes a gap, so one is taken off for the last column: 3 cells of 100 with
    // spacing 10 need 330 - 10 = 320 plus padding.
    SetLayoutInputForAxis(padding.horizontal() + step * static_cast<float>(minColumns) - spacing.x,
                          padding.horizontal() + step * static_cast<float>(preferredColumns) - spacing.x, -1,
                          0);
}

void GridLayoutGroup::CalculateLayoutInputVertical() {
    int count = static_cast<int>(rectChildren().size());
    int fixed = std::max(1, constraintCount);
    int minRows;
    if (constraint == Constraint::FixedColumnCount) {
        minRows = CeilDiv(count, fixed);
    } else if (constraint == Constraint::FixedRowCount) {
        minRows = fixed;
    } else {
        RectTransform* rt = rectTransform();
        float width = rt ? rt->rect().width : 0;
        // Adding one spacing makes up for the last column having no gap after it: width 320, cells
        // of 100 and spacing 10 give 330 / 110 = 3. The 0.001 keeps rounding error from losing a
        // column that fits exactly.
        int cellCountX =
            std::max(1, static_cast<int>(std::floor((width - padding.horizontal() + spacing.x + 0.001f) /
                                                    (cellSize.x + spacing.x))));
        minRows = CeilDiv(count, cellCountX);
    }
    float space = padding.vertical() + (cellSize.y + spacing.y) * static_cast<float>(minRows) - spacing.y;
    SetLayoutInputForAxis(space, space, -1, 1);
}

void GridLayoutGroup::SetLayoutHorizontal() {
    SetCellsAlongAxis(0);
}
void GridLayoutGroup::SetLayoutVertical() {
    SetCellsAlongAxis(1);
}

void GridLayoutGroup::SetCellsAlongAxis(int axis) {
    auto children = rectChildren();
    RectTransform* self = rectTransform();
    if (!self) return;
    if (axis == 0) {
        // Sizes first; positions need both axes' counts and are set in the vertical pass.
        for (RectTransform* c : children) {
            // Replaces whatever anchors and size the child had.
            c->anchorMin = {0, 1};
            c->anchorMax = {0, 1};
            c->sizeDelta = cellSize;
        }
        return;
    }
    int count = static_cast<int>(children.size());
    // Must come before the clamps below, whose upper bound may not fall under 1.
    if (count == 0) return;
    Rect r = self->rect();
    int fixed = std::max(1, constraintCount);
    int cellCountX = 1, cellCountY = 1;
    if (constraint == Constraint::FixedColumnCount) {
        cellCountX = fixed;
        if (count > cellCountX) cellCountY = CeilDiv(count, cellCountX);
    } else if (constraint == Constraint::FixedRowCount) {
        cellCountY = fixed;
        if (count > cellCountY) cellCountX = CeilDiv(count, cellCountY);
    } else {
        cellCountX =
            cellSize.x + spacing.x <= 0
                ? INT_MAX
                : std::max(1,
                           static_cast<int>(std::floor((r.width - padding.horizontal() + spacing.x + 0.001f) /
                                                       (cellSize.x + spacing.x))));
        cellCountY =
            cellSize.y + spacing.y <= 0
                ? INT_MAX
                : std::max(1,
                           static_cast<int>(std::floor((r.height - padding.vertical() + spacing.y + 0.001f) /
                                                       (cellSize.y + spacing.y))));
    }
    // Relies on the order of the Corner values: the remainder is 1 for the right corners and the
    // quotient is 1 for the lower ones. LowerLeft is 2, giving 0 and 1.
    int cornerX = static_cast<int>(startCorner) % 2;
    int cornerY = static_cast<int>(startCorner) / 2;
    int cellsPerMainAxis, actualX, actualY;
    if (startAxis == StartAxis::Horizontal) {
        cellsPerMainAxis = cellCountX;
        // Counts only the cells in use, so that alignment moves the occupied block: 2 children in
        // a grid of 5 fixed columns make a block 2 wide and 1 high.
        actualX = std::clamp(cellCountX, 1, count);
        actualY = std::clamp(cellCountY, 1, CeilDiv(count, cellsPerMainAxis));
    } else {
        cellsPerMainAxis = cellCountY;
        actualY = std::clamp(cellCountY, 1, count);
        actualX = std::clamp(cellCountX, 1, CeilDiv(count, cellsPerMainAxis));
    }
    float requiredX = static_cast<float>(actualX) * cellSize.x + static_cast<float>(actualX - 1) * spacing.x;
    float requiredY = static_cast<float>(actualY) * cellSize.y + static_cast<float>(actualY - 1) * spacing.y;
    float startX = GetStartOffset(0, requiredX), startY = GetStartOffset(1, requiredY);
    for (int i = 0; i < count; ++i) {
        int posX, posY;
        if (startAxis == StartAxis::Horizontal) {
            // With 3 cells per row, child 5 lands in column 2 of row 1, both counted from 0.
            posX = i % cellsPerMainAxis;
            posY = i / cellsPerMainAxis;
        } else {
            posX = i / cellsPerMainAxis;
            posY = i % cellsPerMainAxis;
        }
        // Mirrors the index within the used block, so in 3 columns the first child goes to column
        // 2 and filling runs leftwards.
        if (cornerX == 1) posX = actualX - 1 - posX;
        if (cornerY == 1) posY = actualY - 1 - posY;
        SetChildAlongAxis(*children[static_cast<std::size_t>(i)], 0,
                          startX + (cellSize.x + spacing.x) * static_cast<float>(posX), cellSize.x);
        SetChildAlongAxis(*children[static_cast<std::size_t>(i)], 1,
                          startY + (cellSize.y + spacing.y) * static_cast<float>(posY), cellSize.y);
    }
}
