/*
 * Keeps a material's floats, colours and textures in three separate maps, so one name may be set
 * in more than one of them.
 */
#include "engine/Material.h"

bool Material::HasProperty(std::string_view property) const {
    return floats_.find(property) != floats_.end() || colors_.find(property) != colors_.end() ||
           textures_.find(property) != textures_.end();
}

void Material::SetFloat(std::string_view property, float value) {
    auto it = floats_.find(property);
    // The lookup works on the string_view, so a std::string key is built only when the property is
    // new.
    if (it == floats_.end())
        floats_.emplace(std::string(property), value);
    else
        it->second = value;
}

float Material::GetFloat(std::string_view property) const {
    auto it = floats_.find(property);
    // Reading through find leaves the map as it was; operator[] would add the property and make
    // HasProperty true.
    return it == floats_.end() ? 0.0f : it->second;
}

void Material::SetColor(std::string_view property, Color value) {
    auto it = colors_.find(property);
    if (it == colors_.end())
        colors_.emplace(std::string(property), value);
    else
        it->second = value;
}

Color Material::GetColor(std::string_view property) const {
    auto it = colors_.find(property);
    return it == colors_.end() ? Color::clear() : it->second;
}

void Material::SetTexture(std::string_view property, std::shared_ptr<Texture2D> texture) {
    auto it = textures_.find(property);
    // A null texture is stored too: HasProperty then says true while GetTexture returns null.
    if (it == textures_.end())
        textures_.emplace(std::string(property), std::move(texture));
    else
        it->second = std::move(texture);
}

std::shared_ptr<Texture2D> Material::GetTexture(std::string_view property) const {
    auto it = textures_.find(property);
    return it == textures_.end() ? nullptr : it->second;
}
