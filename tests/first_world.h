// SPDX-License-Identifier: MIT
// The ten origins of the first world built from the generator's start state at cell size 6 on
// the 404 x 404 panel: the same in every run, since nothing has drawn from the generator yet.
#pragma once

#include "simulation/world.h"

#include <array>

namespace ambrevil::test {

inline constexpr std::array<TGridPoint, kOriginCount> kFirstWorldOrigins{{{0, 2},
                                                                          {57, 13},
                                                                          {18, 45},
                                                                          {21, 10},
                                                                          {24, 28},
                                                                          {5, 31},
                                                                          {4, 56},
                                                                          {4, 19},
                                                                          {61, 24},
                                                                          {51, 21}}};

} // namespace ambrevil::test
