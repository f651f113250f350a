// SPDX-License-Identifier: MIT
#include "simulation/evaporation.h"
#include "world/grid.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <random>
#include <vector>

namespace ambrevil {
namespace {

// Chemical and painted chemical that sit on every edge of the rules: the floor of each amount,
// a move of 4 or 5 either way, the display threshold, the largest chemical; and random values
// between them.
int32_t EdgyValue(std::mt19937& Engine, int32_t Near) {
    const int32_t edges[] = {
        0, 1, 2, 3, 12, 13, 45, 50, 51, 55, 305, 306, kChemicalMax - 4, kChemicalMax};
    switch (Engine() % 4) {
    case 0:
        return edges[Engine() % std::size(edges)];
    case 1: {
        const int64_t moved = int64_t{Near} + static_cast<int32_t>(Engine() % 13) - 6;
        return static_cast<int32_t>(std::clamp<int64_t>(moved, 0, kChemicalMax));
    }
    case 2:
        return static_cast<int32_t>(Engine() % 400);
    default:
        return static_cast<int32_t>(Engine() & 0x7FFFFFFF);
    }
}

// A run of cells evaporated at once, eight side by side and the rest one by one, leaves every
// cell as evaporating it alone and drawing it (TCell::Draw) does, and flags (or notes with the
// step's number) exactly the cells that Draw repaints: for every amount, and runs of every length
// round a multiple of eight.
TEST(EvaporateRun, EveryCellAsOneCellAloneWithItsDraw) {
    std::mt19937 engine(25);
    for (int32_t amount = 0; amount <= 10; ++amount) {
        for (std::size_t count = 0; count <= 41; ++count) {
            enum { kNone, kFlags, kNoting };
            for (const int mode : {kNone, kFlags, kNoting}) {
                TGrid want(TGridShape::For(1, static_cast<int32_t>(count) + 1, 1));
                std::vector<int32_t> chemical(count);
                std::vector<int32_t> drawn(count);
                std::vector<uint8_t> gray(count);
                for (std::size_t i = 0; i < count; ++i) {
                    chemical[i] = EdgyValue(engine, 0);
                    drawn[i] = EdgyValue(engine, chemical[i]);
                    gray[i] = static_cast<uint8_t>(engine());
                    TCell cell = want.CellAt(i);
                    cell.Chemical = chemical[i];
                    cell.DrawnChemical = drawn[i];
                    cell.GrayLevel = gray[i];
                }
                // One past the run, which must stay as it is.
                std::vector<uint8_t> repaint(count + 1, 7);
                std::vector<uint16_t> noted(count + 1);
                for (uint16_t& n : noted)
                    n = static_cast<uint16_t>(engine());
                const std::vector<uint16_t> notedBefore = noted;
                const auto step = static_cast<uint16_t>(engine() | 1u);
                if (mode == kNoting)
                    EvaporateRunNoting(chemical.data(), drawn.data(), gray.data(), count, amount,
                                       noted.data(), step);
                else
                    EvaporateRun(chemical.data(), drawn.data(), gray.data(), count, amount,
                                 mode == kFlags ? repaint.data() : nullptr);
                for (std::size_t i = 0; i < count; ++i) {
                    TCell cell = want.CellAt(i);
                    if (cell.Chemical > amount + kEvaporationMargin)
                        cell.Chemical -= amount;
                    const bool repaints = cell.NeedsRedraw();
                    cell.Draw(nullptr, kDisplayThreshold);
                    const auto where = testing::Message()
                                       << "amount " << amount << ", cell " << i << " of " << count;
                    ASSERT_EQ(chemical[i], cell.Chemical) << where;
                    ASSERT_EQ(drawn[i], cell.DrawnChemical) << where;
                    ASSERT_EQ(gray[i], cell.GrayLevel) << where;
                    ASSERT_EQ(repaint[i], mode == kFlags ? (repaints ? 1 : 0) : 7) << where;
                    ASSERT_EQ(noted[i], mode == kNoting && repaints ? step : notedBefore[i])
                        << where;
                }
                ASSERT_EQ(repaint[count], 7);
                ASSERT_EQ(noted[count], notedBefore[count]);
            }
        }
    }
}

} // namespace
} // namespace ambrevil
