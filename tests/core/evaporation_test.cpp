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

enum class EMode { None, Flags, Noting };

// Evaporates the run of cells in one call, in Mode, and checks every cell against evaporating it
// alone and drawing it (TCell::Draw): its chemical and painting state, and its flag (or its note
// with the step's number) exactly where Draw repaints.
void ExpectAsEachCellAlone(std::vector<int32_t> Chemical, std::vector<int32_t> Drawn,
                           std::vector<uint8_t> Gray, int32_t Amount, EMode Mode,
                           std::mt19937& Engine) {
    const std::size_t count = Chemical.size();
    TGrid want(TGridShape::For(1, static_cast<int32_t>(count) + 1, 1));
    for (std::size_t i = 0; i < count; ++i) {
        TCell cell = want.CellAt(i);
        cell.Chemical = Chemical[i];
        cell.DrawnChemical = Drawn[i];
        cell.GrayLevel = Gray[i];
    }
    // One past the run, which must stay as it is.
    std::vector<uint8_t> repaint(count + 1, 7);
    std::vector<uint16_t> noted(count + 1);
    for (uint16_t& n : noted)
        n = static_cast<uint16_t>(Engine());
    const std::vector<uint16_t> notedBefore = noted;
    const auto step = static_cast<uint16_t>(Engine() | 1u);
    if (Mode == EMode::Noting)
        EvaporateRunNoting(Chemical.data(), Drawn.data(), Gray.data(), count, Amount, noted.data(),
                           step);
    else
        EvaporateRun(Chemical.data(), Drawn.data(), Gray.data(), count, Amount,
                     Mode == EMode::Flags ? repaint.data() : nullptr);
    for (std::size_t i = 0; i < count; ++i) {
        TCell cell = want.CellAt(i);
        if (cell.Chemical > Amount + kEvaporationMargin)
            cell.Chemical -= Amount;
        const bool repaints = cell.NeedsRedraw();
        cell.Draw(nullptr, kDisplayThreshold);
        const auto where = testing::Message()
                           << "amount " << Amount << ", cell " << i << " of " << count;
        ASSERT_EQ(Chemical[i], cell.Chemical) << where;
        ASSERT_EQ(Drawn[i], cell.DrawnChemical) << where;
        ASSERT_EQ(Gray[i], cell.GrayLevel) << where;
        ASSERT_EQ(repaint[i], Mode == EMode::Flags ? (repaints ? 1 : 0) : 7) << where;
        ASSERT_EQ(noted[i], Mode == EMode::Noting && repaints ? step : notedBefore[i]) << where;
    }
    ASSERT_EQ(repaint[count], 7);
    ASSERT_EQ(noted[count], notedBefore[count]);
}

// Runs of every length round a multiple of eight, on every edge of the rules, for every amount.
TEST(EvaporateRun, EveryCellAsOneCellAloneWithItsDraw) {
    std::mt19937 engine(25);
    for (int32_t amount = 0; amount <= 10; ++amount) {
        for (std::size_t count = 0; count <= 41; ++count) {
            for (const EMode mode : {EMode::None, EMode::Flags, EMode::Noting}) {
                std::vector<int32_t> chemical(count);
                std::vector<int32_t> drawn(count);
                std::vector<uint8_t> gray(count);
                for (std::size_t i = 0; i < count; ++i) {
                    chemical[i] = EdgyValue(engine, 0);
                    drawn[i] = EdgyValue(engine, chemical[i]);
                    gray[i] = static_cast<uint8_t>(engine());
                }
                ExpectAsEachCellAlone(chemical, drawn, gray, amount, mode, engine);
            }
        }
    }
}

// A run as long as a large grid's, mostly cells that evaporation leaves as they are (at or below
// the floor, painted within 4 of their chemical), here and there one that it changes, at every
// place in a block of such cells and in the run's remainder.
TEST(EvaporateRun, ALargeGridsBareStretchesAsEachCellAlone) {
    std::mt19937 engine(26);
    const std::size_t count = 3 * 64 * 1024 + 37;
    for (const int32_t amount : {0, 3, 10}) {
        for (const EMode mode : {EMode::None, EMode::Flags, EMode::Noting}) {
            std::vector<int32_t> chemical(count);
            std::vector<int32_t> drawn(count);
            std::vector<uint8_t> gray(count);
            for (std::size_t i = 0; i < count; ++i) {
                if (engine() % 97 == 0) {
                    chemical[i] = EdgyValue(engine, 0);
                    drawn[i] = EdgyValue(engine, chemical[i]);
                } else {
                    chemical[i] =
                        static_cast<int32_t>(engine() % (amount + kEvaporationMargin + 1));
                    drawn[i] = std::max(0, chemical[i] + static_cast<int32_t>(engine() % 9) - 4);
                }
                gray[i] = static_cast<uint8_t>(engine());
            }
            ExpectAsEachCellAlone(chemical, drawn, gray, amount, mode, engine);
        }
    }
}

} // namespace
} // namespace ambrevil
