// SPDX-License-Identifier: MIT
// The web page's world: the core and the app layer behind a small C interface that the page's
// script calls. The page keeps the controls and the animation loop; this file only turns their
// values into the core's calls. A text goes back through one buffer, valid until the next call
// that returns a text; ResultLength gives its length. No exception leaves a call: one that
// reached the script would be a number to it, and its object would never be freed.
#include "app/memory_estimate.h"
#include "app/settings.h"
#include "app/state/state_read.h"
#include "app/state/state_write.h"
#include "app/state/step_record.h"
#include "app/state/step_values.h"
#include "base/extended.h"
#include "simulation/painting.h"
#include "simulation/setup.h"
#include "simulation/step.h"
#include "simulation/world.h"
#include "simulation/world_hash.h"

#include <emscripten/emscripten.h>

#include <algorithm>
#include <cstdint>
#include <new>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace ambrevil;

TWorld gWorld;
StepParameters gStep;
// The step values taken last, as a state carries them (none while the rate's text is no plain
// decimal); those of the state opened last, until the page's are taken again.
std::optional<app::TStepValues> gStepValues;
// The steps of the world on show: one stepper for all of them, so that the painting of steps run
// ahead (StepsAhead) is caught up by the next step that paints. Made anew with every world.
std::optional<TStepper> gStepper;
std::string gResult;
std::vector<uint32_t> gPicture; // a picture as RGBA bytes

// The per-step series of the world since it was set up or opened: the runner's --csv columns,
// one row a step, 32 bytes each; the step column follows from where the series began. A world
// left running for days would fill the module's memory: past kSeriesRowsKept rows no more are
// kept (the page says so).
struct TSeriesRow {
    int64_t TotalChemical = 0;
    int64_t DarkCells = 0;
    int32_t Searching = 0;
    int32_t Carrying = 0;
    int32_t FoundResource = 0;
    int32_t ReturnedHome = 0;
};
constexpr std::size_t kSeriesRowsKept = std::size_t{1} << 23;
std::vector<TSeriesRow> gSeries;
int32_t gSeriesFrom = 0; // the step the series began after
int gSeriesId = 0;       // changes whenever the series begins anew
std::vector<double> gSeriesValues;

void BeginSeries() {
    gStepper.emplace(gWorld);
    gSeries.clear();
    gSeries.shrink_to_fit();
    gSeriesFrom = gWorld.StepCount;
    ++gSeriesId;
}

app::TStepRecord SeriesRecord(std::size_t Row) {
    const TSeriesRow& row = gSeries[Row];
    app::TStepRecord record;
    record.Step = gSeriesFrom + static_cast<int32_t>(Row) + 1;
    record.Searching = row.Searching;
    record.Carrying = row.Carrying;
    record.FoundResource = row.FoundResource;
    record.ReturnedHome = row.ReturnedHome;
    record.TotalChemical = row.TotalChemical;
    record.DarkCells = row.DarkCells;
    return record;
}

// The rows From .. From + Count that the series holds, as [From, end).
std::pair<std::size_t, std::size_t> SeriesRange(int From, int Count) {
    const std::size_t begin = std::min(static_cast<std::size_t>(std::max(From, 0)), gSeries.size());
    return {begin, std::min(begin + static_cast<std::size_t>(std::max(Count, 0)), gSeries.size())};
}

const char* Result(std::string Text) {
    gResult = std::move(Text);
    return gResult.c_str();
}

// 0xAARRGGBB to the bytes R, G, B, A: the red and blue bytes swap places.
uint32_t Rgba(uint32_t Pixel) {
    return (Pixel & 0xFF00FF00u) | ((Pixel >> 16) & 0xFFu) | ((Pixel & 0xFFu) << 16);
}

// Runs Call, which gives a call's text; a world, a state or a picture that the module's memory
// (2 GB at most) cannot hold gives the words for that instead.
template <typename TCall> const char* Guarded(TCall Call) {
    try {
        return Call();
    } catch (const std::bad_alloc&) {
        return Result("too large for the page's memory");
    }
}

// The state surveyed last (SurveyState), for its pictures' PNG bytes.
app::TStateSurvey gSurvey;

// The settings the page's URL takes, named as the runner names its options.
bool PageTakes(const app::TSetting& Setting) {
    return Setting.Uses != app::kRunnerOnly;
}

} // namespace

extern "C" {

// The length of the text the last call returned.
EMSCRIPTEN_KEEPALIVE int ResultLength() {
    return static_cast<int>(gResult.size());
}

// Scratch memory for the page to pass texts and files in, or null where there is no room;
// FreeBuffer gives it back.
EMSCRIPTEN_KEEPALIVE char* AllocateBuffer(int Bytes) {
    return new (std::nothrow) char[static_cast<std::size_t>(Bytes > 0 ? Bytes : 1)];
}
EMSCRIPTEN_KEEPALIVE void FreeBuffer(char* Buffer) {
    delete[] Buffer;
}

// ---- Settings: the app layer's table -----------------------------------------------------------

// The names the page's URL takes, ", " between them, in the table's order.
EMSCRIPTEN_KEEPALIVE const char* PageSettingNames() {
    std::string names;
    for (const app::TSetting& setting : app::Settings())
        if (PageTakes(setting))
            names += (names.empty() ? "" : ", ") + std::string(setting.Name);
    return Result(std::move(names));
}

// Whether the setting Name is a flag (given or not).
EMSCRIPTEN_KEEPALIVE int SettingIsFlag(const char* Name) {
    const app::TSetting* setting = app::FindSetting(Name);
    return setting != nullptr && setting->Type == app::ESettingType::Flag ? 1 : 0;
}

// Whether Text is a value the URL may give the setting Name: "" when it is, else why not, in the
// table's words ("agents: expected a whole number from 1 to 1000000, got '0'"). A flag takes 1
// (on), 0 (off) or nothing (on).
EMSCRIPTEN_KEEPALIVE const char* CheckSetting(const char* Name, const char* Text) {
    const std::string name = Name;
    const app::TSetting* setting = app::FindSetting(name);
    if (setting == nullptr || name.find('_') != std::string::npos)
        return Result(name + ": unknown; the page takes " + PageSettingNames());
    if (!PageTakes(*setting))
        return Result(name + ": not a value of the page (the runner's option --" + name + ")");
    const std::string text = Text;
    if (setting->Type == app::ESettingType::Flag)
        return Result(text.empty() || text == "0" || text == "1"
                          ? ""
                          : name + ": expected 1 (on) or 0 (off), got '" + text + "'");
    app::TSettingValue value;
    return Result(app::ReadSetting(*setting, name, text, value));
}

// The window's range for the setting Name (its spinner's or scroll bar's; the evaporation rate's
// in hundredths), and its default as the table gives it.
EMSCRIPTEN_KEEPALIVE int WindowMin(const char* Name) {
    return static_cast<int>(app::SettingNamed(Name).Window.Min);
}
EMSCRIPTEN_KEEPALIVE int WindowMax(const char* Name) {
    return static_cast<int>(app::SettingNamed(Name).Window.Max);
}
EMSCRIPTEN_KEEPALIVE const char* SettingDefault(const char* Name) {
    return Result(std::string(app::SettingNamed(Name).Default));
}
// The window's control's starting position: the setting's default on the control's scale (the
// evaporation bar counts hundredths of the rate).
EMSCRIPTEN_KEEPALIVE int WindowStart(const char* Name) {
    return app::WindowStart(app::SettingNamed(Name));
}

// ---- The world ---------------------------------------------------------------------------------

// The generator as the runner sets it before a setup: its state Seed, and every reseed giving
// RandomizeSeed when HasRandomizeSeed, else the clock.
EMSCRIPTEN_KEEPALIVE void SetSeeds(uint32_t Seed, int HasRandomizeSeed, uint32_t RandomizeSeed) {
    gWorld.Rng.State = Seed;
    gWorld.Rng.SeedSource = HasRandomizeSeed ? FixedSeed(RandomizeSeed) : ClockSeed;
}

// "new Setup": a new world in place of the old, with the generator where it stands. Returns ""
// or why the values make no world (the world is then left as it was).
EMSCRIPTEN_KEEPALIVE const char* Setup(int CellSize, int Agents, int SetupMode, int KnowsCenter,
                                       int PanelWidth, int PanelHeight, int DrawsLayers) {
    TSetupValues values;
    values.CellSize = CellSize;
    values.NumberOfAgents = Agents;
    values.SetupMode = SetupMode != 0;
    values.KnowsCenter = KnowsCenter != 0;
    values.PanelWidth = PanelWidth;
    values.PanelHeight = PanelHeight;
    values.DrawsLayers = DrawsLayers != 0;
    if (std::string why = CheckSetupValues(values); !why.empty())
        return Result(std::move(why));
    return Guarded([&] {
        SetupWorld(gWorld, values);
        BeginSeries();
        return Result("");
    });
}

// The sniffing method a setup leaves chosen (1 roulette wheel, 2 hill climbing).
EMSCRIPTEN_KEEPALIVE int MethodAfterSetup(int SetupMode) {
    return SniffMethodAfterSetup(SetupMode != 0);
}

// The step values: the thresholds and the method as the controls hold them, the mark strength as
// its label's number, the evaporation rate as its label's decimal text (a full stop for the
// separator). Returns "" or why the values cannot run a step (they are then not taken); a rate
// that is no decimal gives the window's conversion message.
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
    gStepValues.reset();
    if (std::optional<std::string> text = app::PlainDecimalText(Evaporation))
        gStepValues = app::TStepValues{Angle, Wiggle, Mark, std::move(*text), Method};
    return Result("");
}

// The step values taken last, or the opened state's, as the page's address names them:
// {"angle":45,"wiggle":25,"mark":50,"evaporation":"0.5","method":"hill"}; {} when there are none.
EMSCRIPTEN_KEEPALIVE const char* StepValuesJson() {
    if (!gStepValues)
        return Result("{}");
    const app::TStepValues& values = *gStepValues;
    return Result("{\"angle\":" + std::to_string(values.AngleThreshold) +
                  ",\"wiggle\":" + std::to_string(values.WiggleThreshold) +
                  ",\"mark\":" + std::to_string(values.MarkStrength) + ",\"evaporation\":\"" +
                  values.EvaporationRate + "\",\"method\":\"" +
                  std::string(app::SniffMethodName(values.SniffMethod)) + "\"}");
}

namespace {

// Count steps with the step values taken last, each step's row added to the series; the last one
// keeps what the agents sensed and paints what the steps before it put off when Shows.
void RunSteps(int Count, bool Shows) {
    if (!gWorld.HasWorld())
        return;
    TStepper& stepper = *gStepper;
    app::TSeriesRecorder recorder(gWorld);
    for (int i = 0; i < Count; ++i) {
        const bool last = Shows && i + 1 == Count;
        const TStepEvents events = stepper.Step(gStep, last ? ESensing::Keep : ESensing::Discard,
                                                last ? EPictures::Paint : EPictures::Later);
        if (gSeries.size() >= kSeriesRowsKept)
            continue;
        const app::TStepRecord record = recorder.Record(gWorld, events);
        gSeries.push_back({record.TotalChemical, record.DarkCells, record.Searching,
                           record.Carrying, record.FoundResource, record.ReturnedHome});
    }
}

} // namespace

// Runs Count steps, each step's row added to the series. The page reads the hash, the state and
// the pictures between calls: the last step keeps what the agents sensed and paints what the
// steps before it put off.
EMSCRIPTEN_KEEPALIVE void Steps(int Count) {
    RunSteps(Count, true);
}

// Runs Count steps as Steps does, for a fast-forward whose world is not looked at until it ends:
// none of them keeps what the agents sensed or paints. Until the next call of Steps the world is
// behind (Behind): neither its hash, nor its state, nor its pictures can be read, nor can it be
// painted on.
EMSCRIPTEN_KEEPALIVE void StepsAhead(int Count) {
    RunSteps(Count, false);
}

// Whether steps run ahead since the last call of Steps: the world needs one step that shows it
// before anything but its steps and its series is read.
EMSCRIPTEN_KEEPALIVE int Behind() {
    return gWorld.HasWorld() && (gStepper->PicturesBehind() || !gWorld.SensingCurrent()) ? 1 : 0;
}

// ---- The series --------------------------------------------------------------------------------

// Which series the rows are of: another number once the world is set up or opened anew.
EMSCRIPTEN_KEEPALIVE int SeriesId() {
    return gSeriesId;
}
EMSCRIPTEN_KEEPALIVE int SeriesRows() {
    return static_cast<int>(gSeries.size());
}
// The step the series began after: its first row is the next step's.
EMSCRIPTEN_KEEPALIVE int SeriesFrom() {
    return gSeriesFrom;
}
// Whether the series holds all the rows it can; later steps add none.
EMSCRIPTEN_KEEPALIVE int SeriesFull() {
    return gSeries.size() >= kSeriesRowsKept ? 1 : 0;
}

// Rows From .. From + Count - 1 (0 the first) for the plot: six numbers a row, in the CSV's order
// after the step (searching, carrying, found resource, returned home, total chemical, dark
// cells), valid until the next call.
EMSCRIPTEN_KEEPALIVE const double* SeriesValues(int From, int Count) {
    const auto [begin, end] = SeriesRange(From, Count);
    gSeriesValues.resize((end - begin) * 6);
    double* out = gSeriesValues.data();
    for (std::size_t i = begin; i < end; ++i) {
        const TSeriesRow& row = gSeries[i];
        *out++ = row.Searching;
        *out++ = row.Carrying;
        *out++ = row.FoundResource;
        *out++ = row.ReturnedHome;
        *out++ = static_cast<double>(row.TotalChemical);
        *out++ = static_cast<double>(row.DarkCells);
    }
    return gSeriesValues.data();
}

// Rows From .. From + Count - 1 as the runner's --csv lines, the header before row 0: the whole
// series comes in pieces, none of which need be large.
EMSCRIPTEN_KEEPALIVE const char* SeriesCsv(int From, int Count) {
    const auto [first, last] = SeriesRange(From, Count);
    return Guarded([begin = first, end = last] {
        std::string rows = begin == 0 ? app::kCsvHeader : "";
        for (std::size_t i = begin; i < end; ++i)
            app::AppendCsvRow(rows, SeriesRecord(i));
        return Result(std::move(rows));
    });
}

EMSCRIPTEN_KEEPALIVE int StepCount() {
    return gWorld.StepCount;
}
EMSCRIPTEN_KEEPALIVE int PanelWidth() {
    return gWorld.Grid().PanelWidth();
}
EMSCRIPTEN_KEEPALIVE int PanelHeight() {
    return gWorld.Grid().PanelHeight();
}
EMSCRIPTEN_KEEPALIVE int WorldCellSize() {
    return gWorld.Grid().CellSize();
}
EMSCRIPTEN_KEEPALIVE int WorldAgentCount() {
    return static_cast<int>(gWorld.Agents().size());
}
EMSCRIPTEN_KEEPALIVE int WorldSetupMode() {
    return gWorld.SetupMode ? 1 : 0;
}
// The agents looking for the resource; the others carry it home.
EMSCRIPTEN_KEEPALIVE int SearchingCount() {
    int count = 0;
    for (const TAgent& agent : gWorld.Agents())
        count += agent.Searching ? 1 : 0;
    return count;
}
// The generator's state as it stands: before a setup, what the URL's seed gives it.
EMSCRIPTEN_KEEPALIVE uint32_t GeneratorState() {
    return gWorld.Rng.State;
}
EMSCRIPTEN_KEEPALIVE int ColumnCount() {
    return gWorld.Grid().ColCount();
}
EMSCRIPTEN_KEEPALIVE int RowCount() {
    return gWorld.Grid().RowCount();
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
    const TRasterLayer* cells = gWorld.CellLayer();
    const TRasterLayer* agents = gWorld.AgentLayer();
    if (cells == nullptr || agents == nullptr)
        return nullptr;
    const std::size_t n = static_cast<std::size_t>(cells->Width()) * cells->Height();
    gPicture.resize(n);
    const uint32_t* below = cells->Pixels();
    const uint32_t* above = agents->Pixels();
    for (std::size_t i = 0; i < n; ++i)
        gPicture[i] = Rgba((above[i] >> 24) != 0 ? above[i] : below[i]);
    return reinterpret_cast<const uint8_t*>(gPicture.data());
}

// One drawing layer as RGBA bytes: 0 the cell layer, 1 the agent layer with its see-through
// white as white, as a state holds them; null for a world that draws no layers.
EMSCRIPTEN_KEEPALIVE const uint8_t* LayerPixels(int Layer) {
    const TRasterLayer* layer = Layer == 0 ? gWorld.CellLayer() : gWorld.AgentLayer();
    if (layer == nullptr)
        return nullptr;
    const std::size_t n = static_cast<std::size_t>(layer->Width()) * layer->Height();
    gPicture.resize(n);
    for (std::size_t i = 0; i < n; ++i)
        gPicture[i] = Rgba(layer->Pixels()[i] == 0 ? 0xFFFFFFFFu : layer->Pixels()[i]);
    return reinterpret_cast<const uint8_t*>(gPicture.data());
}

// ---- States ------------------------------------------------------------------------------------

// The world's state in the runner's format (ambrevil-state/1) with the step values taken last, or
// null where the module's memory cannot hold it.
EMSCRIPTEN_KEEPALIVE const char* StateJson() {
    try {
        return Result(app::StateJson(gWorld, gStepValues ? &*gStepValues : nullptr));
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

// Surveys the state of Bytes bytes at Text (app::SurveyStateJson): returns "" or why it is
// refused; SurveyPng then gives its pictures, for the browser to decode before LoadState.
EMSCRIPTEN_KEEPALIVE const char* SurveyState(const char* Text, int Bytes) {
    gSurvey = {};
    return Guarded([&] {
        gSurvey = app::SurveyStateJson(std::string_view(Text, static_cast<std::size_t>(Bytes)),
                                       app::StateLimitsOfThisMachine());
        return Result(gSurvey.Why);
    });
}

// The PNG bytes of the surveyed state's picture (0 the cell layer, 1 the agent layer), their
// length in ResultLength; none for a state without pictures.
EMSCRIPTEN_KEEPALIVE const char* SurveyPng(int Layer) {
    return Result(Layer == 0 ? gSurvey.CellLayer : gSurvey.AgentLayer);
}

// Replaces the world with the one in the state of Bytes bytes at Text, and the step values with
// the state's (StepValuesJson), the defaults where it carries none; returns "" or why not (the
// world is then left as it was).
EMSCRIPTEN_KEEPALIVE const char* LoadState(const char* Text, int Bytes) {
    gSurvey = {};
    return Guarded([&] {
        app::TStepValues values;
        std::string why =
            app::LoadStateJson(std::string_view(Text, static_cast<std::size_t>(Bytes)), gWorld,
                               app::StateLimitsOfThisMachine(), &values);
        if (why.empty()) {
            BeginSeries();
            gStepValues = std::move(values);
        }
        return Result(std::move(why));
    });
}

} // extern "C"
