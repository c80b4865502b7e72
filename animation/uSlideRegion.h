#pragma once
// Region builders of the region-clipped slide transitions. Coordinates are
// pixels of a W x H picture; a band [a, b) includes a and excludes b. The
// ragged and spot regions draw from the process-wide random generator.
#include <QPoint>
#include <QRegion>
#include <vector>

// Rows cut into 5-pixel bands in pairs (period 10) get segments of extent A
// from the edge the row mode names (1 right, 2 left, 3 alternating, 4 and 5 as
// 2 and 1 in the first half and swapped in the second, when A passes W);
// columns likewise with B against H (1 bottom, 2 top). Mode 0 leaves a part
// out. While A <= W, an A within Snap of W counts as W.
QRegion BuildStripRegion(int W, int H, int A, int B, int RowMode, int ColMode, int Snap);
// Bands of 5 rows (columns) with a ragged edge: 1 from the right (bottom),
// 2 from the left (top), 3 from the middle outwards, 4 from both edges inwards.
QRegion BuildRaggedRegion(int W, int H, int A, int B, int RowMode, int ColMode);
// A solid part of extent A (B) with random spots ahead of it: row mode 1 from
// the right, 2 from the left; column mode 1 from the bottom, 2 from the top.
QRegion BuildSpotRegion(int W, int H, int A, int B, int RowMode, int ColMode);
QRegion CreateTriangleRegion(QPoint P1, QPoint P2, QPoint P3);
// Turns the points by Angle (radians; clockwise on screen for positive
// angles) about Centre, each rounded to the nearest pixel.
void RotatePoints(std::vector<QPoint> &Points, QPoint Centre, double Angle);
// The centre followed by Count points on the circle of Radius from StartAngle
// towards EndAngle (the end point itself is not reached).
QRegion CreatePieRegion(QPoint Centre, int Radius, int Count, double StartAngle, double EndAngle);
