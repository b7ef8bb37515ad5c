// Deterministic math: every transcendental function that affects game state goes through
// here, written in this project from +, -, *, / and sqrt only, so the native and the wasm build
// give bit-identical results (platform libms differ in the last bit). Angles are degrees.
#pragma once

namespace ztr::dm {

double sinDeg(double deg);
double cosDeg(double deg);
double tanDeg(double deg);           // +infinity at odd multiples of 90
void sinCosDeg(double deg, double& s, double& c);  // both at once, same bits as sinDeg, cosDeg
double asinDeg(double v);           // degrees in [-90, 90]
double acosDeg(double v);           // degrees in [0, 180]
double atanDeg(double v);           // degrees in (-90, 90)
double atan2Deg(double y, double x);  // degrees in (-180, 180], like std::atan2
double sin(double rad);
double cos(double rad);
double atan(double v);
double atan2(double y, double x);
double exp(double v);
double log(double v);
double pow(double x, double y);
double sqrt(double v);  // IEEE-exact everywhere; here so callers need one header
double hypot(double x, double y);

}  // namespace ztr::dm
