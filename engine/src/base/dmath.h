// Deterministic math: every transcendental function that affects game state goes through
// here, written in this project from +, -, *, / and sqrt only, so the native and the wasm build
// give bit-identical results (platform libms differ in the last bit). Angles are degrees.
//
// Every result is within 1 ulp of the exact value (nearly always the correctly rounded one).
// Special operands follow C's <cmath>; every NaN result is the one quiet NaN 0x7ff8000000000000.
// See docs/numbers.md.
#pragma once

namespace ztr::dm {

// Degrees are reduced exactly, so multiples of 90 give exact results (a zero result of a
// nonzero angle is +0), sinDeg(30) is exactly 0.5 and huge angles lose nothing.
double sinDeg(double deg);
double cosDeg(double deg);
double tanDeg(double deg);                         // +infinity at odd multiples of 90
void sinCosDeg(double deg, double& s, double& c);  // both at once, same bits as sinDeg, cosDeg
double asinDeg(double v);                          // degrees in [-90, 90]; NaN outside [-1, 1]
double acosDeg(double v);                          // degrees in [0, 180]; NaN outside [-1, 1]
double atanDeg(double v);                          // degrees in [-90, 90]
double atan2Deg(double y, double x);               // degrees in [-180, 180], like std::atan2
double sin(double rad);                            // exact reduction even for huge arguments
double cos(double rad);
double atan(double v);
double atan2(double y, double x);
double exp(double v);
double log(double v);
double pow(double x, double y);  // C rules: pow(1, NaN) and pow(-1, +-inf) are 1
double sqrt(double v);           // IEEE-exact everywhere; here so callers need one header
double hypot(double x, double y);  // no overflow or underflow on the way

}  // namespace ztr::dm
