#include "effects/uBSpline.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr int CapacityStep = 25;
constexpr int CapacityLimit = 8192;

// Weight of a vertex at distance F from the parameter, and its derivatives.
double Weight(double F, int Order)
{
    if (F < 1) {
        switch (Order) {
        case 0: return 2.0 / 3 - F * F + F * F * F / 2;
        case 1: return -2 * F + 1.5 * F * F;
        default: return -2 + 3 * F;
        }
    }
    if (F < 2) {
        const double G = 2 - F;
        switch (Order) {
        case 0: return G * G * G / 6;
        case 1: return -G * G / 2;
        default: return G;
        }
    }
    return 0;
}

bool Between(float V, float A, float B)
{
    return (A <= V && V <= B) || (B <= V && V <= A);
}

} // namespace

TBSpline::TBSpline()
{
    Clear();
}

TBSpline::~TBSpline()
{
    Clear();
}

void TBSpline::IndexError(const char *Accessor, int Index)
{
    throw ESplineError(QStringLiteral("List index out of bounds in TBSpline.%1. (%2).")
                           .arg(QString::fromLatin1(Accessor))
                           .arg(Index));
}

void TBSpline::SetCapacity(int Value)
{
    FCapacity = Value;
    FPoints.resize(size_t(Value) + 1);
    FKnuckles.resize(size_t(Value) + 1);
}

void TBSpline::Clear()
{
    FNumberOfPoints = 0;
    FNumberOfVertices = 0;
    SetCapacity(0);
    FVertices.clear();
    FBuilt = false;
    FMinX = FMinY = 0;
    FMaxX = FMaxY = 1;
    Color = clBlack;
    FFragments = 100;
}

void TBSpline::AddPoint(float X, float Y)
{
    if (FNumberOfPoints + 1 > FCapacity) {
        if (FCapacity + CapacityStep >= CapacityLimit)
            return;
        SetCapacity(FCapacity + CapacityStep);
    }
    ++FNumberOfPoints;
    FPoints[size_t(FNumberOfPoints)] = {X, Y};
    FKnuckles[size_t(FNumberOfPoints)] = 0;
    FBuilt = false;
}

TVertex2D TBSpline::Point(int Index) const
{
    if (Index < 1 || Index > FNumberOfPoints)
        IndexError("FGetPoint", Index);
    return FPoints[size_t(Index)];
}

void TBSpline::SetPoint(int Index, TVertex2D Value)
{
    if (Index < 1 || Index > FNumberOfPoints)
        IndexError("FSetPoint", Index);
    FPoints[size_t(Index)] = Value;
    FBuilt = false;
}

TVertex2D TBSpline::Vertex(int Index)
{
    if (!FBuilt)
        Interpolate();
    if (Index < 0 || Index > FNumberOfVertices + 1 || size_t(Index) >= FVertices.size())
        IndexError("FGetVertex", Index);
    return FVertices[size_t(Index)];
}

void TBSpline::SetVertex(int Index, TVertex2D Value)
{
    if (!FBuilt)
        Interpolate();
    if (Index < 0 || Index > FNumberOfVertices + 1 || size_t(Index) >= FVertices.size())
        IndexError("FSetVertex", Index);
    FVertices[size_t(Index)] = Value;
}

bool TBSpline::Knuckle(int Index) const
{
    if (Index < 1 || Index > FNumberOfPoints)
        IndexError("FGetKnuckle", Index);
    return FKnuckles[size_t(Index)] != 0;
}

void TBSpline::SetKnuckle(int Index, bool Value)
{
    if (Index < 1 || Index > FNumberOfPoints)
        IndexError("FSetKnuckle", Index);
    FKnuckles[size_t(Index)] = Value ? 1 : 0;
    FBuilt = false;
}

int TBSpline::NumberOfVertices()
{
    if (!FBuilt)
        Interpolate();
    return FNumberOfVertices;
}

void TBSpline::SetInterpolated(bool Value)
{
    FInterpolated = Value;
    FBuilt = false;
}

void TBSpline::SetFragments(int Value)
{
    FFragments = std::clamp(Value, 1, 600);
    FBuilt = false;
}

void TBSpline::GetBounds(float &MinX, float &MinY, float &MaxX, float &MaxY)
{
    if (!FBuilt)
        Interpolate();
    MinX = FMinX;
    MinY = FMinY;
    MaxX = FMaxX;
    MaxY = FMaxY;
}

void TBSpline::Interpolate()
{
    FNumberOfVertices = 0;
    FVertices.clear();
    if (FNumberOfPoints < 2)
        return;
    // Vertices 1..n are the points, a knuckle three times; 0 and n + 1 the extras.
    FVertices.push_back({});
    for (int I = 1; I <= FNumberOfPoints; ++I) {
        const TVertex2D P = FPoints[size_t(I)];
        if (I == 1) {
            FMinX = FMaxX = P.X;
            FMinY = FMaxY = P.Y;
        } else {
            FMinX = std::min(FMinX, P.X);
            FMaxX = std::max(FMaxX, P.X);
            FMinY = std::min(FMinY, P.Y);
            FMaxY = std::max(FMaxY, P.Y);
        }
        const bool Corner = FKnuckles[size_t(I)] && I != 1 && I != FNumberOfPoints;
        for (int K = 0; K < (Corner ? 3 : 1); ++K)
            FVertices.push_back(P);
    }
    const int N = int(FVertices.size()) - 1;
    FVertices.push_back({});
    FNumberOfVertices = N;
    if (FInterpolated && N >= 3 && N <= 249)
        SolveVertices(N);
    auto &V = FVertices;
    V[0] = {2 * V[1].X - V[2].X, 2 * V[1].Y - V[2].Y};
    V[size_t(N) + 1] = {2 * V[size_t(N)].X - V[size_t(N) - 1].X, 2 * V[size_t(N)].Y - V[size_t(N) - 1].Y};
    FBuilt = true;
}

// The vertices that make the curve pass through the points: row i says the
// curve at knot i equals point i; end rows and corner runs are identity rows.
void TBSpline::SolveVertices(int N)
{
    std::vector<std::vector<double>> A(size_t(N), std::vector<double>(size_t(N), 0.0));
    std::vector<double> X(static_cast<size_t>(N)), Y(static_cast<size_t>(N));
    for (int R = 0; R < N; ++R) {
        X[size_t(R)] = FVertices[size_t(R) + 1].X;
        Y[size_t(R)] = FVertices[size_t(R) + 1].Y;
        if (R == 0 || R == N - 1) {
            A[size_t(R)][size_t(R)] = 1;
        } else {
            A[size_t(R)][size_t(R) - 1] = 1.0 / 6;
            A[size_t(R)][size_t(R)] = 2.0 / 3;
            A[size_t(R)][size_t(R) + 1] = 1.0 / 6;
        }
    }
    auto Same = [this](int I, int J) {
        const TVertex2D &P = FVertices[size_t(I) + 1], &Q = FVertices[size_t(J) + 1];
        return std::fabs(P.X - Q.X) < 1e-5 && std::fabs(P.Y - Q.Y) < 1e-5;
    };
    for (int R = 0; R + 2 < N; ++R)
        if (Same(R, R + 1) && Same(R + 1, R + 2))
            for (int K = R; K <= R + 2; ++K) {
                std::fill(A[size_t(K)].begin(), A[size_t(K)].end(), 0.0);
                A[size_t(K)][size_t(K)] = 1;
            }
    // Gaussian elimination without pivoting, then back substitution.
    for (int C = 0; C < N; ++C) {
        const double Pivot = A[size_t(C)][size_t(C)];
        if (Pivot == 0)
            return; // keep the points as vertices
        for (int R = C + 1; R < N; ++R) {
            const double F = A[size_t(R)][size_t(C)] / Pivot;
            if (F == 0)
                continue;
            for (int K = C; K < N; ++K)
                A[size_t(R)][size_t(K)] -= F * A[size_t(C)][size_t(K)];
            X[size_t(R)] -= F * X[size_t(C)];
            Y[size_t(R)] -= F * Y[size_t(C)];
        }
    }
    for (int R = N - 1; R >= 0; --R) {
        double SX = X[size_t(R)], SY = Y[size_t(R)];
        for (int K = R + 1; K < N; ++K) {
            SX -= A[size_t(R)][size_t(K)] * X[size_t(K)];
            SY -= A[size_t(R)][size_t(K)] * Y[size_t(K)];
        }
        X[size_t(R)] = SX / A[size_t(R)][size_t(R)];
        Y[size_t(R)] = SY / A[size_t(R)][size_t(R)];
    }
    for (int R = 0; R < N; ++R)
        FVertices[size_t(R) + 1] = {float(X[size_t(R)]), float(Y[size_t(R)])};
}

TVertex2D TBSpline::Weighted(float T, int Order)
{
    if (FNumberOfPoints < 2)
        return {};
    if (!FBuilt)
        Interpolate();
    const int N = FNumberOfVertices;
    const float U = float(T * (N - 1) + 1);
    const int E = std::max(int(std::trunc(U - 1)), 0);
    double SX = 0, SY = 0;
    for (int I = std::min(E, N + 1); I <= E + 3 && I <= N + 1; ++I) {
        const double F = std::fabs(I - double(U));
        double W = Weight(F, Order);
        if (Order == 1 && U < I)
            W = -W; // d|i - u|/du
        SX += W * FVertices[size_t(I)].X;
        SY += W * FVertices[size_t(I)].Y;
    }
    return {float(SX), float(SY)};
}

TVertex2D TBSpline::Value(float T)
{
    return Weighted(T, 0);
}

TVertex2D TBSpline::FirstDerivative(float T)
{
    return Weighted(T, 1);
}

TVertex2D TBSpline::SecondDerivative(float T)
{
    return Weighted(T, 2);
}

bool TBSpline::Known(float V, bool ByX, TSplineResults &Results)
{
    Results.NumberOfSolutions = 0;
    auto Coord = [ByX](TVertex2D P) { return ByX ? P.X : P.Y; };
    auto Store = [&](float T, TVertex2D P) {
        if (Results.NumberOfSolutions >= TSplineResults::MaxResults)
            throw ESplineError(ByX ? QStringLiteral("Max. number of results exceeded in TBSpline.KnownX")
                                   : QStringLiteral("Max. number of results exceeded in TBSpline.KnownY"));
        (ByX ? P.X : P.Y) = V;
        Results.Parameter[Results.NumberOfSolutions] = T;
        Results.Point[Results.NumberOfSolutions] = P;
        ++Results.NumberOfSolutions;
    };
    if (FNumberOfPoints < 2)
        return false;
    if (FNumberOfPoints == 2) {
        const float A = Coord(FPoints[1]), B = Coord(FPoints[2]);
        if (!Between(V, A, B))
            return false;
        const float T = std::fabs(B - A) < 1e-6f ? 0.5f : (V - A) / (B - A);
        Store(T, Value(T));
        return true;
    }
    float TA = 0;
    TVertex2D PA = Value(0);
    for (int I = 1; I <= 150; ++I) {
        const float TB = I / 150.0f;
        const TVertex2D PB = Value(TB);
        if (Between(V, Coord(PA), Coord(PB))) {
            float Lo = TA, Hi = TB;
            float VLo = Coord(PA), VHi = Coord(PB);
            float T = Lo;
            TVertex2D Found = PA;
            for (int Round = 0; Round < 81; ++Round) {
                T = std::fabs(VHi - VLo) < 1e-6f ? (Lo + Hi) / 2 : Lo + (V - VLo) * (Hi - Lo) / (VHi - VLo);
                Found = Value(T);
                const float Got = Coord(Found);
                const float Error = V == 0 ? std::fabs(Got) : std::fabs((V - Got) / V);
                if (Error < 1e-5f)
                    break;
                if (Between(V, VLo, Got)) {
                    Hi = T;
                    VHi = Got;
                } else {
                    Lo = T;
                    VLo = Got;
                }
            }
            Store(T, Found);
        }
        TA = TB;
        PA = PB;
    }
    return Results.NumberOfSolutions > 0;
}

bool TBSpline::KnownX(float X, TSplineResults &Results)
{
    return Known(X, true, Results);
}

bool TBSpline::KnownY(float Y, TSplineResults &Results)
{
    return Known(Y, false, Results);
}

void TBSpline::Draw(TCanvas &Canvas)
{
    if (ShowPoints) {
        Canvas.Pen.Color = 3947580;
        const TBrushStyle Style = Canvas.Brush.Style;
        Canvas.Brush.Style = bsClear;
        for (int I = 1; I <= FNumberOfPoints; ++I) {
            const int X = int(std::lrint(FPoints[size_t(I)].X)), Y = int(std::lrint(FPoints[size_t(I)].Y));
            Canvas.Ellipse(X - 2, Y - 2, X + 3, Y + 3);
        }
        Canvas.Brush.Style = Style;
    }
    if (FNumberOfPoints < 2)
        return;
    Canvas.Pen.Color = Color;
    std::vector<QPoint> Line;
    Line.reserve(size_t(FFragments) + 1);
    for (int I = 0; I <= FFragments; ++I) {
        const TVertex2D P = Value(float(I) / FFragments);
        Line.emplace_back(int(std::lrint(P.X)), int(std::lrint(P.Y)));
    }
    Canvas.Polyline(Line);
}
