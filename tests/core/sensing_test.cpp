// SPDX-License-Identifier: MIT
#include "agents/angles.h"
#include "agents/sensing.h"
#include "simulation/setup.h"
#include "simulation/step.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <sstream>

namespace ambrevil {
namespace {

// A 67 x 67 world of empty cells with one agent, for sensing.
class Sensing : public testing::Test {
protected:
    // Runs before each test of the fixture. Plain mode without layers is enough for sensing, and
    // the fixed seed makes each test start from the same world.
    void SetUp() override {
        World.Rng.SeedSource = FixedSeed(3);
        TSetupValues values;
        values.DrawsLayers = false;
        values.SetupMode = false;
        values.NumberOfAgents = 1;
        SetupWorld(World, values);
        // Plain setup leaves a chemical of 1 in every cell. Zeroing them means the sums below come
        // from what a test places itself. The loop takes TCell by value, so it relies on a TCell's
        // member referring to the grid's own storage.
        for (TCell cell : World.Grid().AllCells())
            cell.Chemical = 0;
    }

    // Turns agent 0 and returns its candidates as text in the order they were found, so that one
    // string comparison checks both which cells are in the cone and their order.
    std::string Cone(int32_t Heading, int32_t Threshold) {
        World.Agents()[0].Heading = Heading;
        std::ostringstream out;
        for (const TCellOffset& c : SniffAround(World, 0, Threshold).Candidates)
            out << "(" << c.DX << "," << c.DY << ")";
        return out.str();
    }

    TWorld World;
};

// The cone runs from the sector of heading - threshold up to the sector of heading + threshold.
// Heading 0 at 45 has the edges 315 (sector 7) and 45 (sector 1), so the walk is 7, 8, 1: (1,-1)
// (1,0) (1,1).
TEST_F(Sensing, ConeCandidatesInConeOrder) {
    struct Case {
        int32_t Heading, Threshold;
        const char* Want;
    };
    // A wide threshold doesn't mean many candidates. At heading 0 and 158 the edges 202 and 158
    // both lie in sector 4, so the walk ends where it starts with one cell, behind the agent. At
    // heading 45 they are 247 (sector 5) and 203 (sector 4), so it goes through all eight.
    for (const Case c : {
             Case{0, 45, "(1,-1)(1,0)(1,1)"},
             Case{90, 45, "(1,1)(0,1)(-1,1)"},
             Case{68, 45, "(1,1)(0,1)"},
             Case{338, 45, "(0,-1)(1,-1)(1,0)(1,1)"},
             Case{22, 0, "(1,0)"},
             Case{23, 0, "(1,1)"},
             Case{0, 180, "(-1,0)"},
             Case{90, 180, "(0,-1)"},
             Case{180, 180, "(1,0)"},
             Case{90, 150, "(1,-1)(1,0)(1,1)(0,1)(-1,1)(-1,0)(-1,-1)"},
             Case{0, 170, "(-1,0)"},
             Case{45, 158, "(-1,-1)(0,-1)(1,-1)(1,0)(1,1)(0,1)(-1,1)(-1,0)"},
             Case{0, 158, "(-1,0)"},
             Case{360, 45, "(1,-1)(1,0)(1,1)"},
         }) {
        EXPECT_EQ(Cone(c.Heading, c.Threshold), c.Want)
            << "heading " << c.Heading << " threshold " << c.Threshold;
    }
}

// The two exceptions come from sectors of unequal width. At 68 the edges 23 and 113 are the first
// degree of sector 1 and the last of sector 2, which leaves two cells. At 338 they are 293, the
// last degree of sector 6, and 23, the first of sector 1, which makes four: 6, 7, 8, 1.
TEST_F(Sensing, EveryHeadingButTwoGivesThreeCandidatesAtTheDefaultThreshold) {
    for (int32_t heading = 0; heading <= 360; ++heading) {
        World.Agents()[0].Heading = heading;
        const std::size_t want = heading == 68 ? 2u : heading == 338 ? 4u : 3u;
        EXPECT_EQ(SniffAround(World, 0, 45).Candidates.size(), want) << heading;
    }
}

TEST(SectorOfEdge, WholeDegreeEdgesFallIntoTheTabledSectors) {
    // Lower bounds of sectors 1 .. 8 for whole-degree edges; 338 .. 359 and 0 .. 22 are sector 8.
    const int32_t lows[] = {23, 68, 114, 158, 204, 248, 294, 338};
    for (int32_t e = 0; e < 360; ++e) {
        // Sector 8 spans the turn from 359 to 0, so no pair of neighbouring bounds encloses it. It
        // is the value left when the loop finds no match.
        int32_t want = 8;
        for (int32_t s = 0; s < 7; ++s)
            if (e >= lows[s] && e < lows[s + 1])
                want = s + 1;
        EXPECT_EQ(SectorOfEdge(e), want) << e;
        EXPECT_EQ(SectorOfEdge(e - 360), want) << e - 360;
        EXPECT_EQ(SectorOfEdge(e + 360), want) << e + 360;
    }
    // Far outside anything a step makes: reduced into 0 .. 359 first (1'000'000 is 280 past a
    // whole turn, -1'000'000 is 80).
    EXPECT_EQ(SectorOfEdge(1'000'000), 6);
    EXPECT_EQ(SectorOfEdge(-1'000'000), 2);
    EXPECT_EQ(SectorOfEdge(INT32_MAX), SectorOfEdge(INT32_MAX % 360));
    // The remainder takes the sign of the dividend: INT32_MIN % 360 is -128, so 360 is added to
    // reach 232. The line above needs no such step, as INT32_MAX % 360 is 127.
    EXPECT_EQ(SectorOfEdge(INT32_MIN), SectorOfEdge(INT32_MIN % 360 + 360));
}

// The sector is decided in integers; the real computation (the shift by 22.5, NormalizeAngle,
// rounding the tie to even) must agree for every edge that one correction each way brings round.
TEST(SectorOfEdge, AgreesWithTheRealComputation) {
    // These are the last edges one correction can bring round: -337 gives -359.5 and then 0.5, and
    // 742 gives 719.5 and then 359.5. One degree further on either side would still be outside 0
    // .. 360.
    for (int32_t e = -337; e <= 742; ++e) {
        double angle = e - 22.5;
        NormalizeAngle(angle);
        // Whole degrees less 22.5 are ties each time. Edge 113 gives 90.5, which rounds to 90 and
        // stays in sector 2, while 114 gives 91.5, rounds to 92 and is in sector 3. This needs the
        // default rounding mode.
        const auto rounded = static_cast<int32_t>(std::nearbyint(angle));
        const int32_t want = rounded <= 45 ? 1 : (rounded - 1) / 45 + 1;
        ASSERT_EQ(SectorOfEdge(e), want) << e;
    }
}

// Both 0 and 360 stay as they are. The last two cases are the extreme edges for headings 0 .. 360
// at threshold 180: -180 and 540, each less 22.5. Halves are exact in a double, so plain equality
// will do.
TEST(NormalizeAngle, OneCorrectionEachWay) {
    struct Case {
        double In, Want;
    };
    for (const Case c : {Case{-0.5, 359.5}, Case{360.5, 0.5}, Case{0, 0}, Case{360, 360},
                         Case{-202.5, 157.5}, Case{517.5, 157.5}}) {
        double a = c.In;
        NormalizeAngle(a);
        EXPECT_EQ(a, c.Want) << c.In;
    }
}

// The sniffer takes the cone from tables and the cells at fixed distances in the array; the plain
// rule walks the sectors from the low edge's to the high edge's and wraps every neighbour. Both
// must give the same candidates, chemical and sum for every threshold and heading (inside and
// outside 0 .. 360), at every cell, edges included, with and without the table of cones.
TEST(Sniffer, AgreesWithThePlainRule) {
    TGrid grid(TGridShape::For(10, 90, 70)); // 9 x 7 cells
    std::mt19937 engine(5);
    for (std::size_t i = 0; i < grid.CellCount(); ++i)
        grid.Chemical()[i] = static_cast<int32_t>(engine() % 1000);
    const auto plain = [&grid](const TAgent& Agent, int32_t Threshold) {
        TAgentSensing sensed;
        const int32_t end = angle_rules::SectorOfEdgeRule(Agent.Heading + Threshold);
        int64_t total = 0;
        // The end is tested after a cell is added, so equal edges still give one candidate, and 8
        // is followed by 1.
        for (int32_t i = angle_rules::SectorOfEdgeRule(Agent.Heading - Threshold);;
             i = i == 8 ? 1 : i + 1) {
            const TCellOffset offset = DirectionOffsets[static_cast<std::size_t>(i)];
            int32_t column = Agent.CellX + offset.DX;
            int32_t row = Agent.CellY + offset.DY;
            grid.WrapCell(column, row);
            // Must come before the push_back: the size is then the index of the candidate about to
            // be added, which keeps chemical and offset paired.
            sensed.Chemical[sensed.Candidates.size()] = grid.Cell(column, row).Chemical;
            total += grid.Cell(column, row).Chemical;
            sensed.Candidates.push_back(offset);
            if (i == end)
                break;
        }
        sensed.ScentSum = static_cast<int32_t>(std::min<int64_t>(total, kChemicalMax));
        return sensed;
    };
    const auto same = [](const TAgentSensing& A, const TAgentSensing& B) {
        // The chemical is compared whole, so slots past the last candidate must agree too.
        bool equal = A.ScentSum == B.ScentSum && A.Chemical == B.Chemical &&
                     A.Candidates.size() == B.Candidates.size();
        for (std::size_t k = 0; equal && k < A.Candidates.size(); ++k)
            equal = A.Candidates[k] == B.Candidates[k];
        return equal;
    };
    for (const std::size_t agents : {std::size_t{1}, TSniffer::kConeTableAgents}) {
        for (int32_t threshold = 0; threshold <= 180; ++threshold) {
            const TSniffer sniffer(grid, threshold, agents);
            TAgent agent;
            for (int32_t heading = -400; heading <= 800; ++heading) {
                agent.Heading = heading;
                // Every cell now and then, else one away from the edges.
                const bool everyCell = threshold % 15 == 0 && heading % 23 == 0;
                // Thresholds divisible by 15 with headings divisible by 23 try all 63 cells. The
                // rest use cell (4, 3), whose neighbours need no wrapping, to keep the run short.
                for (int32_t y = everyCell ? 0 : 3; y < (everyCell ? grid.RowCount() : 4); ++y) {
                    for (int32_t x = everyCell ? 0 : 4; x < (everyCell ? grid.ColCount() : 5);
                         ++x) {
                        agent.CellX = x;
                        agent.CellY = y;
                        TAgentSensing sensed;
                        sniffer.Sniff(agent, sensed);
                        ASSERT_TRUE(same(sensed, plain(agent, threshold)))
                            << "threshold " << threshold << ", heading " << heading << ", cell "
                            << x << ", " << y << ", " << agents << " agents";
                    }
                }
            }
        }
    }
}

// From cell (0, 0) an offset of -1 wraps to 66. The three amounts add up to 100, so each share
// equals its amount.
TEST_F(Sensing, SharesAndSumReadTheWrappedCells) {
    TAgent& agent = World.Agents()[0];
    agent.CellX = 0;
    agent.CellY = 0;
    agent.Heading = 225; // cone (-1,0) (-1,-1) (0,-1) at threshold 45
    World.Grid().Cell(66, 0).Chemical = 10;
    World.Grid().Cell(66, 66).Chemical = 30;
    World.Grid().Cell(0, 66).Chemical = 60;
    const TAgentSensing sensed = SniffAround(World, 0, 45);
    ASSERT_EQ(sensed.Candidates.size(), 3u);
    EXPECT_EQ(sensed.Candidates[1], (TCellOffset{-1, -1}));
    EXPECT_EQ(sensed.ScentSum, 100);
    EXPECT_EQ(sensed.Share(0), 10.0);
    EXPECT_EQ(sensed.Share(1), 30.0);
    EXPECT_EQ(sensed.Share(2), 60.0);
}

TEST_F(Sensing, SharesAreExtendedQuotientTimesHundred) {
    TAgent& agent = World.Agents()[0];
    TAgentSensing sensed;
    agent.CellX = 10;
    agent.CellY = 10;
    agent.Heading = 68; // two candidates: (1,1) and (0,1)
    World.Grid().Cell(11, 11).Chemical = 1;
    World.Grid().Cell(10, 11).Chemical = 2;
    sensed = SniffAround(World, 0, 45);
    // Tells the extended quotient from one in doubles: 1.0 / 3 * 100 rounded to double at each
    // step gives 33.33333333333333 instead.
    EXPECT_EQ(sensed.Share(0), 33.333333333333336);
    EXPECT_EQ(sensed.Share(1), 66.66666666666667);

    // An empty cone has a sum of 0, and its shares must be 0 rather than the result of a division
    // by zero.
    World.Grid().Cell(11, 11).Chemical = 0;
    World.Grid().Cell(10, 11).Chemical = 0;
    sensed = SniffAround(World, 0, 45);
    EXPECT_EQ(sensed.ScentSum, 0);
    EXPECT_EQ(sensed.Share(0), 0.0);
    EXPECT_EQ(sensed.Share(1), 0.0);
}

// Every share, of small totals and of larger ones, is the extended quotient times 100, stored as
// a double.
TEST_F(Sensing, SharesOfSmallAndLargerTotalsAreTheExtendedQuotient) {
    TAgent& agent = World.Agents()[0];
    TAgentSensing sensed;
    agent.CellX = 10;
    agent.CellY = 10;
    agent.Heading = 90; // (1,1) (0,1) (-1,1)
    for (int32_t total = 1; total <= 80; ++total) {
        for (int32_t c = 0; c <= total; ++c) {
            World.Grid().Cell(11, 11).Chemical = c;
            World.Grid().Cell(10, 11).Chemical = (total - c) / 2;
            // Takes what integer halving leaves over, so the three cells add up to the total
            // exactly: 7 with c = 2 gives 2, 2 and 3.
            World.Grid().Cell(9, 11).Chemical = total - c - (total - c) / 2;
            sensed = SniffAround(World, 0, 45);
            ASSERT_EQ(sensed.ScentSum, total);
            for (std::size_t j = 0; j < 3; ++j) {
                const int32_t mine = World.Grid().Cell(10 + sensed.Candidates[j].DX, 11).Chemical;
                ASSERT_EQ(sensed.Share(j), PortableShare(mine, total)) << mine << " of " << total;
            }
        }
    }
}

TEST_F(Sensing, ChemicalNearTheBoundNeitherOverflowsNorBreaksTheShares) {
    TAgent& agent = World.Agents()[0];
    agent.CellX = 10;
    agent.CellY = 10;
    agent.Heading = 90; // (1,1) (0,1) (-1,1)
    World.Grid().Cell(11, 11).Chemical = kChemicalMax;
    World.Grid().Cell(10, 11).Chemical = kChemicalMax;
    World.Grid().Cell(9, 11).Chemical = kChemicalMax - 1;
    const TAgentSensing sensed = SniffAround(World, 0, 45);
    // The sum is capped at the bound, but the shares must still add up to 100. Dividing by the
    // capped sum would make them add up to about 300, so they need the uncapped total.
    EXPECT_EQ(sensed.ScentSum, kChemicalMax);
    double total = 0;
    for (std::size_t k = 0; k < sensed.Candidates.size(); ++k)
        total += sensed.Share(k);
    EXPECT_NEAR(total, 100.0, 1e-9);
    EXPECT_GT(sensed.Share(0), sensed.Share(2));
}

} // namespace
} // namespace ambrevil
