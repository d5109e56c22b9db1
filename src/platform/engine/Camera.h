#pragma once

#include <memory>
#include <vector>

#include "core/Math.h"
#include "engine/Component.h"

// A 4x4 matrix, m[row][column], acting on column vectors (p' = M * p).
struct Matrix4x4 {
    float m[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};

    float& operator()(int row, int column) { return m[row][column]; }
    float operator()(int row, int column) const { return m[row][column]; }

    static Matrix4x4 identity() { return {}; }
    // Translation, then rotation, then scale applied to a point: T * R * S.
    static Matrix4x4 TRS(Vector3 position, Quaternion rotation, Vector3 scale);
    static Matrix4x4 Scale(Vector3 scale);
    // OpenGL-style clip space: x, y, z in -1..1 after the divide, looking down -z.
    static Matrix4x4 Perspective(float fovYDegrees, float aspect, float zNear, float zFar);
    static Matrix4x4 Ortho(float left, float right, float bottom, float top, float zNear, float zFar);

    Matrix4x4 operator*(const Matrix4x4& o) const;
    // The inverse; identity when the matrix is singular.
    Matrix4x4 inverse() const;
    // With the perspective divide.
    Vector3 MultiplyPoint(Vector3 p) const;
    // Affine part only (no divide).
    Vector3 MultiplyPoint3x4(Vector3 p) const;
    Vector3 MultiplyVector(Vector3 v) const;
    // The homogeneous product with (p, 1), for clipping before the divide.
    void MultiplyHomogeneous(Vector3 p, float out[4]) const;
};

enum class CameraClearFlags { Skybox = 1, SolidColor = 2, Depth = 3, Nothing = 4 };

// A view into the scene. The camera looks along its transform's +z with +y up (the engine is
// left-handed); its scale does not affect the view.
//
// The matrices follow the usual OpenGL-style conventions a renderer can use as they are:
// worldToCameraMatrix maps into a right-handed camera space looking down -z, projectionMatrix into
// clip space. Screen points are in pixels from the bottom-left corner of the screen, with z the
// distance in front of the camera in world units; `rect` is the part of the screen the camera draws
// to, as fractions of it.
class Texture2D;

class Camera : public Behaviour {
    FX_COMPONENT(Camera)
public:
    // Vertical field of view in degrees.
    float fieldOfView = 60.0f;
    float nearClipPlane = 0.3f;
    float farClipPlane = 1000.0f;
    Color backgroundColor{49 / 255.0f, 77 / 255.0f, 121 / 255.0f, 5 / 255.0f};
    CameraClearFlags clearFlags = CameraClearFlags::Skybox;
    bool orthographic = false;
    // Half the view's height in world units when orthographic.
    float orthographicSize = 5.0f;
    // Cameras draw in increasing depth; a later one draws over an earlier one.
    float depth = 0.0f;
    Rect rect{0, 0, 1, 1};
    // A picture drawn behind everything the camera draws, filling its rect and cropped to keep its
    // shape (the live picture of an AR camera); none: the clear flags alone. Not part of scene files.
    std::shared_ptr<Texture2D> backgroundTexture;
    // The objects this camera's picture is about (a step's parts): when there are any, every other
    // surface is drawn dimmed behind them and these are drawn whole over it, whatever stands in
    // front. Empty: nothing is dimmed. Not part of scene files.
    std::vector<Ref<GameObject>> focusObjects;
    // How far dimmed surfaces go towards a pale grey (0: not at all, 1: wholly).
    float dimming = 0.6f;

    // The first camera, in scene and hierarchy order, that is enabled on an active object.
    static Camera* main();
    // Every enabled camera on an active object, in drawing order (by depth, then scene order).
    static std::vector<Camera*> allCameras();

    Matrix4x4 worldToCameraMatrix() const;
    Matrix4x4 projectionMatrix(float aspect) const;
    // Width over height of the camera's part of a screen of that size (1 for an empty screen).
    float AspectFor(float screenWidth, float screenHeight) const;
    // Pixel rectangle of the camera on a screen of that size.
    Rect PixelRect(float screenWidth, float screenHeight) const;

    Vector3 WorldToViewportPoint(Vector3 world, float aspect) const;
    Vector3 WorldToScreenPoint(Vector3 world, float screenWidth, float screenHeight) const;
    // The world point at the screen position, z world units in front of the camera.
    Vector3 ScreenToWorldPoint(Vector3 screen, float screenWidth, float screenHeight) const;

    template <class V>
    void Fields(V& v) {
        v("fieldOfView", fieldOfView);
        v("nearClipPlane", nearClipPlane);
        v("farClipPlane", farClipPlane);
        v("backgroundColor", backgroundColor);
        v("clearFlags", clearFlags);
        v("orthographic", orthographic);
        v("orthographicSize", orthographicSize);
        v("depth", depth);
        v("rect", rect);
    }
};
