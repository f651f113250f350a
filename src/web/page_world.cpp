// The web page's world: the core behind a small C interface that the page's script calls. The
// page keeps the controls and the animation loop; this file only turns their values into the
// core's calls. Texts go back through one buffer (ResultText, ResultLength), valid until the next
// call that returns a text.
#include "app/state_read.h"
#include "app/state_write.h"
#include "base/extended.h"
#include "simulation/painting.h"
#include "simulation/setup.h"
#include "simulation/step.h"
#include "simulation/world.h"
#include "simulation/world_hash.h"

#include <emscripten/emscripten.h>

#include <charconv>
#include <cstdint>
#include <string>
#include <vector>

namespace {

using namespace ambrevil;

TWorld gWorld;
StepParameters gStep;
std::string gResult;
std::vector<uint32_t> gPicture; // the composited layers as RGBA bytes

const char* Result(std::string Text) {
    gResult = std::move(Text);
    return gResult.c_str();
}

} // namespace

extern "C" {

// The length of the text the last call returned.
EMSCRIPTEN_KEEPALIVE int ResultLength() {
    return static_cast<int>(gResult.size());
}

// Scratch memory for the page to pass texts in; FreeBuffer gives it back.
EMSCRIPTEN_KEEPALIVE char* AllocateBuffer(int Bytes) {
    return new char[static_cast<std::size_t>(Bytes > 0 ? Bytes : 1)];
}
EMSCRIPTEN_KEEPALIVE void FreeBuffer(char* Buffer) {
    delete[] Buffer;
}

// The generator as the runner sets it before a setup: its state Seed, and every reseed giving
// RandomizeSeed when HasRandomizeSeed, else the clock.
EMSCRIPTEN_KEEPALIVE void SetSeeds(uint32_t Seed, int HasRandomizeSeed, uint32_t RandomizeSeed) {
    gWorld.Rng.State = Seed;
    gWorld.Rng.SeedSource = HasRandomizeSeed ? FixedSeed(RandomizeSeed) : ClockSeed;
}

// "new Setup": the old world released, a new one built with the generator where it stands.
// Returns "" or why the values make no world (the world is then left as it was).
EMSCRIPTEN_KEEPALIVE const char* Setup(int CellSize, int Agents, int SetupMode, int KnowsCenter,
                                       int PanelWidth, int PanelHeight, int DrawsLayers) {
    SetupValues values;
    values.CellSize = CellSize;
    values.NumberOfAgents = Agents;
    values.SetupMode = SetupMode != 0;
    values.KnowsCenter = KnowsCenter != 0;
    values.PanelWidth = PanelWidth;
    values.PanelHeight = PanelHeight;
    if (std::string why = CheckSetupValues(values); !why.empty())
        return Result(std::move(why));
    gWorld.ClearWorld();
    gWorld.DrawsLayers = DrawsLayers != 0;
    SetupWorld(gWorld, values);
    return Result("");
}

// Whether Text is a value the runner's option Name (without its dashes) takes: "" when it is,
// else the runner's words for why not.
EMSCRIPTEN_KEEPALIVE const char* CheckSetting(const char* Name, const char* Text) {
    // For now only the forms: whole numbers and decimals (the ranges come with the value table).
    const std::string name = Name;
    const std::string text = Text;
    if (name == "method")
        return Result(text == "hill" || text == "roulette" || text == "none"
                          ? ""
                          : "--method: expected hill, roulette or none, got '" + text + "'");
    if (name == "evaporation")
        return Result(TExtended::FromDecimal(text) ? "" : "--evaporation: expected a decimal");
    int64_t value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    return Result(ec == std::errc{} && end == text.data() + text.size() && !text.empty()
                      ? ""
                      : "--" + name + ": expected a whole number, got '" + text + "'");
}

// The sniffing method a setup leaves chosen (1 roulette wheel, 2 hill climbing).
EMSCRIPTEN_KEEPALIVE int MethodAfterSetup(int SetupMode) {
    return SniffMethodAfterSetup(SetupMode != 0);
}

// The step values: the thresholds and the method as the controls hold them, the mark strength as
// its label's number, the evaporation rate as its label's decimal text (full stop as separator).
// Returns "" or why the values cannot run a step (they are then not taken).
EMSCRIPTEN_KEEPALIVE const char* SetStepValues(int Angle, int Wiggle, int Mark, int Method,
                                               const char* Evaporation) {
    const std::optional<TExtended> rate = TExtended::FromDecimal(Evaporation);
    if (!rate)
        return Result(std::string("'") + Evaporation + "' is not a valid floating point value.");
    StepParameters values;
    values.AngleThreshold = Angle;
    values.WiggleThreshold = Wiggle;
    values.MarkStrength = Mark;
    values.SniffMethod = Method;
    values.EvaporationRate = *rate;
    if (std::string why = CheckEvaporationRate(*rate); !why.empty())
        return Result(std::move(why));
    if (std::string why = CheckMoveValues(values); !why.empty())
        return Result(std::move(why));
    gStep = values;
    return Result("");
}

// Runs Count steps with the step values taken last.
EMSCRIPTEN_KEEPALIVE void Steps(int Count) {
    if (!gWorld.HasWorld())
        return;
    for (int i = 0; i < Count; ++i)
        DoStep(gWorld, gStep);
}

EMSCRIPTEN_KEEPALIVE int StepCount() {
    return gWorld.StepCount;
}
EMSCRIPTEN_KEEPALIVE int PanelWidth() {
    return gWorld.PanelWidth;
}
EMSCRIPTEN_KEEPALIVE int PanelHeight() {
    return gWorld.PanelHeight;
}
EMSCRIPTEN_KEEPALIVE int WorldCellSize() {
    return gWorld.CellSize;
}
EMSCRIPTEN_KEEPALIVE int WorldAgentCount() {
    return static_cast<int>(gWorld.Agents.size());
}
EMSCRIPTEN_KEEPALIVE int WorldSetupMode() {
    return gWorld.SetupMode ? 1 : 0;
}
EMSCRIPTEN_KEEPALIVE int ColumnCount() {
    return gWorld.ColCount;
}
EMSCRIPTEN_KEEPALIVE int RowCount() {
    return gWorld.RowCount;
}

// The state hash as the runner prints it.
EMSCRIPTEN_KEEPALIVE const char* Hash() {
    return Result(HashText(WorldHash(gWorld)));
}

// A pointer move with buttons held, at panel pixel (X, Y).
EMSCRIPTEN_KEEPALIVE void Paint(int X, int Y, int Left, int Right) {
    PaintCell(gWorld, X, Y, Left != 0, Right != 0);
}

// The picture as the window shows it (the agent layer over the cell layer), as RGBA bytes, one
// row after another; null for a world that draws no layers.
EMSCRIPTEN_KEEPALIVE const uint8_t* Picture() {
    if (!gWorld.CellLayer || !gWorld.AgentLayer)
        return nullptr;
    const TRasterLayer& cells = *gWorld.CellLayer;
    const TRasterLayer& agents = *gWorld.AgentLayer;
    const std::size_t n = static_cast<std::size_t>(cells.Width()) * cells.Height();
    gPicture.resize(n);
    const uint32_t* below = cells.Pixels();
    const uint32_t* above = agents.Pixels();
    for (std::size_t i = 0; i < n; ++i) {
        // 0xAARRGGBB to the bytes R, G, B, A: the red and blue bytes swap places.
        const uint32_t p = (above[i] >> 24) != 0 ? above[i] : below[i];
        gPicture[i] = (p & 0xFF00FF00u) | ((p >> 16) & 0xFFu) | ((p & 0xFFu) << 16);
    }
    return reinterpret_cast<const uint8_t*>(gPicture.data());
}

// One drawing layer as RGBA bytes: 0 the cell layer, 1 the agent layer with its see-through
// white as white, as a state holds them; null for a world that draws no layers.
EMSCRIPTEN_KEEPALIVE const uint8_t* LayerPixels(int Layer) {
    const TRasterLayer* layer = Layer == 0 ? gWorld.CellLayer.get() : gWorld.AgentLayer.get();
    if (layer == nullptr)
        return nullptr;
    const std::size_t n = static_cast<std::size_t>(layer->Width()) * layer->Height();
    gPicture.resize(n);
    for (std::size_t i = 0; i < n; ++i) {
        const uint32_t p = layer->Pixels()[i] == 0 ? 0xFFFFFFFFu : layer->Pixels()[i];
        gPicture[i] = (p & 0xFF00FF00u) | ((p >> 16) & 0xFFu) | ((p & 0xFFu) << 16);
    }
    return reinterpret_cast<const uint8_t*>(gPicture.data());
}

// The world's state in the runner's format (ambrevil-state/1).
EMSCRIPTEN_KEEPALIVE const char* StateJson() {
    return Result(app::StateJson(gWorld));
}

// Replaces the world with the one in the state of Bytes bytes at Text; returns "" or why not
// (the world is then left as it was).
EMSCRIPTEN_KEEPALIVE const char* LoadState(const char* Text, int Bytes) {
    return Result(
        app::LoadStateJson(std::string_view(Text, static_cast<std::size_t>(Bytes)), gWorld));
}

} // extern "C"
