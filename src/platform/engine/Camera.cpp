/*
 * Builds the matrices of a camera and converts points between world, viewport and screen. A world
 * point goes through worldToCameraMatrix, then projectionMatrix, then the divide by w, and lands
 * in viewport units, 0 to 1 across the view, which PixelRect stretches to pixels.
 * ScreenToWorldPoint goes back by trigonometry, without inverting a matrix. TRS and the view
 * matrix share one helper that turns a quaternion into matrix rows. The camera lookups yield
 * nothing while no engine runs.
 */
#include "engine/Camera.h"

#include <algorithm>
#include <cmath>

#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/Scene.h"

namespace {
constexpr float kDegToRad = 3.14159265358979f / 180.0f;

// Rotation part of a unit quaternion.
void RotationRows(Quaternion q, float r[3][3]) {
    float xx = q.x * q.x, yy = q.y * q.y, zz = q.z * q.z;
    float xy = q.x * q.y, xz = q.x * q.z, yz = q.y * q.z;
    float wx = q.w * q.x, wy = q.w * q.y, wz = q.w * q.z;
    // Nothing is normalized here, so the quaternion must have length 1. A quarter turn about y has
    // y = w = 0.7071, so yy and wy are 0.5: r[0][2] becomes 1 and r[2][2] becomes 0, which takes
    // +z to +x.
    r[0][0] = 1 - 2 * (yy + zz);
    r[0][1] = 2 * (xy - wz);
    r[0][2] = 2 * (xz + wy);
    r[1][0] = 2 * (xy + wz);
    r[1][1] = 1 - 2 * (xx + zz);
    r[1][2] = 2 * (yz - wx);
    r[2][0] = 2 * (xz - wy);
    r[2][1] = 2 * (yz + wx);
    r[2][2] = 1 - 2 * (xx + yy);
}
}  // namespace

Matrix4x4 Matrix4x4::TRS(Vector3 position, Quaternion rotation, Vector3 scale) {
    float r[3][3];
    RotationRows(rotation, r);
    const float s[3] = {scale.x, scale.y, scale.z};
    Matrix4x4 out;
    // Each column is scaled by its own axis, which gives R * S without a matrix product; scaling
    // the rows would apply the scale after the rotation instead.
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) out.m[i][j] = r[i][j] * s[j];
    out.m[0][3] = position.x;
    out.m[1][3] = position.y;
    out.m[2][3] = position.z;
    return out;
}

Matrix4x4 Matrix4x4::Scale(Vector3 scale) {
    Matrix4x4 out;
    out.m[0][0] = scale.x;
    out.m[1][1] = scale.y;
    out.m[2][2] = scale.z;
    return out;
}

Matrix4x4 Matrix4x4::Perspective(float fovYDegrees, float aspect, float zNear, float zFar) {
    Matrix4x4 out;
    // The cotangent of half the angle: 60 degrees gives 1.732, so at a depth of 10 the top edge of
    // the view lies at y = 10 / 1.732 = 5.77. The aspect must not be 0 and the two planes must
    // differ, as both end up in divisors.
    float f = 1.0f / std::tan(fovYDegrees * kDegToRad / 2);
    out.m[0][0] = f / aspect;
    out.m[1][1] = f;
    out.m[2][2] = (zFar + zNear) / (zNear - zFar);
    out.m[2][3] = 2 * zFar * zNear / (zNear - zFar);
    // Puts -z, the distance in front of the camera, into w, so that the divide shrinks what is
    // far. The next line clears the 1 left there by the identity.
    out.m[3][2] = -1;
    out.m[3][3] = 0;
    return out;
}

Matrix4x4 Matrix4x4::Ortho(float left, float right, float bottom, float top, float zNear, float zFar) {
    Matrix4x4 out;
    out.m[0][0] = 2 / (right - left);
    out.m[1][1] = 2 / (top - bottom);
    // Negative because the view looks down -z: z = -zNear comes out at -1 and z = -zFar at 1. w
    // stays 1, so the divide changes nothing.
    out.m[2][2] = -2 / (zFar - zNear);
    out.m[0][3] = -(right + left) / (right - left);
    out.m[1][3] = -(top + bottom) / (top - bottom);
    out.m[2][3] = -(zFar + zNear) / (zFar - zNear);
    return out;
}

Matrix4x4 Matrix4x4::operator*(const Matrix4x4& o) const {
    Matrix4x4 out;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            float sum = 0;
            for (int k = 0; k < 4; ++k) sum += m[i][k] * o.m[k][j];
            out.m[i][j] = sum;
        }
    return out;
}

Matrix4x4 Matrix4x4::inverse() const {
    // Gauss-Jordan elimination with partial pivoting, in double for headroom.
    double a[4][8];
    // The left half starts as this matrix and the right half as the identity; the row steps that
    // reduce the left half to the identity turn the right half into the inverse.
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            a[i][j] = m[i][j];
            a[i][j + 4] = i == j ? 1.0 : 0.0;
        }
    for (int col = 0; col < 4; ++col) {
        int pivot = col;
        for (int r = col + 1; r < 4; ++r)
            if (std::fabs(a[r][col]) > std::fabs(a[pivot][col])) pivot = r;
        if (std::fabs(a[pivot][col]) < 1e-12) return {};
        if (pivot != col)
            for (int j = 0; j < 8; ++j) std::swap(a[pivot][j], a[col][j]);
        double inv = 1.0 / a[col][col];
        for (int j = 0; j < 8; ++j) a[col][j] *= inv;
        for (int r = 0; r < 4; ++r) {
            if (r == col) continue;
            double f = a[r][col];
            if (f == 0) continue;
            for (int j = 0; j < 8; ++j) a[r][j] -= f * a[col][j];
        }
    }
    Matrix4x4 out;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) out.m[i][j] = static_cast<float>(a[i][j + 4]);
    return out;
}

void Matrix4x4::MultiplyHomogeneous(Vector3 p, float out[4]) const {
    for (int i = 0; i < 4; ++i) out[i] = m[i][0] * p.x + m[i][1] * p.y + m[i][2] * p.z + m[i][3];
}

Vector3 Matrix4x4::MultiplyPoint(Vector3 p) const {
    float h[4];
    MultiplyHomogeneous(p, h);
    // A w of 0 is taken as 1, which avoids a division by zero.
    float w = h[3] == 0 ? 1.0f : h[3];
    return {h[0] / w, h[1] / w, h[2] / w};
}

Vector3 Matrix4x4::MultiplyPoint3x4(Vector3 p) const {
    return {m[0][0] * p.x + m[0][1] * p.y + m[0][2] * p.z + m[0][3],
            m[1][0] * p.x + m[1][1] * p.y + m[1][2] * p.z + m[1][3],
            m[2][0] * p.x + m[2][1] * p.y + m[2][2] * p.z + m[2][3]};
}

Vector3 Matrix4x4::MultiplyVector(Vector3 v) const {
    return {m[0][0] * v.x + m[0][1] * v.y + m[0][2] * v.z, m[1][0] * v.x + m[1][1] * v.y + m[1][2] * v.z,
            m[2][0] * v.x + m[2][1] * v.y + m[2][2] * v.z};
}

// --- Camera -----------------------------------------------------------------------------------

std::vector<Camera*> Camera::allCameras() {
    if (!Engine::Current()) return {};
    std::vector<Camera*> out;
    for (Camera* c : FindObjectsOfType<Camera>())
        if (c->enabled()) out.push_back(c);
    // Stable, so cameras of equal depth keep the order in which they were found.
    std::stable_sort(out.begin(), out.end(),
                     [](const Camera* a, const Camera* b) { return a->depth < b->depth; });
    return out;
}

Camera* Camera::main() {
    if (!Engine::Current()) return nullptr;
    for (Camera* c : FindObjectsOfType<Camera>())
        if (c->enabled()) return c;
    return nullptr;
}

Matrix4x4 Camera::worldToCameraMatrix() const {
    Vector3 p = gameObject() ? transform().position() : Vector3{};
    Quaternion q = gameObject() ? transform().rotation() : Quaternion{};
    float r[3][3];
    RotationRows(q, r);
    // Inverse of the rigid camera transform (transposed rotation), then z flipped so the camera
    // looks down -z as the clip-space conventions expect.
    Matrix4x4 out;
    for (int i = 0; i < 3; ++i) {
        float sign = i == 2 ? -1.0f : 1.0f;
        for (int j = 0; j < 3; ++j) out.m[i][j] = sign * r[j][i];
        // Minus the camera's position, measured along its own axes. An unrotated camera at (0, 0,
        // -10) gets m[2][3] = -10, so the world origin has view z = -10, ten units ahead.
        out.m[i][3] = -sign * (r[0][i] * p.x + r[1][i] * p.y + r[2][i] * p.z);
    }
    return out;
}

Matrix4x4 Camera::projectionMatrix(float aspect) const {
    if (orthographic)
        return Matrix4x4::Ortho(-orthographicSize * aspect, orthographicSize * aspect, -orthographicSize,
                                orthographicSize, nearClipPlane, farClipPlane);
    return Matrix4x4::Perspective(fieldOfView, aspect, nearClipPlane, farClipPlane);
}

Rect Camera::PixelRect(float screenWidth, float screenHeight) const {
    return {rect.x * screenWidth, rect.y * screenHeight, rect.width * screenWidth,
            rect.height * screenHeight};
}

float Camera::AspectFor(float screenWidth, float screenHeight) const {
    Rect px = PixelRect(screenWidth, screenHeight);
    return px.width > 0 && px.height > 0 ? px.width / px.height : 1.0f;
}

Vector3 Camera::WorldToViewportPoint(Vector3 world, float aspect) const {
    Vector3 view = worldToCameraMatrix().MultiplyPoint3x4(world);
    float clip[4];
    projectionMatrix(aspect).MultiplyHomogeneous(view, clip);
    float w = clip[3];
    // Holds w away from 0 but keeps its sign, so a point level with the camera gives large, finite
    // coordinates. Behind a perspective camera w is negative, which mirrors x and y; the returned
    // z is negative there too and tells such points apart.
    if (std::fabs(w) < 1e-7f) w = w < 0 ? -1e-7f : 1e-7f;
    return {(clip[0] / w + 1) / 2, (clip[1] / w + 1) / 2, -view.z};
}

Vector3 Camera::WorldToScreenPoint(Vector3 world, float screenWidth, float screenHeight) const {
    Vector3 vp = WorldToViewportPoint(world, AspectFor(screenWidth, screenHeight));
    Rect px = PixelRect(screenWidth, screenHeight);
    return {px.x + vp.x * px.width, px.y + vp.y * px.height, vp.z};
}

Vector3 Camera::ScreenToWorldPoint(Vector3 screen, float screenWidth, float screenHeight) const {
    Rect px = PixelRect(screenWidth, screenHeight);
    float aspect = AspectFor(screenWidth, screenHeight);
    // From pixels to -1..1 across the camera's rectangle; an empty one counts as its centre. On a
    // full 800 x 600 screen at 60 degrees, (800, 300, 10) gives nx = 1, ny = 0 and a half height
    // of 5.77, so the local point is (7.70, 0, 10).
    float nx = px.width > 0 ? (screen.x - px.x) / px.width * 2 - 1 : 0;
    float ny = px.height > 0 ? (screen.y - px.y) / px.height * 2 - 1 : 0;
    float halfHeight = orthographic ? orthographicSize : screen.z * std::tan(fieldOfView * kDegToRad / 2);
    // In the camera's own (left-handed, +z forward) space, then out to the world.
    Vector3 local{nx * halfHeight * aspect, ny * halfHeight, screen.z};
    if (!gameObject()) return local;
    return transform().position() + transform().rotation() * local;
}
