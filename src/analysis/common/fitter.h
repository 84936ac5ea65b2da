// Levenberg-Marquardt fitter: one damped Gauss-Newton step per call on up to
// 1024 points and 16 parameters, with the model chosen by a callback.
//
// Every call damps with lambda = 0.001, keeps the step only when it lowers
// chi-square (strictly) and returns the chi-square reached, so a step that was
// rejected once is rejected again from the same parameters: callers loop a
// fixed number of times and stop early when chi-square stops falling.
//
// Arrays are numbered from 1, as in the callers' loops: points x, y, sigma use
// entries 1..n of arrays of kFitPoints + 1 floats, parameters entries 1..ma of
// kFitParams + 1 floats; entry 0 is never read. Only parameters 1..ma are
// touched. Stored values (points, parameters, matrix elements, chi-square) are
// float32; every expression is evaluated in double and rounded when stored.
//
// Threads: any number of threads may fit at once. The working state lives in
// thread-local storage and on the stack of the call; nothing is allocated on
// the heap and nothing is shared.
#pragma once

#include <cstdint>

namespace ovn {

inline constexpr int kFitPoints = 1024;
inline constexpr int kFitParams = 16;

using FitPointArray = float[kFitPoints + 1];  // entries 1..1024
using FitParamArray = float[kFitParams + 1];  // entries 1..16

// The model callback: y and the derivatives dy/da_1 .. dy/da_ma at x for the
// parameters a (a copy; entries 1..ma). A model writes only the derivative
// entries it owns; the fitter reads entries 1..ma. A parameter whose
// derivative is reported as 0 at every point is held fixed.
using FitModelFunc = void (*)(float x, const FitParamArray& a, int ma, float& y,
                              FitParamArray& dyda);

// One step on points 1..n with the same sigma for every point.
void MrqFitConstSig(const FitPointArray& x, const FitPointArray& y, int n, FitModelFunc model,
                    FitParamArray& params, int ma, float sigma, float& chisq);
// One step on points 1..n with a sigma per point (every sigma nonzero).
void MrqFitSig(const FitPointArray& x, const FitPointArray& y, const FitPointArray& sigma, int n,
               FitModelFunc model, FitParamArray& params, int ma, float& chisq);
// One step on points first..last of the arrays (n = last - first + 1). A range
// reaching outside 1..1024 is cut to it.
void MrqFitRange(const FitPointArray& x, const FitPointArray& y, const FitPointArray& sigma,
                 int first, int last, FitModelFunc model, FitParamArray& params, int ma,
                 float& chisq);

// Entries 1..n of the arrays := 0; n = 0 (or n above 1024) clears all 1024.
void ClearFitArrays(FitPointArray& a, FitPointArray& b, int n);
void ClearFitArrays3(FitPointArray& a, FitPointArray& b, FitPointArray& c, int n);

// Gauss-Jordan elimination with full pivoting on the n x n system m (entries
// [1..n][1..n]) and right-hand side b (entries 1..n), in place; afterwards b
// holds the solution. The pivot is the largest |element| among unused rows and
// columns, ties going to the last candidate in row-major order. A pivot of
// exactly 0 ends the elimination at once and b keeps its values: a parameter
// whose row and column are all 0 is therefore reached last and keeps an
// increment of 0, while the others get their full solution. Exposed for tests.
using FitMatrix = float[kFitParams + 1][kFitParams + 1];
void GaussJordan(FitMatrix& m, int n, FitParamArray& b);

// The six models (parameters a1.. in the order given). A guard that fires
// gives y = 0 and 0 for every derivative the model owns.
// y = a1 x
void ModelProportional(float x, const FitParamArray& a, int ma, float& y, FitParamArray& dyda);
// y = a1 (x - a2) + a3: a line through the fixed point (a2, a3); the anchor's
// derivatives are 0, so only a1 moves even with ma = 3.
void ModelAnchoredLine(float x, const FitParamArray& a, int ma, float& y, FitParamArray& dyda);
// y = a1 x + a2
void ModelLine(float x, const FitParamArray& a, int ma, float& y, FitParamArray& dyda);
// y = A exp(-x / tau) + C; parameters A, tau, C. Guards: |tau| < 1e-5,
// -x/tau > 100, |y| > 1e6.
void ModelExpDecay(float x, const FitParamArray& a, int ma, float& y, FitParamArray& dyda);
// y = A (1 - exp(-u/tr)) exp(-u/td) + C with u = x - t0; parameters A, t0, tr,
// td, C. Guards: |tr| < 1e-5, |td| < 1e-5, t0 > x + 20, -u/tr > 100,
// -u/td > 100, |y| > 1e6.
void ModelRiseDecay(float x, const FitParamArray& a, int ma, float& y, FitParamArray& dyda);
// y = A (x - x0)^g; parameters A, x0, g. Guards: x0 >= x, g ln(x - x0) > 100.
void ModelPowerLaw(float x, const FitParamArray& a, int ma, float& y, FitParamArray& dyda);

}  // namespace ovn
