#pragma once
// Spherical-spline interpolation (splines of order 2 with a constant term)
// of values given at directions on a sphere, and the conversions between
// Cartesian and spherical coordinates. Angles are in radians: theta the
// polar angle from +z (0..pi), phi the azimuth from +x towards +y
// (0 <= phi < 2 pi). A point set is an N x 3 TMatrixE of (r, theta, phi);
// only theta and phi enter the kernel, column 1 carries the values that
// FitSphSpline fits.
#include <cstdint>
#include <vector>

#include "uMatToolsDyn33.h"

// Legendre polynomials P_0, P_1, ... of x = cos(angle between a and b), one
// per NextLegendre call after StartLegendre. The recursion state is shared
// by the unit: one kernel evaluation runs from StartLegendre to its last
// NextLegendre without another one in between.
void StartLegendre(long double ThetaA, long double PhiA, long double ThetaB, long double PhiB);
long double NextLegendre();

// The directions of N points with the cosines and sines of their polar
// angles, computed once for many kernel rows.
struct TSphDirections {
    std::vector<long double> CosTheta, SinTheta, Phi;
};
void PrepareSphDirections(int32_t N, const TMatrixE& Pts, TSphDirections& D);
// Row[i-1] := g(cos angle(p, i)) for the points of D (the values of
// SphSplineRow).
void SphSplineRowPrepared(const TSphDirections& D, long double ThetaP, long double PhiP, long double* Row);

// G[i][j] := g(cos angle(i, j)) for the N points (G N x N, allocated by the
// caller); the diagonal is g(1).
void SphSplineMatrix(int32_t N, const TMatrixE& Pts, TMatrixE& G);
// Row[i] := g(cos angle(p, i)), i = 1..N (Row allocated by the caller).
void SphSplineRow(int32_t N, const TMatrixE& Pts, long double ThetaP, long double PhiP, TVectorE& Row);
// Fits the values of column 1 of Pts: s(p) = sum C[i] g(cos angle(p, i)) + C0
// with sum C[i] = 0 passes through every value. C is (re)allocated with N
// elements. Throws StmxError("Can't invert SphHarm interpolation matrix")
// when the kernel matrix is not numerically positive definite (two points
// in one direction) or N is 0.
void FitSphSpline(uint16_t N, const TMatrixE& Pts, TVectorE& C, long double& C0);
// Value := s(p) at direction (ThetaP, PhiP).
void EvalSphSpline(uint16_t N, const TMatrixE& Pts, const TVectorE& C, long double& Value, long double ThetaP,
                   long double PhiP, long double C0);

void CartToSph(long double x, long double y, long double z, long double& r, long double& Theta, long double& Phi);
void SphToCart(long double r, long double Theta, long double Phi, long double& x, long double& y, long double& z);
// Azimuth of (x, y) in [0, 2 pi); coordinates below 1e-7 in size count as 0.
long double AzimuthAngle(long double x, long double y);
// arccos(t), with t <= -1 giving pi and t >= 1 giving 0.
long double ArcCosClamped(long double t);
