#pragma once

#include <optional>
#include <string>
#include <string_view>

// What a drawn catalogue picture shows. Recipes come from the content author's picture file, with
// defaults from the catalogue (the display name as the title).
struct PictureRecipe {
    enum class Kind { Model, Position };
    Kind kind = Kind::Model;
    std::string shape = "tower";  // tower, compact, laptop, convertible, server
    // For position pictures, how the system is placed: upright, side, flat, open.
    std::string position = "upright";
    std::string title;
    std::string caption;
};

// Draws the packer's model and position pictures: a white card on the app's background, a simple
// line drawing of the machine, the title on a primary-coloured band and a caption above it.
class PicturePainter {
public:
    static constexpr int kWidth = 640;
    static constexpr int kHeight = 480;

    // PNG bytes; none (with `error`) when the recipe names an unknown shape or position or the font
    // cannot be read.
    static std::optional<std::string> Paint(const PictureRecipe& recipe, std::string* error);

    // Identifies the picture a recipe gives: the same recipe always draws the same bytes.
    static std::string Fingerprint(const PictureRecipe& recipe);

    static bool IsShape(std::string_view shape);
    static bool IsPosition(std::string_view position);
};
