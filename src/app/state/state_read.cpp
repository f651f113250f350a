// SPDX-License-Identifier: MIT
#include "app/state/state_read.h"

#include "app/io/base64.h"
#include "app/io/json_pull.h"
#include "app/io/png_stream.h"
#include "app/state/world_bytes.h"
#include "base/round.h"
#include "simulation/setup.h"

#include <array>
#include <optional>

namespace ambrevil::app {
namespace {

// Reads a JSON state in one pass, checks every value it uses and builds a new world that replaces
// the caller's only once everything has passed. ReadDocument hands each top-level field to its
// reader; the sizes have to come before the lists, because they fix the grid that the lists fill.
// Complete then checks what only the whole document can show and gives the parts to the world. A
// survey takes the same path but skips the lists and keeps the pictures' PNG bytes. A fault at any
// depth throws, and Refusal turns it into the message returned.
constexpr std::string_view kFormat = "ambrevil-state/1";
// The largest drawn radius a state may give an agent (agents are drawn with 2).
constexpr int64_t kMaxRadius = 255;
// Agents are read into blocks of this many and gathered into lists of their exact number at the
// end, so that no list grows by copying itself while a million agents come in.
constexpr std::size_t kAgentBlock = 1 << 14;

// Why a state is refused: one line naming the field and what is wrong.
struct TRefusal {
    std::string Why;
};

// Leaves the reading from any depth. TRefusal does not derive from std::exception, so only a
// handler that names it, the one in Refusal, stops it.
[[noreturn]] void Refuse(std::string Why) {
    throw TRefusal{std::move(Why)};
}

std::string At(std::string_view Where, std::size_t Index) {
    return std::string(Where) + "[" + std::to_string(Index) + "]";
}

std::string Expected(int64_t Min, int64_t Max) {
    return "expected a whole number from " + std::to_string(Min) + " to " + std::to_string(Max);
}

const char* const kNoFit =
    "cell_size, half_cell, col_count, row_count, panel_width, panel_height: they do not fit "
    "together";

// The fields of the header: whole numbers that come once, before the lists that need them.
enum EHeader : uint8_t {
    // These values index kHeaderNames, Values and Ranges alike, so a new field needs its place in
    // the enum and the names and a range in the constructor.
    kCellSize,
    kPanelWidth,
    kPanelHeight,
    kHalfCell,
    kColCount,
    kRowCount,
    kStepCount,
    kRngState,
    kHeaderCount
};
constexpr std::array<std::string_view, kHeaderCount> kHeaderNames = {
    "cell_size", "panel_width", "panel_height", "half_cell",
    "col_count", "row_count",   "step_count",   "rng_state"};

// The fields of an agent's record, in the order the writer gives them (the order the reader
// looks for them in first).
enum EAgentField : uint8_t {
    kCellX,
    kCellY,
    kHomeX,
    kHomeY,
    kCenterX,
    kCenterY,
    kKnowsCenter,
    kSearching,
    kPosX,
    kPosY,
    kRadius,
    kHeading,
    kStepX,
    kStepY,
    kScentSum,
    kCandidates,
    kShares,
    kCandidateChemical,
    kAgentFieldCount
};
constexpr std::array<std::string_view, kAgentFieldCount> kAgentFields = {
    "cell_x",       "cell_y",    "home_x",    "home_y",     "center_x", "center_y",
    "knows_center", "searching", "pos_x",     "pos_y",      "radius",   "heading",
    "step_x",       "step_y",    "scent_sum", "candidates", "shares",   "candidate_chemical"};

// The cells' lists, in the order the writer gives them.
enum ECellField : uint8_t {
    kChemical,
    kDrawnChemical,
    kGrayLevel,
    kIsOrigin,
    kIsResource,
    kLastAgent,
    kState,
    kMinDistance,
    kNearestOrigin,
    kDistances,
    kCellFieldCount
};
constexpr std::array<std::string_view, kCellFieldCount> kCellFields = {
    "chemical",   "drawn_chemical", "gray_level",   "is_origin",      "is_resource",
    "last_agent", "state",          "min_distance", "nearest_origin", "distances"};

// The fields of the step values, all optional.
enum EStepField : uint8_t { kAngle, kWiggle, kMark, kEvaporation, kMethod, kStepFieldCount };
constexpr std::array<std::string_view, kStepFieldCount> kStepFields = {"angle", "wiggle", "mark",
                                                                       "evaporation", "method"};
// The most characters of an evaporation rate's digits.
constexpr std::size_t kMaxRateChars = 1000;

// The header once it has been read whole and checked: every field present, in range and
// fitting the others.
struct THeader {
    TGridShape Shape; // with the panel the state gives
    bool SetupMode;
    int32_t StepCount;
    uint32_t RngState;
};

// Hint is the place where the key is expected. In a document that keeps the writer's order each
// lookup succeeds at the first comparison, and only a key out of place costs a scan. A caller
// without a guess passes N, which the first test rejects.
template <std::size_t N>
int FieldIndex(const std::array<std::string_view, N>& Names, std::string_view Key,
               std::size_t Hint) {
    if (Hint < N && Names[Hint] == Key)
        return static_cast<int>(Hint);
    for (std::size_t i = 0; i < N; ++i)
        if (Names[i] == Key)
            return static_cast<int>(i);
    return -1;
}

// One object reads one document: its marks of fields seen and its half-built lists are not cleared
// for a second one. After a refusal the object is dropped with whatever it had built.
class TStateReader {
public:
    TStateReader(TByteSource& Source, const TStateLimits& ALimits);
    // Reads the whole document and builds its world into World, a new one, and its step values
    // into StepValues.
    void Read(TWorld& World, TStepValues& StepValues);
    // Reads the document as SurveyStateJson does, into Survey.
    void Survey(TStateSurvey& Survey);

private:
    // The document's fields, in any order; with Survey, the lists are skipped and the pictures'
    // PNG bytes kept there.
    void ReadDocument(TStateSurvey* Survey);
    void ReadFormat();
    void ReadHeader(EHeader Field);
    // The header field's value; a field not given yet is refused with Missing(its name).
    template <typename TMissing> int64_t Given(EHeader Field, const TMissing& Missing) const {
        if (const std::optional<int64_t>& value = Values[Field])
            return *value;
        Refuse(Missing(kHeaderNames[Field]));
    }
    // The grid's shape from the sizes given, checked to fit together, with the panel given; with
    // WithPanel false, a panel not given yet is the one that holds the cells exactly. A size
    // not given is refused with Missing(its name).
    template <typename TMissing> TGridShape Fitted(bool WithPanel, const TMissing& Missing) const;
    // The shape the lists are read in, fixed when the first of them comes: the list named List
    // is refused when it comes before the format or before the sizes.
    const TGridShape& ListShape(std::string_view List);
    // The same with the panel, which List needs given before it.
    TGridShape PanelShape(std::string_view List);
    // The whole header, checked once the document has been read.
    THeader CheckedHeader() const;
    void CheckMemory(const TGridShape& Shape, const std::string& Fields, int64_t Agents,
                     bool Pictures) const;

    // Enters the list (Array) or object that comes next; anything else is skipped and refused
    // with Why(), which may show it (Json.Shown()).
    template <typename TWhy> void Enter(EJsonValue Kind, const TWhy& Why) {
        if (Json.Next() != Kind) {
            Json.Skip();
            Refuse(Why());
        }
        if (Kind == EJsonValue::Array)
            Json.BeginArray();
        else
            Json.BeginObject();
    }
    // Reads the fields of the object just entered, in any order: Read(i) for the one named
    // Names[i]; fields of other names are skipped. A field given twice or missing is refused,
    // named as Where(i) names it.
    template <std::size_t N, typename TWhere, typename TRead>
    void ReadFields(const std::array<std::string_view, N>& Names, const TWhere& Where, TRead Read) {
        // One bit of seen stands for each field, hence the limit of 32.
        static_assert(N <= 32);
        uint32_t seen = 0;
        std::string_view key;
        std::size_t hint = 0;
        while (Json.Key(key)) {
            const int found = FieldIndex(Names, key, hint);
            if (found < 0) {
                Json.Skip();
                continue;
            }
            const auto field = static_cast<std::size_t>(found);
            // The next key is expected to be the following name: after cell_y, at 1, home_x is
            // tried first, at 2.
            hint = field + 1;
            if ((seen & (1u << field)) != 0)
                Refuse(Where(field) + ": given twice");
            seen |= 1u << field;
            Read(field);
        }
        // Of several missing fields the one that stands first in Names is reported, whatever the
        // document's order.
        for (std::size_t field = 0; field < N; ++field)
            if ((seen & (1u << field)) == 0)
                Refuse(Where(field) + ": missing");
    }
    // The refusal of a value that is not a list.
    std::string NotAList(const std::string& Where) const {
        return Where + ": expected a list, got " + Json.Shown();
    }

    // A list of two whole numbers in their ranges; What names it in messages.
    template <typename TWhere>
    void ReadPair(const TWhere& Where, const char* What, const TRange& First, const TRange& Second,
                  int64_t& A, int64_t& B);
    // A list of at most Max entries, each read by Each(k); returns how many.
    template <typename TWhere, typename TEach>
    std::size_t ReadShortList(const TWhere& Where, std::size_t Max, TEach Each);

    void ReadOrigins();
    void ReadCells();
    template <typename TStore> void ReadColumn(ECellField Field, const TRange& Range, TStore Store);
    // The same into a cell array.
    template <typename T> void ReadColumn(ECellField Field, const TRange& Range, T* Cells) {
        // The cast to T does not check anything, so the range passed in has to fit T. ReadColumn
        // tests the value against it before it calls the store.
        ReadColumn(Field, Range, [Cells](std::size_t I, int64_t V) { Cells[I] = T(V); });
    }
    void ReadDistances();
    void ReadAgents();
    void ReadAgent(std::size_t Index, TAgent& Agent, TAgentSensing& Sensed);
    // An agent's field as messages name it: "agents[3].heading".
    static std::string AgentField(std::size_t Index, EAgentField Field);
    // The agent's lists of what it sensed, each of at most kCapacity entries; return how many.
    std::size_t ReadCandidates(std::size_t Index, TAgentSensing& Sensed);
    std::size_t ReadShares(std::size_t Index, std::array<double, TOffsetList::kCapacity>& Shares);
    std::size_t ReadCandidateChemical(std::size_t Index, TAgentSensing& Sensed);
    void ReadStepValues();
    void ReadPictures(TStateSurvey* Survey);
    // The base64 text that comes next, Where's, its bytes given to Bytes(Data, Size) piece by
    // piece.
    template <typename TBytes> void ReadBase64(const std::string& Where, TBytes Bytes);
    void ReadLayer(const std::string& Where, const TGridShape& Shape,
                   std::unique_ptr<TRasterLayer>& Layer, bool SeeThrough);
    void SurveyLayer(const std::string& Where, const TGridShape& Shape, std::string& Png);
    void Complete(TWorld& World, TStepValues& StepValues);

    TJsonPull Json;
    TStateLimits Limits;
    TRange CellSizes, Widths, Heights, AgentCounts;

    bool FormatSeen = false;
    // An empty entry means "not given yet", so the same array also shows a field that comes twice.
    std::array<std::optional<int64_t>, kHeaderCount> Values;
    std::array<TRange, kHeaderCount> Ranges;
    std::optional<bool> SetupMode;
    bool OriginsSeen = false;
    bool AgentsSeen = false;
    bool PicturesSeen = false;
    bool StepValuesSeen = false;
    TStepValues Step; // as given; the method only once setup_mode is known
    // Kept apart from Step because the default depends on setup_mode, which may come later in the
    // document; Complete joins the two.
    std::optional<int32_t> Method;

    std::array<TGridPoint, kOriginCount> Origins{};
    // The shape the lists are read in, from the sizes before them.
    std::optional<TGridShape> Lists;
    // Filled when "cells" begins, so its presence also marks that field as seen.
    std::optional<TGrid> Grid;
    std::array<TRange, kAgentFieldCount> AgentRanges{};
    std::vector<std::vector<TAgent>> AgentBlocks;
    std::vector<std::vector<TAgentSensing>> SensingBlocks;
    std::size_t AgentCount = 0;
    std::unique_ptr<TRasterLayer> CellLayer;
    std::unique_ptr<TRasterLayer> AgentLayer;
};

TStateReader::TStateReader(TByteSource& Source, const TStateLimits& ALimits)
    : Json(Source), Limits(ALimits), CellSizes(ALimits.CellSizes), Widths(ALimits.Widths),
      Heights(ALimits.Heights), AgentCounts(ALimits.Agents) {
    // The most columns and rows: the widest and highest panels at the smallest cells.
    const TGridShape largest =
        TGridShape::For(static_cast<int32_t>(CellSizes.Min), static_cast<int32_t>(Widths.Max),
                        static_cast<int32_t>(Heights.Max));
    Ranges[kCellSize] = CellSizes;
    Ranges[kPanelWidth] = Widths;
    Ranges[kPanelHeight] = Heights;
    // This and the column and row ranges are only outer bounds. The exact values follow from the
    // cell size and the panel, and Fitted compares them.
    Ranges[kHalfCell] = {0, CellSizes.Max};
    Ranges[kColCount] = {1, largest.ColCount()};
    Ranges[kRowCount] = {1, largest.RowCount()};
    Ranges[kStepCount] = {0, kMaxStepCount};
    Ranges[kRngState] = {0, UINT32_MAX};
}

void TStateReader::Read(TWorld& World, TStepValues& StepValues) {
    ReadDocument(nullptr);
    Complete(World, StepValues);
}

// Only the header is required here: a survey does not notice that origins, cells, agents or
// pictures are missing.
void TStateReader::Survey(TStateSurvey& Survey) {
    ReadDocument(&Survey);
    CheckedHeader();
}

// The format and the sizes may come in any order among themselves, but both before the first list.
// setup_mode may come even after the lists, since CheckedHeader looks at it once the object has
// ended.
void TStateReader::ReadDocument(TStateSurvey* Survey) {
    Enter(EJsonValue::Object, [] { return "not a state file: expected a JSON object"; });
    std::string_view key;
    while (Json.Key(key)) {
        if (key == "format") {
            ReadFormat();
        } else if (const int header = FieldIndex(kHeaderNames, key, kHeaderCount); header >= 0) {
            ReadHeader(static_cast<EHeader>(header));
        } else if (key == "setup_mode") {
            if (SetupMode)
                Refuse("setup_mode: given twice");
            bool value = false;
            if (!Json.Boolean(value))
                Refuse("setup_mode: expected true or false, got " + Json.Shown());
            SetupMode = value;
        } else if (Survey != nullptr && (key == "origins" || key == "cells" || key == "agents")) {
            // The list's contents go unchecked in a survey, but its place does not: one that comes
            // before the format or the sizes is refused just as in a full read.
            ListShape(key);
            Json.Skip();
        } else if (key == "origins") {
            ReadOrigins();
        } else if (key == "cells") {
            ReadCells();
        } else if (key == "agents") {
            ReadAgents();
        } else if (key == "pictures") {
            ReadPictures(Survey);
        } else if (key == "step_values") {
            ReadStepValues();
        } else {
            Json.Skip(); // a field of a later writer, or of a person's
        }
    }
    Json.End();
}

// ReadFields is not used here because it would refuse a missing field, and all of these are
// optional. Those not given keep the values that a new TStepValues has.
void TStateReader::ReadStepValues() {
    if (StepValuesSeen)
        Refuse("step_values: given twice");
    StepValuesSeen = true;
    Enter(EJsonValue::Object,
          [this] { return "step_values: expected an object, got " + Json.Shown(); });
    uint32_t seen = 0;
    std::string_view key;
    while (Json.Key(key)) {
        const int found = FieldIndex(kStepFields, key, kStepFieldCount);
        if (found < 0) {
            Json.Skip(); // a value of a later writer's
            continue;
        }
        const auto field = static_cast<EStepField>(found);
        const std::string where = "step_values." + std::string(kStepFields[field]);
        if ((seen & (1u << field)) != 0)
            Refuse(where + ": given twice");
        seen |= 1u << field;
        if (field == kEvaporation) {
            const TRange& range = Limits.EvaporationRates;
            // The rate is kept as the digits given and compared as an exact TExtended, both ends
            // of the range included. It does not pass through a double, so a value just beyond an
            // end is not rounded onto it.
            std::string text;
            const std::optional<TExtended> rate = Json.PlainDecimal(kMaxRateChars, text)
                                                      ? TExtended::FromDecimal(text)
                                                      : std::nullopt;
            if (!rate || Compare(*rate, TExtended::FromInteger(range.Min)) < 0 ||
                Compare(*rate, TExtended::FromInteger(range.Max)) > 0)
                Refuse(where + ": expected a decimal from " + std::to_string(range.Min) + " to " +
                       std::to_string(range.Max) + ", got " + Json.Shown());
            Step.EvaporationRate = text;
        } else if (field == kMethod) {
            // A name is short: more than the longest is none, and is shown cut, printable.
            std::string name;
            // A character is added as long as the name has at most 16, so no more than 17 are kept
            // however long the string is.
            const bool isString = Json.String([&name](const char* Data, std::size_t Size) {
                for (std::size_t i = 0; i < Size && name.size() <= 16; ++i)
                    name += Data[i] >= ' ' && Data[i] <= '~' ? Data[i] : '?';
            });
            const std::optional<int32_t> method = isString ? SniffMethodNamed(name) : std::nullopt;
            if (!method)
                Refuse(where + ": expected \"hill\", \"roulette\" or \"none\", got " +
                       (isString ? "\"" + name + "\"" : Json.Shown()));
            Method = *method;
        } else {
            // Evaporation and method have been dealt with above, so whatever is neither angle nor
            // wiggle is taken for the mark. A new step field needs a branch of its own, or its
            // value would be stored as MarkStrength.
            const TRange& range = field == kAngle    ? Limits.Angles
                                  : field == kWiggle ? Limits.Wiggles
                                                     : Limits.Marks;
            int64_t value = 0;
            if (!Json.Integer(range.Min, range.Max, value))
                Refuse(where + ": " + Expected(range.Min, range.Max) + ", got " + Json.Shown());
            (field == kAngle    ? Step.AngleThreshold
             : field == kWiggle ? Step.WiggleThreshold
                                : Step.MarkStrength) = static_cast<int32_t>(value);
        }
    }
}

void TStateReader::ReadFormat() {
    if (FormatSeen)
        Refuse("format: given twice");
    std::string format;
    // The string comes in pieces, and at most one character more than kFormat's 16 is kept. That
    // one is enough to tell a longer text: "ambrevil-state/10" is kept as 17 characters and
    // refused, where a cut at 16 would make it match.
    const bool isString = Json.String([&format](const char* Data, std::size_t Size) {
        if (format.size() <= kFormat.size())
            format.append(Data, std::min(Size, kFormat.size() + 1 - format.size()));
    });
    if (!isString || format != kFormat)
        Refuse("not a state file: \"format\" is not \"" + std::string(kFormat) + "\"");
    FormatSeen = true;
}

void TStateReader::ReadHeader(EHeader Field) {
    const std::string name(kHeaderNames[Field]);
    if (Values[Field])
        Refuse(name + ": given twice");
    int64_t value = 0;
    if (!Json.Integer(Ranges[Field].Min, Ranges[Field].Max, value))
        Refuse(name + ": " + Expected(Ranges[Field].Min, Ranges[Field].Max) + ", got " +
               Json.Shown());
    Values[Field] = value;
}

// Works the shape out anew from the cell size and the panel, then demands that half_cell,
// col_count and row_count agree with it. These fields are therefore never trusted by themselves,
// although the state has to give them.
template <typename TMissing>
TGridShape TStateReader::Fitted(bool WithPanel, const TMissing& Missing) const {
    const auto cellSize = static_cast<int32_t>(Given(kCellSize, Missing));
    const int64_t halfCell = Given(kHalfCell, Missing);
    const int64_t columns = Given(kColCount, Missing);
    const int64_t rows = Given(kRowCount, Missing);
    const auto exact = [&](EHeader Field, int64_t Cells) {
        // Without WithPanel a panel size already given is still used, so a wrong one is refused at
        // the first list. One not given is taken as cells times cell size: 100 columns of 4 pixels
        // give 400.
        return static_cast<int32_t>(WithPanel ? Given(Field, Missing)
                                              : Values[Field].value_or(Cells * cellSize));
    };
    const TGridShape shape =
        TGridShape::For(cellSize, exact(kPanelWidth, columns), exact(kPanelHeight, rows));
    if (halfCell != shape.HalfCell() || columns != shape.ColCount() || rows != shape.RowCount())
        Refuse(kNoFit);
    // Before the panel's size is known, the grid must fit the largest panel the runner allows.
    const TGridShape largest = TGridShape::For(shape.CellSize(), static_cast<int32_t>(Widths.Max),
                                               static_cast<int32_t>(Heights.Max));
    if (shape.ColCount() > largest.ColCount() || shape.RowCount() > largest.RowCount())
        Refuse("col_count, row_count: " + std::to_string(shape.ColCount()) + " x " +
               std::to_string(shape.RowCount()) + " cells of " + std::to_string(shape.CellSize()) +
               " pixels are more than a panel of " + std::to_string(Widths.Max) + " x " +
               std::to_string(Heights.Max) + " holds");
    // A setup_mode not read yet counts as false here. CheckedHeader calls Fitted again when the
    // mode is known, so a small grid is still refused if the field comes last.
    if (SetupMode.value_or(false) && (shape.ColCount() < 5 || shape.RowCount() < 5))
        Refuse("col_count, row_count: a world in setup mode needs at least 5 x 5 cells");
    return shape;
}

const TGridShape& TStateReader::ListShape(std::string_view List) {
    if (!FormatSeen)
        Refuse("not a state file: \"" + std::string(List) + "\" comes before \"format\": \"" +
               std::string(kFormat) + "\"");
    // Worked out once and kept, so that all lists are read against the same shape. The reference
    // returned points into the reader and stays good as long as the reader does.
    if (!Lists)
        Lists = Fitted(false, [List](std::string_view Field) {
            return std::string(List) + ": no " + std::string(Field) +
                   " before it (a state gives its sizes before its lists)";
        });
    return *Lists;
}

TGridShape TStateReader::PanelShape(std::string_view List) {
    // Called for its refusals: a picture that comes before the format or the sizes gets the same
    // message as a list. The shape returned is worked out again, this time with the panel's real
    // size required.
    ListShape(List);
    return Fitted(true, [List](std::string_view Field) {
        return std::string(List) + ": no " + std::string(Field) + " before it";
    });
}

THeader TStateReader::CheckedHeader() const {
    const auto missing = [](std::string_view Field) { return std::string(Field) + ": missing"; };
    if (!FormatSeen)
        Refuse("not a state file: \"format\" is not \"" + std::string(kFormat) + "\"");
    // Going through the sizes first makes the first missing one the field named, before setup_mode
    // is looked at and before Fitted compares any of them.
    for (const EHeader field :
         {kCellSize, kPanelWidth, kPanelHeight, kHalfCell, kColCount, kRowCount})
        Given(field, missing);
    if (!SetupMode)
        Refuse("setup_mode: missing");
    // Initializers in braces are evaluated from left to right, so sizes that do not fit are
    // reported before a missing step_count, and that before a missing rng_state.
    THeader header{Fitted(true, missing), *SetupMode,
                   static_cast<int32_t>(Given(kStepCount, missing)),
                   static_cast<uint32_t>(Given(kRngState, missing))};
    return header;
}

// Called before each large allocation with what is known by then: for the cells with the fewest
// agents allowed, for the agents once a block, for the pictures with the agents counted so far.
// Fields is the part of the state that the message blames. A limit of 0 turns the check off.
void TStateReader::CheckMemory(const TGridShape& Shape, const std::string& Fields, int64_t Agents,
                               bool Pictures) const {
    if (Limits.MemoryBytes == 0)
        return;
    const uint64_t need = WorldBytes(Shape.CellSize(), Shape.PanelWidth(), Shape.PanelHeight(),
                                     static_cast<int32_t>(Agents), Pictures);
    if (need > Limits.MemoryBytes)
        Refuse(Fields + ": the world needs about " + Gibibytes(need) + ", more than the " +
               Gibibytes(Limits.MemoryBytes) + " of memory this machine has");
}

// Takes exactly two numbers: "[3]" and "[1, 2, 3]" are refused as malformed, a number out of range
// with its range. Where is a callable rather than a string so that the name is put together only
// for a refusal, not for each pair read.
template <typename TWhere>
void TStateReader::ReadPair(const TWhere& Where, const char* What, const TRange& First,
                            const TRange& Second, int64_t& A, int64_t& B) {
    const auto malformed = [&] { Refuse(Where() + ": expected " + What); };
    Enter(EJsonValue::Array, [&] { return Where() + ": expected " + What; });
    if (!Json.More())
        malformed();
    if (!Json.Integer(First.Min, First.Max, A))
        Refuse(Where() + ": " + Expected(First.Min, First.Max) + ", got " + Json.Shown());
    if (!Json.More())
        malformed();
    if (!Json.Integer(Second.Min, Second.Max, B))
        Refuse(Where() + ": " + Expected(Second.Min, Second.Max) + ", got " + Json.Shown());
    if (Json.More())
        malformed();
}

template <typename TWhere, typename TEach>
std::size_t TStateReader::ReadShortList(const TWhere& Where, std::size_t Max, TEach Each) {
    Enter(EJsonValue::Array, [&] { return NotAList(Where()); });
    std::size_t count = 0;
    for (; Json.More(); ++count) {
        // Tested before Each is called, so Each sees only indexes below Max and may write to an
        // array of that size without a check of its own.
        if (count == Max)
            Refuse(Where() + ": expected at most " + std::to_string(Max) + " entries, got more");
        Each(count);
    }
    return count;
}

void TStateReader::ReadOrigins() {
    const TGridShape& shape = ListShape("origins");
    if (OriginsSeen)
        Refuse("origins: given twice");
    OriginsSeen = true;
    const TRange columns{0, shape.ColCount() - 1};
    const TRange rows{0, shape.RowCount() - 1};
    const std::size_t count =
        ReadShortList([] { return std::string("origins"); }, kOriginCount,
                      [&](std::size_t K) {
                          int64_t column = 0;
                          int64_t row = 0;
                          ReadPair([K] { return At("origins", K); }, "a grid point [column, row]",
                                   columns, rows, column, row);
                          Origins[K] = {static_cast<int32_t>(column), static_cast<int32_t>(row)};
                      });
    // More entries than this were refused by ReadShortList, so only too few can arrive here.
    if (count != kOriginCount)
        Refuse("origins: expected " + std::to_string(kOriginCount) + " entries, got " +
               std::to_string(count));
}

void TStateReader::ReadCells() {
    const TGridShape& shape = ListShape("cells");
    if (Grid)
        Refuse("cells: given twice");
    // Comes before the grid is made, so that a header with huge sizes is refused instead of
    // allocated. The number of agents may not be known yet, so the smallest allowed stands in for
    // it.
    CheckMemory(shape, "col_count, row_count", AgentCounts.Min, false);
    Enter(EJsonValue::Object, [] { return "cells: expected an object"; });
    Grid.emplace(shape);
    TGrid& grid = *Grid;
    // Several columns are members of the same per-cell record, so their readers each fill one
    // member through these pointers. The pointers hold because Grid is not replaced while the
    // cells are read.
    TCellVisit* const visits = grid.Visits();
    TCellDistances* const distances = grid.Distances();
    const auto where = [](std::size_t Field) { return "cells." + std::string(kCellFields[Field]); };
    ReadFields(kCellFields, where, [&](std::size_t Field) {
        switch (static_cast<ECellField>(Field)) {
        case kChemical:
            return ReadColumn(kChemical, {0, kChemicalMax}, grid.Chemical());
        case kDrawnChemical:
            return ReadColumn(kDrawnChemical, {0, kChemicalMax}, grid.DrawnChemical());
        case kGrayLevel:
            return ReadColumn(kGrayLevel, {0, 255}, grid.GrayLevel());
        case kIsOrigin:
            return ReadColumn(kIsOrigin, {0, 1},
                              [visits](std::size_t I, int64_t V) { visits[I].IsOrigin = V != 0; });
        case kIsResource:
            return ReadColumn(kIsResource, {0, 1}, [visits](std::size_t I, int64_t V) {
                visits[I].IsResource = V != 0;
            });
        case kLastAgent:
            // The agents may come later: their number is checked against these at the end.
            return ReadColumn(kLastAgent, {0, AgentCounts.Max - 1},
                              [visits](std::size_t I, int64_t V) {
                                  visits[I].LastAgent = static_cast<int32_t>(V);
                              });
        case kState:
            return ReadColumn(kState, {0, 1}, [visits](std::size_t I, int64_t V) {
                visits[I].State = static_cast<int8_t>(V);
            });
        case kMinDistance:
            ReadColumn(kMinDistance, {0, 65535}, [distances](std::size_t I, int64_t V) {
                distances[I].MinDistance = uint16_t(V);
            });
            break;
        case kNearestOrigin:
            ReadColumn(
                kNearestOrigin, {0, kOriginCount - 1},
                [distances](std::size_t I, int64_t V) { distances[I].NearestOrigin = uint8_t(V); });
            break;
        case kDistances:
            ReadDistances();
            break;
        // Not reached, since ReadFields passes indexes below the count; it is there so that the
        // switch names every enumerator.
        case kCellFieldCount:
            break;
        }
    });
}

// Reads one value per cell, in the order of the grid's arrays. Range has to fit the type that
// Store casts to, because the stores narrow without a check.
template <typename TStore>
void TStateReader::ReadColumn(ECellField Field, const TRange& Range, TStore Store) {
    const auto where = [Field] { return "cells." + std::string(kCellFields[Field]); };
    Enter(EJsonValue::Array, [&] { return NotAList(where()); });
    const std::size_t count = Grid->CellCount();
    std::size_t i = 0;
    for (; Json.More(); ++i) {
        // Tested before the value is read, so Store never gets an index beyond the last cell. A
        // list that is too short is refused after the loop, when its length is known.
        if (i == count)
            Refuse(where() + ": expected " + std::to_string(count) + " entries, got more");
        int64_t value = 0;
        if (!Json.Integer(Range.Min, Range.Max, value))
            Refuse(At(where(), i) + ": " + Expected(Range.Min, Range.Max) + ", got " +
                   Json.Shown());
        Store(i, value);
    }
    if (i != count)
        Refuse(where() + ": expected " + std::to_string(count) + " entries, got " +
               std::to_string(i));
}

void TStateReader::ReadDistances() {
    Enter(EJsonValue::Array, [&] { return NotAList("cells.distances"); });
    const std::size_t count = Grid->CellCount();
    TCellDistances* const distances = Grid->Distances();
    const std::string what = "expected a list of " + std::to_string(kOriginCount) + " distances";
    std::size_t i = 0;
    for (; Json.More(); ++i) {
        if (i == count)
            Refuse("cells.distances: expected " + std::to_string(count) + " entries, got more");
        Enter(EJsonValue::Array, [&] { return At("cells.distances", i) + ": " + what; });
        // Each inner list has to hold exactly kOriginCount numbers: the test in the loop finds one
        // that is too short, the one after it one that is too long.
        for (std::size_t k = 0; k < kOriginCount; ++k) {
            int64_t value = 0;
            if (!Json.More())
                Refuse(At("cells.distances", i) + ": " + what);
            if (!Json.Integer(0, 65535, value))
                Refuse(At(At("cells.distances", i), k) + ": " + Expected(0, 65535) + ", got " +
                       Json.Shown());
            distances[i].Distances[k] = static_cast<uint16_t>(value);
        }
        if (Json.More())
            Refuse(At("cells.distances", i) + ": " + what);
    }
    if (i != count)
        Refuse("cells.distances: expected " + std::to_string(count) + " entries, got " +
               std::to_string(i));
}

void TStateReader::ReadAgents() {
    const TGridShape& shape = ListShape("agents");
    if (AgentsSeen)
        Refuse("agents: given twice");
    AgentsSeen = true;
    const int64_t columns = shape.ColCount();
    const int64_t rows = shape.RowCount();
    // A position may lie outside the panel, by up to kMaxPanelPixels before its start; the upper
    // end is twice that number. The range does not depend on this state's panel, which may not
    // have been given yet.
    const TRange pixels{-kMaxPanelPixels, 2 * int64_t{kMaxPanelPixels}};
    // The ranges are set here and not in the constructor because those of the cells need the
    // grid's shape. A new whole-number field of an agent needs its range here as well.
    AgentRanges[kCellX] = AgentRanges[kHomeX] = AgentRanges[kCenterX] = {0, columns - 1};
    AgentRanges[kCellY] = AgentRanges[kHomeY] = AgentRanges[kCenterY] = {0, rows - 1};
    AgentRanges[kKnowsCenter] = {0, 1};
    AgentRanges[kPosX] = AgentRanges[kPosY] = pixels;
    AgentRanges[kRadius] = {0, kMaxRadius};
    // Between steps a heading lies in 0 .. 360; the rules turn it by at most 360 more.
    AgentRanges[kHeading] = {0, 360};
    AgentRanges[kStepX] = AgentRanges[kStepY] = {-1, 1};
    AgentRanges[kScentSum] = {0, kChemicalMax};

    Enter(EJsonValue::Array, [&] { return NotAList("agents"); });
    const auto most = static_cast<std::size_t>(AgentCounts.Max);
    while (Json.More()) {
        if (AgentCount == most)
            Refuse("agents: expected at most " + std::to_string(most) + " agents, got more");
        // Every 16384 agents a new block begins, and memory is checked for the agents that it may
        // bring: agent 16384 starts the second block and asks for 32768, or for most if that is
        // less. Since the block is reserved in full, adding to it does not move the agents already
        // there.
        if (AgentCount % kAgentBlock == 0) {
            CheckMemory(shape, "agents",
                        static_cast<int64_t>(std::min(AgentCount + kAgentBlock, most)), false);
            AgentBlocks.emplace_back().reserve(kAgentBlock);
            SensingBlocks.emplace_back().reserve(kAgentBlock);
        }
        // Both records are made in place and filled through references, so agent k's sensing has
        // the same block and place as the agent itself. Complete relies on this when it copies the
        // two lists side by side.
        ReadAgent(AgentCount, AgentBlocks.back().emplace_back(),
                  SensingBlocks.back().emplace_back());
        ++AgentCount;
    }
    if (AgentCount < static_cast<std::size_t>(AgentCounts.Min))
        Refuse("agents: expected from " + std::to_string(AgentCounts.Min) + " to " +
               std::to_string(AgentCounts.Max) + " agents, got " + std::to_string(AgentCount));
}

std::string TStateReader::AgentField(std::size_t Index, EAgentField Field) {
    return At("agents", Index) + "." + std::string(kAgentFields[Field]);
}

std::size_t TStateReader::ReadCandidates(std::size_t Index, TAgentSensing& Sensed) {
    const auto where = [Index] { return AgentField(Index, kCandidates); };
    return ReadShortList(where, TOffsetList::kCapacity, [&](std::size_t K) {
        int64_t dx = 0;
        int64_t dy = 0;
        const auto at = [&] { return At(where(), K); };
        ReadPair(at, "an offset [dx, dy]", {-1, 1}, {-1, 1}, dx, dy);
        // With both parts in -1 .. 1 and [0, 0] ruled out, the eight cells around the agent's own
        // remain.
        if (dx == 0 && dy == 0)
            Refuse(at() + ": an offset of [0, 0] is no neighbour");
        Sensed.Candidates.push_back({static_cast<int32_t>(dx), static_cast<int32_t>(dy)});
    });
}

// The shares go to the caller's array and not into Sensed. They are not kept in the world:
// ReadAgent only compares them with what the chemical values give.
std::size_t TStateReader::ReadShares(std::size_t Index,
                                     std::array<double, TOffsetList::kCapacity>& Shares) {
    const auto where = [Index] { return AgentField(Index, kShares); };
    return ReadShortList(where, TOffsetList::kCapacity, [&](std::size_t K) {
        // The kind is looked at first so that a text or a list gets "expected a number", while a
        // number that Real cannot take is called out of range.
        if (Json.Next() != EJsonValue::Number) {
            Json.Skip();
            Refuse(At(where(), K) + ": expected a number, got " + Json.Shown());
        }
        if (!Json.Real(Shares[K]))
            Refuse(At(where(), K) + ": a number out of range, got " + Json.Shown());
    });
}

std::size_t TStateReader::ReadCandidateChemical(std::size_t Index, TAgentSensing& Sensed) {
    const auto where = [Index] { return AgentField(Index, kCandidateChemical); };
    return ReadShortList(where, TOffsetList::kCapacity, [&](std::size_t K) {
        int64_t value = 0;
        if (!Json.Integer(0, kChemicalMax, value))
            Refuse(At(where(), K) + ": " + Expected(0, kChemicalMax) + ", got " + Json.Shown());
        Sensed.Chemical[K] = static_cast<int32_t>(value);
    });
}

namespace {

// The whole-number fields of an agent (Values, by their fields) and whether it searches, into
// Agent.
void StoreAgent(const std::array<int64_t, kAgentFieldCount>& Values, bool Searching,
                TAgent& Agent) {
    // The casts lose nothing as long as AgentRanges stays within the members' types, because
    // ReadAgent has held each value to its range. scent_sum is not among them: it belongs to the
    // agent's sensing.
    Agent.CellX = static_cast<int32_t>(Values[kCellX]);
    Agent.CellY = static_cast<int32_t>(Values[kCellY]);
    Agent.HomeX = static_cast<int32_t>(Values[kHomeX]);
    Agent.HomeY = static_cast<int32_t>(Values[kHomeY]);
    Agent.CenterX = static_cast<int32_t>(Values[kCenterX]);
    Agent.CenterY = static_cast<int32_t>(Values[kCenterY]);
    Agent.KnowsCenter = static_cast<int8_t>(Values[kKnowsCenter]);
    Agent.Searching = Searching;
    Agent.PosX = static_cast<int32_t>(Values[kPosX]);
    Agent.PosY = static_cast<int32_t>(Values[kPosY]);
    Agent.Radius = static_cast<int32_t>(Values[kRadius]);
    Agent.Heading = static_cast<int32_t>(Values[kHeading]);
    Agent.StepX = static_cast<int8_t>(Values[kStepX]);
    Agent.StepY = static_cast<int8_t>(Values[kStepY]);
}

} // namespace

void TStateReader::ReadAgent(std::size_t Index, TAgent& Agent, TAgentSensing& Sensed) {
    const auto where = [Index](EAgentField Field) { return AgentField(Index, Field); };
    Enter(EJsonValue::Object, [Index] { return At("agents", Index) + ": expected an object"; });
    std::array<int64_t, kAgentFieldCount> values{};
    bool searching = false;
    std::size_t candidates = 0;
    std::array<double, TOffsetList::kCapacity> shares{};
    std::size_t shareCount = 0;
    std::size_t chemicalCount = 0;
    const auto named = [&where](std::size_t Field) {
        return where(static_cast<EAgentField>(Field));
    };
    // The four fields with readers of their own are taken first and everything else is a whole
    // number held to AgentRanges. Fields may come in any order, so the checks of one against
    // another wait until all have been read.
    ReadFields(kAgentFields, named, [&](std::size_t Field) {
        const auto field = static_cast<EAgentField>(Field);
        if (field == kSearching) {
            if (!Json.Boolean(searching))
                Refuse(where(field) + ": expected true or false, got " + Json.Shown());
        } else if (field == kCandidates) {
            candidates = ReadCandidates(Index, Sensed);
        } else if (field == kShares) {
            shareCount = ReadShares(Index, shares);
        } else if (field == kCandidateChemical) {
            chemicalCount = ReadCandidateChemical(Index, Sensed);
        } else if (const TRange& range = AgentRanges[field];
                   !Json.Integer(range.Min, range.Max, values[field])) {
            Refuse(where(field) + ": " + Expected(range.Min, range.Max) + ", got " + Json.Shown());
        }
    });
    // candidate_chemical and shares run parallel to candidates, entry k of each about the same
    // neighbour, so both have to be as long as candidates.
    for (const auto& [field, count] :
         {std::pair{kCandidateChemical, chemicalCount}, std::pair{kShares, shareCount}})
        if (count != candidates)
            Refuse(where(field) + ": expected " + std::to_string(candidates) + " entries, got " +
                   std::to_string(count));
    StoreAgent(values, searching, Agent);

    Sensed.ScentSum = static_cast<int32_t>(values[kScentSum]);
    const int64_t total = Sensed.Total();
    // The sum stops at kChemicalMax: a scent_sum equal to that limit is accepted for any total
    // from there up, while below it the two have to be the same.
    if (std::min<int64_t>(total, kChemicalMax) != values[kScentSum])
        Refuse(where(kScentSum) + ": is not the sum of candidate_chemical (" +
               std::to_string(total) + ")");
    // The comparison is exact, with no tolerance. The text has to carry enough digits to give the
    // same double back, and a change to how Share calculates would make states already saved fail
    // here.
    for (std::size_t k = 0; k < shareCount; ++k)
        if (shares[k] != Sensed.Share(k))
            Refuse(At(where(kShares), k) + ": does not follow from candidate_chemical");
}

void TStateReader::ReadPictures(TStateSurvey* Survey) {
    const TGridShape shape = PanelShape("pictures");
    if (PicturesSeen)
        Refuse("pictures: given twice");
    PicturesSeen = true;
    // The agents may come after the pictures, and a survey does not count them, so the number used
    // is at least the smallest allowed.
    CheckMemory(shape, "panel_width, panel_height",
                std::max(static_cast<int64_t>(AgentCount), AgentCounts.Min), true);
    Enter(EJsonValue::Object, [] { return "pictures: expected an object"; });
    std::string_view key;
    while (Json.Key(key)) {
        const bool cells = key == "cell_layer";
        if (!cells && key != "agent_layer") {
            Json.Skip();
            continue;
        }
        const std::string where = "pictures." + std::string(key);
        // A survey collects the PNG bytes, a full read decodes them into a layer. Only the agent
        // layer is see-through, which is what !cells passes on.
        if (Survey != nullptr)
            SurveyLayer(where, shape, cells ? Survey->CellLayer : Survey->AgentLayer);
        else
            ReadLayer(where, shape, cells ? CellLayer : AgentLayer, !cells);
    }
    // Pictures may be left out of a state altogether, but once the object is there both layers are
    // required. The mark of one seen is a string that is not empty in a survey and a layer that is
    // not null in a full read.
    if (Survey != nullptr ? Survey->CellLayer.empty() : !CellLayer)
        Refuse("pictures.cell_layer: missing");
    if (Survey != nullptr ? Survey->AgentLayer.empty() : !AgentLayer)
        Refuse("pictures.agent_layer: missing");
}

// The text is decoded piece by piece as the parser delivers it, so the whole of it is never held
// here. Bytes may refuse from inside the callback, which ends the reading at that piece.
template <typename TBytes> void TStateReader::ReadBase64(const std::string& Where, TBytes Bytes) {
    TBase64Decoder base64;
    std::string bytes;
    bool isBase64 = true;
    const bool isString = Json.String([&](const char* Data, std::size_t Size) {
        bytes.clear();
        // Once a piece has failed the decoder is not called again: the rest of the string is
        // passed over and the refusal comes after it.
        isBase64 = isBase64 && base64.Push(std::string_view(Data, Size), bytes);
        if (isBase64)
            Bytes(bytes.data(), bytes.size());
    });
    if (!isString)
        Refuse(Where + ": expected a base64 PNG picture");
    if (!isBase64 || !base64.Finish())
        Refuse(Where + ": not base64");
}

void TStateReader::ReadLayer(const std::string& Where, const TGridShape& Shape,
                             std::unique_ptr<TRasterLayer>& Layer, bool SeeThrough) {
    if (Layer)
        Refuse(Where + ": given twice");
    const int32_t width = Shape.PanelWidth();
    const int32_t height = Shape.PanelHeight();
    // The layer is made before its picture is decoded because the decoder writes straight into its
    // pixels. The size comes from the state's panel and not from the PNG, so the picture does not
    // decide how much is allocated.
    Layer = std::make_unique<TRasterLayer>(width, height, SeeThrough);
    // The text is decoded as it comes: base64 to PNG bytes, PNG to the layer's rows.
    TPngDecoder png(width, height, Layer->Pixels());
    ReadBase64(Where, [&](const char* Data, std::size_t Size) {
        if (const std::string why = png.Push(Data, Size); !why.empty())
            Refuse(Where + ": " + why);
    });
    // Push can judge only the bytes it has been given, so Finish is asked once the text has ended.
    if (const std::string why = png.Finish(); !why.empty())
        Refuse(Where + ": " + why);
    // White is written for the agent layer's see-through.
    if (SeeThrough) {
        // Only opaque white, 0xFFFFFFFF, becomes 0; any other colour stays as it is. The number of
        // pixels is multiplied as size_t, so the product is not formed in 32 bits.
        uint32_t* const pixels = Layer->Pixels();
        for (std::size_t i = 0, n = std::size_t(width) * std::size_t(height); i < n; ++i)
            pixels[i] = pixels[i] == 0xFFFFFFFFu ? 0 : pixels[i];
    }
}

void TStateReader::SurveyLayer(const std::string& Where, const TGridShape& Shape,
                               std::string& Png) {
    if (!Png.empty())
        Refuse(Where + ": given twice");
    // The PNG is kept as bytes, and only its size is read and compared with the panel. Its pixels
    // are not decoded, so damage further in does not show in a survey.
    ReadBase64(Where, [&Png](const char* Data, std::size_t Size) { Png.append(Data, Size); });
    uint32_t width = 0;
    uint32_t height = 0;
    if (!PngSize(Png, width, height))
        Refuse(Where + ": not a PNG picture");
    if (width != static_cast<uint32_t>(Shape.PanelWidth()) ||
        height != static_cast<uint32_t>(Shape.PanelHeight()))
        Refuse(Where + ": " +
               OtherPictureSize(width, height, Shape.PanelWidth(), Shape.PanelHeight()));
}

// Everything that can refuse the state comes before the first write to World. The checks here are
// those that depend on the whole document: which parts came, the final panel and the real number
// of agents.
void TStateReader::Complete(TWorld& World, TStepValues& StepValues) {
    const THeader header = CheckedHeader();
    if (!OriginsSeen)
        Refuse("origins: missing");
    if (!AgentsSeen)
        Refuse("agents: missing");
    if (!Grid)
        Refuse("cells: missing");
    // A state that gave the panel after the cells gets its grid's panel now.
    TGrid grid =
        header.Shape == Grid->Shape() ? std::move(*Grid) : TGrid(header.Shape, std::move(*Grid));
    Grid.reset();

    // ReadColumn could hold these only to the largest number of agents allowed. With 100 agents
    // read, a last_agent of 99 passes and 100 is refused. None is negative, because the column's
    // range began at 0, so the cast to size_t keeps the value.
    const TCellVisit* const visits = grid.Visits();
    for (std::size_t i = 0; i < grid.CellCount(); ++i)
        if (static_cast<std::size_t>(visits[i].LastAgent) >= AgentCount)
            Refuse(At("cells.last_agent", i) + ": " +
                   Expected(0, static_cast<int64_t>(AgentCount) - 1) + ", got " +
                   std::to_string(visits[i].LastAgent));

    // The blocks into lists of the exact size, each block let go once copied.
    TAgentList agents;
    TSensingList sensing;
    agents.reserve(AgentCount);
    sensing.reserve(AgentCount);
    for (std::size_t b = 0; b < AgentBlocks.size(); ++b) {
        agents.insert(agents.end(), AgentBlocks[b].begin(), AgentBlocks[b].end());
        sensing.insert(sensing.end(), SensingBlocks[b].begin(), SensingBlocks[b].end());
        // Swapping with an empty vector gives the block's memory back at once; clear() would keep
        // its capacity until the reader is gone.
        std::vector<TAgent>().swap(AgentBlocks[b]);
        std::vector<TAgentSensing>().swap(SensingBlocks[b]);
    }
    World.SetupMode = header.SetupMode;
    World.StepCount = header.StepCount;
    World.Rng.State = header.RngState;
    World.Origins = Origins;
    // The grid, the lists and the layers change owner here. Both layers are null when the state
    // has no pictures.
    World.Adopt(std::move(grid), std::move(agents), std::move(sensing), std::move(CellLayer),
                std::move(AgentLayer));
    // A method named in the state wins; otherwise it follows from the setup mode. This also runs
    // for a state without step_values, so the caller gets a method in either case.
    Step.SniffMethod = Method.value_or(SniffMethodAfterSetup(header.SetupMode));
    StepValues = std::move(Step);
}

// Runs Read, a reading of the state; gives why the state is refused, or "".
template <typename TRead> std::string Refusal(TRead Read) {
    // A TSourceError with an errno is passed on, and LoadStateFile reports it as a file that
    // cannot be read. One without an errno is a fault in the data and becomes a refusal, as a
    // syntax error does.
    try {
        Read();
        return {};
    } catch (const TRefusal& refusal) {
        return refusal.Why;
    } catch (const TJsonSyntaxError& error) {
        return std::string("not a state file: ") + error.what();
    } catch (const TSourceError& error) {
        if (error.SystemError != 0)
            throw; // the file's, not the state's
        return std::string("not a state file: ") + error.what();
    } catch (const std::bad_alloc&) {
        return "too large to load into memory";
    }
}

} // namespace

std::string LoadState(TByteSource& Source, TWorld& World, const TStateLimits& Limits,
                      TStepValues* StepValues) {
    return Refusal([&] {
        // The state is read into a world of its own, so a refusal or a failed read leaves the
        // caller's World and StepValues as they were. Until the load has succeeded both worlds are
        // in memory.
        TWorld world;
        TStepValues values;
        TStateReader(Source, Limits).Read(world, values);
        // The state does not carry the seed source, so the caller's is taken over. This has to
        // happen before the move below, which overwrites it.
        world.Rng.SeedSource = World.Rng.SeedSource;
        World = std::move(world);
        if (StepValues != nullptr)
            *StepValues = std::move(values);
    });
}

std::string LoadStateJson(std::string_view Json, TWorld& World, const TStateLimits& Limits,
                          TStepValues* StepValues) {
    TMemorySource source(Json);
    return LoadState(source, World, Limits, StepValues);
}

TStateSurvey SurveyStateJson(std::string_view Json, const TStateLimits& Limits) {
    TMemorySource source(Json);
    TStateSurvey survey;
    survey.Why = Refusal([&] { TStateReader(source, Limits).Survey(survey); });
    // A refusal may come after a picture has already been kept. The survey is made anew with the
    // reason alone, so a caller never gets pictures from a refused state.
    if (!survey.Why.empty())
        survey = TStateSurvey{std::move(survey.Why), {}, {}};
    return survey;
}

} // namespace ambrevil::app
