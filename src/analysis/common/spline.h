// The unweighted least-squares line and the cubic interpolating spline of
// Forsythe, Malcolm and Moler. Both work on float arrays numbered from 1
// (entry 0 unused) and keep no state, so any thread may call them.
//
// Values are float32; expressions are evaluated in double and rounded when
// stored. The running sums of LinRegress are float32, as the results derived
// from them are compared with those of the other analyses.
#pragma once

namespace ovn {

// Capacity of the spline's point arrays (the I-V spike cut-outs hold at most
// this many samples).
inline constexpr int kSplinePoints = 1024;

// Slope and intercept of the line through points from..to of x and y.
// Fewer than three points, or all x equal, give slope = intercept = 0, which
// callers read as "no fit".
void LinRegress(const float* x, const float* y, int from, int to, float& slope, float& intercept);

// Coefficients of the spline through the knots (x[i], y[i]), i = 1..n, into
// b, c, d (entries 1..n). On x[i] <= u <= x[i+1] the spline is
// y[i] + b[i] dx + c[i] dx^2 + d[i] dx^3 with dx = u - x[i]. The end
// conditions give the spline, at each end, the third derivative of the cubic
// through the four end points, so any cubic is reproduced exactly. The knots
// must increase strictly; n < 2 writes nothing, n = 2 gives the straight line.
void SplineCoeffs(int n, const float* x, const float* y, float* b, float* c, float* d);

// The spline's value at u (n >= 2). A u below x[1] extrapolates the first
// cubic piece, a u at or beyond x[n] the cubic of knot n (d[n] = d[n-1]).
float SplineEval(int n, float u, const float* x, const float* y, const float* b, const float* c,
                 const float* d);

}  // namespace ovn
