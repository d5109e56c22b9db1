#pragma once

#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "core/Math.h"
#include "engine/Texture.h"

// How a renderer draws a surface: a shader, named by its usual name ("Standard", "PwhSoft/Glow"),
// and the shader's named properties (floats, colours, textures). Renderers look properties up by
// name and use what the shader knows; a property no shader reads is kept all the same.
//
// Materials are shared: every renderer given the same material draws with it, so a change shows
// on all of them. For per-object changes copy it first (copy construction), or ask the renderer
// for its own instance (MeshRenderer::material()).
class Material {
public:
    static constexpr std::string_view kColor = "_Color";
    static constexpr std::string_view kMainTex = "_MainTex";

    Material() = default;
    explicit Material(std::string shader) : shaderName(std::move(shader)) {}
    Material(const Material&) = default;
    Material& operator=(const Material&) = default;

    std::string name;
    std::string shaderName = "Standard";

    // True when a float, colour or texture property of that name is set.
    bool HasProperty(std::string_view property) const;

    void SetFloat(std::string_view property, float value);
    // The float property, or 0 when it is not set.
    float GetFloat(std::string_view property) const;

    void SetColor(std::string_view property, Color value);
    // The colour property, or transparent black when it is not set.
    Color GetColor(std::string_view property) const;

    void SetTexture(std::string_view property, std::shared_ptr<Texture2D> texture);
    // The texture property, or null when it is not set.
    std::shared_ptr<Texture2D> GetTexture(std::string_view property) const;

    // The main colour ("_Color").
    Color color() const { return GetColor(kColor); }
    void SetColor(Color value) { SetColor(kColor, value); }
    // The main texture ("_MainTex").
    std::shared_ptr<Texture2D> mainTexture() const { return GetTexture(kMainTex); }
    void SetMainTexture(std::shared_ptr<Texture2D> texture) { SetTexture(kMainTex, std::move(texture)); }

    // Every property, for renderers and writers.
    const std::map<std::string, float, std::less<>>& floats() const { return floats_; }
    const std::map<std::string, Color, std::less<>>& colors() const { return colors_; }
    const std::map<std::string, std::shared_ptr<Texture2D>, std::less<>>& textures() const {
        return textures_;
    }

private:
    std::map<std::string, float, std::less<>> floats_;
    std::map<std::string, Color, std::less<>> colors_;
    std::map<std::string, std::shared_ptr<Texture2D>, std::less<>> textures_;
};
