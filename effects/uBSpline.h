#pragma once
// An interpolating uniform cubic B-spline through control points, as the
// curve dialog draws it. Points and knuckles are indexed from 1, vertices
// from 0 (vertex 0 and NumberOfVertices + 1 are the extra end vertices).
// Engine code: drawing goes through a TCanvas, no widgets. Not thread-safe.
#include "platform/graphics/Canvas.h"
#include "platform/graphics/Graphics.h"
#include "platform/rtl/SysUtils.h"

#include <cstdint>
#include <vector>

OVIX_DECLARE_EXCEPTION(ESplineError, Exception)

struct TVertex2D {
    float X = 0;
    float Y = 0;
};

// What KnownX and KnownY find: the parameters and the curve points there.
struct TSplineResults {
    static constexpr int MaxResults = 610;
    int32_t NumberOfSolutions = 0;
    float Parameter[MaxResults] = {};
    TVertex2D Point[MaxResults] = {};
};

class TBSpline {
public:
    TBSpline();
    ~TBSpline();
    TBSpline(const TBSpline &) = delete;
    TBSpline &operator=(const TBSpline &) = delete;

    // Appends a point (no knuckle). Points beyond the capacity limit are dropped.
    void AddPoint(float X, float Y);
    // Removes every point; colour black, 100 fragments, bounds 0, 0, 1, 1.
    void Clear();

    TVertex2D Point(int Index) const;  // 1..NumberOfPoints
    void SetPoint(int Index, TVertex2D Value);
    TVertex2D Vertex(int Index);       // 0..NumberOfVertices + 1
    void SetVertex(int Index, TVertex2D Value);
    bool Knuckle(int Index) const;     // 1..NumberOfPoints
    void SetKnuckle(int Index, bool Value);

    int NumberOfPoints() const { return FNumberOfPoints; }
    // Builds the vertices first.
    int NumberOfVertices();
    int Capacity() const { return FCapacity; }

    bool Built() const { return FBuilt; }
    void SetBuilt(bool Value) { FBuilt = Value; }
    bool Interpolated() const { return FInterpolated; }
    void SetInterpolated(bool Value);
    int Fragments() const { return FFragments; }
    // At most 600, at least 1.
    void SetFragments(int Value);

    // The curve at T (0..1); (0, 0) with fewer than two points.
    TVertex2D Value(float T);
    // Derivatives of the basis weights with respect to the knot parameter.
    TVertex2D FirstDerivative(float T);
    TVertex2D SecondDerivative(float T);
    // Parameters where the curve's x (y) equals the value; true when one was
    // found. More than MaxResults raise ESplineError.
    bool KnownX(float X, TSplineResults &Results);
    bool KnownY(float Y, TSplineResults &Results);
    // The bounds of the points seen when the vertices were last built.
    void GetBounds(float &MinX, float &MinY, float &MaxX, float &MaxY);

    // Circles around the points (when ShowPoints), then the curve in Color.
    void Draw(TCanvas &Canvas);

    TColor Color = clBlack;
    bool ShowPoints = false;

private:
    void Interpolate();
    void SolveVertices(int N);
    void SetCapacity(int Value);
    [[noreturn]] static void IndexError(const char *Accessor, int Index);
    TVertex2D Weighted(float T, int Order);
    bool Known(float V, bool ByX, TSplineResults &Results);

    int FNumberOfPoints = 0;
    int FCapacity = 0;
    std::vector<TVertex2D> FPoints;
    std::vector<TVertex2D> FVertices;
    std::vector<uint8_t> FKnuckles;
    bool FBuilt = false;
    int FNumberOfVertices = 0;
    bool FInterpolated = false;
    float FMinX = 0, FMinY = 0, FMaxX = 1, FMaxY = 1;
    int FFragments = 100;
};
