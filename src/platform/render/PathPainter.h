#pragma once

#include <memory>

#include "core/Math.h"
#include "engine/Texture.h"

// Draws pictures from code: paths of lines, arcs and Bézier curves, filled or stroked with
// anti-aliased edges in a plain colour, under a transform that can be saved and restored (Cairo
// draws them; nothing of Cairo shows here, so art drawn with it links only the platform).
// Coordinates are pixels of the picture, origin top-left, y down; angles are radians, clockwise on
// screen from the +x axis.
//
// A new painter's picture is transparent. Fill and Stroke use up the current path; FillPreserve and
// StrokePreserve keep it for the next one (a rim stroked, then the same shape filled).
class PathPainter {
public:
    enum class LineCap { Butt, Round, Square };
    enum class LineJoin { Miter, Round, Bevel };

    // A picture `width` x `height`; a size below 1 gives an empty picture (0 x 0) that takes
    // drawing and shows none of it.
    PathPainter(int width, int height);
    ~PathPainter();
    PathPainter(const PathPainter&) = delete;
    PathPainter& operator=(const PathPainter&) = delete;

    int width() const { return width_; }
    int height() const { return height_; }

    // The state: the colour, the line settings and the transform. Restore without a Save first
    // does nothing.
    void Save();
    void Restore();
    void Translate(double x, double y);
    void Scale(double sx, double sy);
    void SetColor(Color c);
    void SetLineWidth(double width);
    void SetLineCap(LineCap cap);
    void SetLineJoin(LineJoin join);

    // The path.
    void NewPath();
    // Starts a new part of the path without a line from where the last one ended.
    void NewSubPath();
    void MoveTo(double x, double y);
    void LineTo(double x, double y);
    void CurveTo(double x1, double y1, double x2, double y2, double x3, double y3);
    // An arc around (cx, cy) from angle `from` to angle `to`, clockwise on screen; a line joins it
    // to the path's current point, if there is one.
    void Arc(double cx, double cy, double radius, double from, double to);
    void Rectangle(double x, double y, double width, double height);
    // A rounded rectangle as a part of its own; the radius is clamped to half the shorter side.
    void RoundedRectangle(double x, double y, double width, double height, double radius);
    void ClosePath();

    void Fill();
    void FillPreserve();
    void Stroke();
    void StrokePreserve();

    // What is drawn so far, as the engine keeps pixels: straight-alpha R G B A bytes, top row first.
    std::shared_ptr<Texture2D> Picture() const;

private:
    struct Cairo;
    std::unique_ptr<Cairo> cairo_;
    int width_ = 0, height_ = 0;
};
