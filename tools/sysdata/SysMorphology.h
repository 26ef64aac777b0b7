#pragma once
// Binary volume work on a grid: the exact Euclidean distance transform,
// connected components, cavity filling and closing with a ball.
#include <cstdint>
#include <limits>
#include <vector>

#include "SysGrid.h"

constexpr int32_t NoDistance = std::numeric_limits<int32_t>::max();

// Exact squared Euclidean distance (in cells) from every cell to the nearest
// cell where `feature` is set (separable lower envelopes of parabolas, one
// pass per axis); NoDistance when the grid has no feature cell. With
// `nearest`, also the index of one nearest feature cell (-1 when none).
// The result does not depend on the number of threads.
std::vector<int32_t> SquaredDistance(const TMask& feature, const TGrid& grid, int threads,
                                     std::vector<int32_t>* nearest = nullptr);

// The largest 6-connected component of the set cells (of equal sizes the
// one whose first cell comes first); an empty mask stays empty.
TMask LargestComponent(const TMask& mask, const TGrid& grid);
// Sets every unset cell that no 6-connected path of unset cells joins to
// the border of the grid.
void FillCavities(TMask& mask, const TGrid& grid);
// Closing by a ball of `radius` cells: the cells of the dilation by the ball
// farther than `radius` from everything outside the dilation. The grid
// must leave more than `radius` cells around the mask.
TMask CloseWithBall(const TMask& mask, const TGrid& grid, double radius, int threads);
// Signed distance in cells to the boundary of a mask, positive inside:
// from a set cell, its distance to the nearest unset cell less half a cell;
// from an unset cell, minus its distance to the nearest set cell less half.
TFloatVolume SignedDistance(const TMask& mask, const TGrid& grid, int threads);
