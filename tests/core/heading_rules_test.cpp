// SPDX-License-Identifier: MIT
#include "agents/agent.h"
#include "agents/aim_boundaries.h"
#include "agents/angles.h"
#include "base/extended.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <initializer_list>
#include <random>
#include <vector>

namespace ambrevil {
namespace {

// A generator whose next draws are known: Random(n) for the state it is given.
TRandom GeneratorAt(uint32_t State) {
    TRandom rng;
    rng.State = State;
    return rng;
}

// The generator state after which Random(n) gives Want (searched, so tests can force a draw).
uint32_t StateGiving(int32_t n, int32_t Want) {
    for (uint32_t s = 0;; ++s) {
        TRandom rng = GeneratorAt(s);
        if (rng.Random(n) == Want)
            return s;
    }
}

// Two draws at once are the two draws one after the other, from states spread over the whole
// range (the wrap of both multiplications included) and for every kind of n.
TEST(Generator, APairOfDrawsIsTwoDrawsInTurn) {
    std::mt19937 spread(7);
    for (int32_t i = 0; i < 20000; ++i) {
        const uint32_t start = i < 4 ? std::array<uint32_t, 4>{0, 1, UINT32_MAX, 0x80000000u}[i]
                                     : static_cast<uint32_t>(spread());
        for (const auto& [first, second] : std::array<std::pair<int32_t, int32_t>, 5>{
                 {{26, 2}, {46, 2}, {181, 2}, {1, 100}, {0, -3}}}) {
            TRandom inTurn = GeneratorAt(start);
            const int32_t a = inTurn.Random(first);
            const int32_t b = inTurn.Random(second);
            uint32_t state = start;
            const auto [pairA, pairB] = TRandom::RandomPairOf(state, first, second);
            ASSERT_EQ(pairA, a) << start;
            ASSERT_EQ(pairB, b) << start;
            ASSERT_EQ(state, inTurn.State) << start;
        }
    }
}

// A jump ahead lands where as many draws in turn do, across the state's wrap and for counts of
// every size a step on many threads asks for.
TEST(Generator, AJumpAheadLandsWhereTheDrawsInTurnDo) {
    for (const uint32_t start : {0u, 1u, 0x9E3779B9u, 0xFFFFFFFFu}) {
        TRandom inTurn;
        inTurn.State = start;
        uint32_t drawn = 0;
        for (const uint32_t steps : {0u, 1u, 2u, 3u, 1023u, 1024u, 1025u, 65537u, 3000000u}) {
            for (; drawn < steps; ++drawn)
                inTurn.Random(2);
            ASSERT_EQ(TRandom::Advanced(start, steps), inTurn.State) << start << ", " << steps;
            const auto [multiplier, increment] = TRandom::MapOf(steps);
            ASSERT_EQ(start * multiplier + increment, inTurn.State) << start << ", " << steps;
        }
    }
    // The generator's period is 2^32: one draw past 2^32 - 1 of them is back where it started.
    EXPECT_EQ(TRandom::Advanced(TRandom::Advanced(12345u, 0xFFFFFFFFu), 1u), 12345u);
}

// What an agent sensed: these candidates with this chemical on their cells.
TAgentSensing Sensed(std::initializer_list<TCellOffset> Candidates,
                     std::initializer_list<int32_t> Chemical) {
    TAgentSensing sensed;
    for (const TCellOffset& c : Candidates)
        sensed.Candidates.push_back(c);
    std::size_t k = 0;
    for (const int32_t c : Chemical)
        sensed.Chemical[k++] = c;
    sensed.ScentSum = static_cast<int32_t>(sensed.Total());
    return sensed;
}

TEST(RandomWalkStep, InsideTheRanges) {
    const struct {
        int32_t From, To, DX, DY;
    } ranges[] = {{1, 29, 1, 0},      {331, 359, 1, 0},  {31, 59, 1, 1},
                  {61, 119, 0, 1},    {121, 149, -1, 1}, {151, 209, -1, 0},
                  {211, 239, -1, -1}, {241, 299, 0, -1}, {301, 329, 1, -1}};
    for (const auto& r : ranges) {
        for (int32_t h = r.From; h <= r.To; ++h) {
            for (const int32_t turn : {-360, 0, 360}) {
                const TCellOffset step = StepForHeading(h + turn);
                EXPECT_EQ(step, (TCellOffset{r.DX, r.DY})) << h + turn;
            }
        }
    }
}

TEST(RandomWalkStep, AtTheBordersTheTieGoesAwayFromHeadingZero) {
    const struct {
        int32_t Heading, DX, DY;
    } cases[] = {{30, 1, 1},     {-30, 1, -1}, {60, 0, 1},    {-60, 0, -1},  {120, -1, 1},
                 {-120, -1, -1}, {150, -1, 0}, {-150, -1, 0}, {210, -1, -1}, {-210, -1, 1},
                 {240, 0, -1},   {-240, 0, 1}, {300, 1, -1},  {-300, 1, 1},  {330, 1, 0},
                 {-330, 1, 0},   {390, 1, 1},  {480, -1, 1},  {690, 1, 0},   {0, 1, 0},
                 {90, 0, 1},     {180, -1, 0}, {270, 0, -1},  {360, 1, 0},   {720, 1, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(StepForHeading(c.Heading), (TCellOffset{c.DX, c.DY})) << c.Heading;
}

TEST(RandomWalkStep, FarOutTheHairStillDecidesTheBorders) {
    // Beyond the table the rule is applied directly; the hair grows with the heading but stays
    // far below a degree for every 32-bit heading.
    const struct {
        int32_t Heading, DX, DY;
    } cases[] = {{-1081, 1, 0},       {1441, 1, 0},          {1470, 1, 1},
                 {-1470, 1, -1},      {100000, 0, -1},       {1000000050, 1, 0},
                 {2147483640, -1, 1}, {-2147483640, -1, -1}, {INT32_MAX, -1, 1},
                 {INT32_MIN, -1, -1}, {360030, 1, 1},        {-360030, 1, -1}};
    for (const auto& c : cases)
        EXPECT_EQ(StepForHeading(c.Heading), (TCellOffset{c.DX, c.DY})) << c.Heading;
}

TEST(DegreesToward, NeighboursAndFartherPoints) {
    EXPECT_EQ(DegreesToward(1, 0), 0);
    EXPECT_EQ(DegreesToward(1, 1), 45);
    EXPECT_EQ(DegreesToward(-1, -1), -135);
    EXPECT_EQ(DegreesToward(-2, 0), 180);
    EXPECT_EQ(DegreesToward(-1, 0), 180);
    EXPECT_EQ(DegreesToward(0, -1), -90);
    EXPECT_EQ(DegreesToward(3, 1), 18);
    EXPECT_EQ(DegreesToward(0, 0), 0);
    EXPECT_EQ(DegreesToward(-5, -1), -169);
    EXPECT_EQ(DegreesToward(-5, 1), 169);
    EXPECT_EQ(DegreesToward(INT32_MIN, 0), 180);
    EXPECT_EQ(DegreesToward(0, INT32_MIN), -90);
}

// The heading toward an offset starts from an estimate of the arc tangent and trusts it only
// farther than kRoughDegrees from a half degree: its error must stay well inside that.
TEST(DegreesToward, TheEstimateStaysWithinItsBound) {
    double worst = 0;
    for (int32_t i = 0; i <= 2'000'000; ++i) {
        const double t = i / 2'000'000.0;
        worst = std::max(worst, std::fabs(angle_rules::RoughArcTangent(t) - std::atan(t)));
    }
    EXPECT_LT(worst, 1.2e-5);
    EXPECT_LT(worst * (180.0 / 3.141592654) * 10, angle_rules::kRoughDegrees);
}

// The heading toward an offset is decided by which boundary directions (where the rounded
// degrees change) the offset lies beyond. That gives the arc tangent's whole degrees only if no
// offset on a grid lies so near a boundary that the real computation's rounding could put it on
// the other side. Every grid point with coordinates up to 32000 (the widest grid) is checked
// here: the nearest comes within far more than the real computation's error.
TEST(DegreesToward, NoGridPointLiesNearABoundary) {
    constexpr int32_t kReach = 32000;
    const double scale = std::ldexp(1.0, -62);
    double nearest = 1.0; // radians between a grid point's direction and a boundary
    for (int32_t k = 0; k < 180; ++k) {
        const double c = static_cast<double>(aim_boundaries::kDirections[k].Cos) * scale;
        const double s = static_cast<double>(aim_boundaries::kDirections[k].Sin) * scale;
        const bool steep = std::fabs(s) > std::fabs(c);
        for (int32_t t = 1; t <= kReach; ++t) {
            // Along the boundary's main axis, the two grid points either side of it.
            const double along = steep ? t : (c > 0 ? t : -t);
            const double across = steep ? along * c / s : along * s / c;
            for (const double other : {std::floor(across), std::ceil(across)}) {
                if (std::fabs(other) > kReach)
                    continue;
                const double dx = steep ? other : along;
                const double dy = steep ? along : other;
                const double angle = std::fabs(c * dy - s * dx) / std::hypot(dx, dy);
                nearest = std::min(nearest, angle);
            }
        }
    }
    // The real computation rounds within about 1e-18 radians; the table within 2^-62.
    EXPECT_GT(nearest, 1e-13);
}

TEST(ChangeHeading, ScentThresholdIsStrict) {
    // 15 walks at random: two draws (Random(1), Random(2)). 16 follows hill climbing: two draws
    // too, but the heading comes from the best candidate.
    TAgent agent;
    TAgentSensing sensed = Sensed({{0, 1}}, {15});
    agent.Searching = true;
    agent.Heading = 10;
    TRandom rng = GeneratorAt(5);
    agent.ChangeHeading(rng, sensed, 0, 0, kHillClimbing, kScentThreshold);
    EXPECT_EQ(agent.Heading, 10);
    EXPECT_EQ(agent.StepX, 1);
    sensed = Sensed({{0, 1}}, {16});
    agent.ChangeHeading(rng, sensed, 0, 0, kHillClimbing, kScentThreshold);
    EXPECT_EQ(agent.Heading, 90);
    EXPECT_EQ(agent.StepY, 1);
}

TEST(ChangeHeading, NoMethodDrawsNothingAndKeepsTheStep) {
    TAgent agent;
    const TAgentSensing sensed = Sensed({{1, 0}}, {16});
    agent.Searching = true;
    agent.KnowsCenter = 1;
    agent.CenterX = 10;
    agent.CenterY = 10;
    agent.CellX = 12;
    agent.CellY = 10; // centre lies toward decreasing column: 180
    TRandom rng = GeneratorAt(99);
    agent.ChangeHeading(rng, sensed, 45, 25, 0, kScentThreshold);
    EXPECT_EQ(rng.State, 99u);
    EXPECT_EQ(agent.Heading, 180);
    EXPECT_EQ(agent.StepX, 0);
    EXPECT_EQ(agent.StepY, 0);
}

TEST(ChangeHeading, CarrierAtHomeTurnsAboutAndSearchesAgain) {
    TAgent agent;
    agent.Searching = false;
    agent.Heading = 300;
    agent.CellX = agent.HomeX = 5;
    agent.CellY = agent.HomeY = 6;
    TRandom rng = GeneratorAt(1);
    agent.ChangeHeading(rng, Sensed({{1, 0}}, {0}), 0, 25, kHillClimbing, kScentThreshold);
    EXPECT_TRUE(agent.Searching);
    EXPECT_EQ(agent.Heading, 120); // 480 inside the rule
    EXPECT_EQ(agent.StepX, -1);
    EXPECT_EQ(agent.StepY, 1);

    // With scent, hill climbing overwrites the about turn.
    TAgent climber;
    const TAgentSensing scent = Sensed({{1, 1}, {0, 1}, {-1, 1}}, {20, 50, 30});
    climber.Heading = 300;
    climber.CellX = climber.HomeX = 5;
    const uint32_t noWiggle = StateGiving(26, 0);
    TRandom rng2 = GeneratorAt(noWiggle);
    climber.ChangeHeading(rng2, scent, 45, 25, kHillClimbing, kScentThreshold);
    EXPECT_TRUE(climber.Searching);
    EXPECT_EQ(climber.Heading, 90);
    EXPECT_EQ(climber.StepX, 0);
    EXPECT_EQ(climber.StepY, 1);
}

TEST(ChangeHeading, CarrierAimsHomeThroughTheGrid) {
    const struct {
        int32_t dx, dy, Want;
    } cases[] = {{2, 0, 0}, {-2, 0, 180}, {3, 1, 18}, {-66, 0, 180}, {0, -3, 270}};
    for (const auto& c : cases) {
        TAgent agent;
        agent.Searching = false;
        agent.CellX = 66;
        agent.CellY = 33;
        agent.HomeX = 66 + c.dx;
        agent.HomeY = 33 + c.dy;
        TRandom rng; // enough scent and no method: the aim stands
        agent.ChangeHeading(rng, Sensed({{1, 0}}, {16}), 45, 25, 0, kScentThreshold);
        EXPECT_EQ(agent.Heading, c.Want) << c.dx << "," << c.dy;
    }
}

TEST(ChangeHeading, CentreAimOnlyWhenKnown) {
    TAgent agent;
    agent.Searching = true;
    agent.Heading = 77;
    agent.CellX = agent.CenterX = 34;
    agent.CellY = agent.CenterY = 34;
    const TAgentSensing sensed = Sensed({{1, 0}}, {16});
    TRandom rng;
    agent.ChangeHeading(rng, sensed, 45, 25, 0, kScentThreshold);
    EXPECT_EQ(agent.Heading, 77);
    agent.KnowsCenter = 1;
    agent.ChangeHeading(rng, sensed, 45, 25, 0, kScentThreshold);
    EXPECT_EQ(agent.Heading, 0);
}

TEST(ChangeHeading, RangeCorrectionOnceEachWay) {
    const struct {
        int32_t In, Want;
    } cases[] = {{-1, 359}, {0, 0}, {360, 360}, {361, 1}, {-360, 0}, {720, 360}};
    for (const auto& c : cases) {
        TAgent agent;
        agent.Searching = true;
        agent.Heading = c.In;
        TRandom rng;
        agent.ChangeHeading(rng, Sensed({{1, 0}}, {16}), 0, 0, 0, kScentThreshold);
        EXPECT_EQ(agent.Heading, c.Want) << c.In;
    }
}

TEST(RouletteWheel, ChoosesTheFirstCumulativeShareAtLeastTheDraw) {
    const struct {
        std::initializer_list<int32_t> Chemical;
        int32_t Draw;
        int32_t Chosen;
    } cases[] = {{{0, 100}, 0, 0},     {{0, 100}, 1, 1}, {{0, 100}, 99, 1}, {{50, 0, 50}, 50, 0},
                 {{50, 0, 50}, 51, 2}, {{1, 2}, 99, 1},  {{1, 2}, 33, 0},   {{1, 2}, 34, 1}};
    const TCellOffset offsets[] = {{1, 1}, {0, 1}, {-1, 1}};
    for (const auto& c : cases) {
        TAgent agent;
        TAgentSensing sensed;
        std::size_t k = 0;
        for (const int32_t chemical : c.Chemical) {
            sensed.Candidates.push_back(offsets[k]);
            sensed.Chemical[k++] = chemical;
        }
        TRandom rng = GeneratorAt(StateGiving(100, c.Draw));
        agent.rouletteWheel(rng, sensed, 0);
        EXPECT_EQ(agent.StepX, offsets[c.Chosen].DX) << "draw " << c.Draw;
        EXPECT_EQ(agent.StepY, offsets[c.Chosen].DY) << "draw " << c.Draw;
    }
}

TEST(RouletteWheel, DrawsThreeTimesAndWigglesOnlyTheHeading) {
    TAgent agent;
    const uint32_t start = 12345;
    TRandom rng = GeneratorAt(start);
    agent.rouletteWheel(rng, Sensed({{-1, -1}}, {100}), 10);
    TRandom expect = GeneratorAt(start);
    expect.Random(100);
    const int32_t m = expect.Random(11);
    const int32_t s = expect.Random(2);
    EXPECT_EQ(rng.State, expect.State);
    EXPECT_EQ(agent.Heading, -135 + m * (2 * s - 1));
    EXPECT_EQ(agent.StepX, -1);
    EXPECT_EQ(agent.StepY, -1);
}

// The wheel and hill climbing decide from the chemical itself; every draw must pick what the
// shares pick: the running sum of the shares in extended precision for the wheel, the first
// largest share above 0 for hill climbing. Small cones give exact ties of draw and share sum.
TEST(RouletteWheel, EveryDrawPicksWhatTheExtendedRunningSumPicks) {
    const auto byShares = [](const TAgentSensing& Sensed, int32_t Draw) {
        TExtended sum;
        for (std::size_t k = 0; k < Sensed.Candidates.size(); ++k) {
            sum = sum + TExtended::FromDouble(Sensed.Share(k));
            if (Compare(TExtended::FromInteger(Draw), sum) <= 0)
                return k;
        }
        return Sensed.Candidates.size() - 1;
    };
    const auto check = [&](const std::vector<int32_t>& Chemical) {
        TAgentSensing sensed;
        for (std::size_t k = 0; k < Chemical.size(); ++k) {
            sensed.Candidates.push_back(DirectionOffsets[k + 1]);
            sensed.Chemical[k] = Chemical[k];
        }
        for (int32_t draw = 0; draw < 100; ++draw)
            ASSERT_EQ(RouletteChoice(sensed, draw), byShares(sensed, draw))
                << "draw " << draw << ", chemical " << ::testing::PrintToString(Chemical);
    };
    for (int32_t a = 0; a <= 24; ++a)
        for (int32_t b = 0; b <= 24; ++b)
            for (int32_t c = 0; c <= 24; ++c)
                check({a, b, c});
    for (const auto& chemical :
         std::vector<std::vector<int32_t>>{{1, 2, 3, 4, 5, 6, 7, 8},
                                           {7, 7, 7, 7, 7, 7, 7},
                                           {2147483647, 1, 2147483647},
                                           {2147483647, 2147483647, 2147483647, 2147483647,
                                            2147483647, 2147483647, 2147483647, 2147483647},
                                           {5, 5, 5, 5, 5, 5, 5, 5},
                                           {7, 13},
                                           {1, 0, 0, 0, 0, 0, 0, 1}})
        check(chemical);
}

TEST(HillClimbing, TheMostChemicalIsTheLargestShare) {
    const auto byShares = [](const TAgentSensing& Sensed) {
        int32_t chosen = -1;
        double best = 0.0;
        for (std::size_t k = 0; k < Sensed.Candidates.size(); ++k) {
            if (Sensed.Share(k) > best) {
                best = Sensed.Share(k);
                chosen = static_cast<int32_t>(k);
            }
        }
        return chosen;
    };
    std::mt19937 engine(3);
    for (int i = 0; i < 200000; ++i) {
        TAgentSensing sensed;
        const auto count = static_cast<std::size_t>(engine() % 8) + 1;
        const uint32_t range = i % 2 == 0 ? 30 : 2147483647;
        for (std::size_t k = 0; k < count; ++k) {
            sensed.Candidates.push_back(DirectionOffsets[k + 1]);
            sensed.Chemical[k] = static_cast<int32_t>(engine() % range);
        }
        ASSERT_EQ(HillClimbingChoice(sensed), byShares(sensed)) << i;
    }
}

TEST(RouletteWheel, NoUsableShareNeverReadsPastTheList) {
    TAgent agent;
    TRandom rng = GeneratorAt(StateGiving(100, 99));
    agent.rouletteWheel(rng, Sensed({{1, 0}, {0, 1}}, {0, 0}), 0);
    EXPECT_EQ(agent.StepX, 0); // the last candidate
    EXPECT_EQ(agent.StepY, 1);
}

TEST(HillClimbing, FirstLargestShareWins) {
    const struct {
        std::initializer_list<int32_t> Chemical;
        TCellOffset Want;
    } cases[] = {{{40, 40, 20}, {1, 1}}, {{20, 40, 40}, {0, 1}}, {{0, 0, 0}, {0, 0}}};
    for (const auto& c : cases) {
        TAgent agent;
        TRandom rng;
        agent.hillClimbing(rng, Sensed({{1, 1}, {0, 1}, {-1, 1}}, c.Chemical), 0);
        EXPECT_EQ((TCellOffset{agent.StepX, agent.StepY}), c.Want);
    }
}

TEST(HillClimbing, DiagonalWithoutTurnEndsAt225) {
    TAgent agent;
    agent.Searching = true;
    TRandom rng;
    agent.ChangeHeading(rng, Sensed({{-1, -1}, {0, -1}}, {80, 20}), 45, 0, kHillClimbing,
                        kScentThreshold);
    EXPECT_EQ(agent.Heading, 225);
    EXPECT_EQ(agent.StepX, -1);
    EXPECT_EQ(agent.StepY, -1);
}

} // namespace
} // namespace ambrevil
