/*
 * Turns the text of a state back into a world, stopping at the first thing that does not hold.
 * LoadStateJson wraps Load, which parses the document, checks the header numbers against each
 * other, then reads origins, cells, agents and pictures in that order into local objects, and
 * assigns them to the caller's world as its last act. The helpers share one TReader, whose Problem
 * string carries the first message and doubles as the failure flag. The order matters: the header
 * gives the grid shape that bounds cell coordinates and the lengths of the cell lists, and the
 * agent count bounds last_agent.
 */
#include "app/state_read.h"

#include "app/base64.h"
#include "app/png_picture.h"

#include <nlohmann/json.hpp>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <limits>
#include <optional>

namespace ambrevil::app {
namespace {

using nlohmann::json;

// Compared as a whole, so a text with another number after the slash is refused before its fields
// are looked at.
constexpr const char* kFormat = "ambrevil-state/1";
// The most agents a state may hold: as many as the runner builds.
constexpr int64_t kMaxAgents = 1'000'000;
// The largest drawn radius a state may give an agent (agents are drawn with 2).
constexpr int64_t kMaxRadius = 255;

// Reads the fields of the document, keeping the first problem found.
class TReader {
public:
    // Empty as long as nothing has gone wrong. Callers may read a batch of fields and test this
    // once, instead of testing each result.
    std::string Problem;

    // Returns false in every case, so that a bool function can report and leave in one statement.
    // Later calls do not replace the message, since a batch goes on reading after its first
    // failure.
    bool Fail(const std::string& Where, const std::string& Why) {
        if (Problem.empty())
            Problem = Where + ": " + Why;
        return false;
    }

    // The pointer leads into Object itself, so it holds only while the document lives unchanged.
    // Null means that Problem is set.
    const json* Field(const json& Object, const std::string& Where, const char* Name) {
        // Tested before the search so that a list or a number standing where an object belongs is
        // named as such, not reported as a missing field.
        if (!Object.is_object()) {
            Fail(Where, "expected an object");
            return nullptr;
        }
        const auto found = Object.find(Name);
        if (found == Object.end()) {
            Fail(Join(Where, Name), "missing");
            return nullptr;
        }
        return &*found;
    }

    // Min and Max are both allowed values. A real such as 3.0 is refused even though it is whole,
    // because neither branch below accepts it.
    std::optional<int64_t> Integer(const json& Value, const std::string& Where, int64_t Min,
                                   int64_t Max) {
        int64_t v = 0;
        bool ok = false;
        // The library keeps non-negative whole numbers as unsigned, and is_number_integer is true
        // for those too, so the unsigned test has to come first.
        if (Value.is_number_unsigned()) {
            const uint64_t u = Value.get<uint64_t>();
            // A number such as 9223372036854775808 is one above the int64_t maximum and would turn
            // negative in the cast; it is refused here instead of being compared with the range.
            ok = u <= static_cast<uint64_t>(std::numeric_limits<int64_t>::max());
            v = ok ? static_cast<int64_t>(u) : 0;
        } else if (Value.is_number_integer()) {
            v = Value.get<int64_t>();
            ok = true;
        }
        if (!ok || v < Min || v > Max) {
            Fail(Where, "expected a whole number from " + std::to_string(Min) + " to " +
                            std::to_string(Max) + ", got " + Shown(Value));
            return std::nullopt;
        }
        return v;
    }

    // The same check for a named field. When the field is missing, Field has already noted the
    // problem, so the empty result needs no message of its own.
    std::optional<int64_t> Integer(const json& Object, const std::string& Where, const char* Name,
                                   int64_t Min, int64_t Max) {
        const json* value = Field(Object, Where, Name);
        return value == nullptr ? std::nullopt : Integer(*value, Join(Where, Name), Min, Max);
    }

    std::optional<bool> Boolean(const json& Object, const std::string& Where, const char* Name) {
        const json* value = Field(Object, Where, Name);
        if (value == nullptr)
            return std::nullopt;
        if (!value->is_boolean()) {
            Fail(Join(Where, Name), "expected true or false, got " + Shown(*value));
            return std::nullopt;
        }
        return value->get<bool>();
    }

    // An array of Count elements (any Count when it is negative).
    const json* Array(const json& Object, const std::string& Where, const char* Name,
                      int64_t Count) {
        const json* value = Field(Object, Where, Name);
        if (value == nullptr)
            return nullptr;
        if (!value->is_array()) {
            Fail(Join(Where, Name), "expected a list, got " + Shown(*value));
            return nullptr;
        }
        // Callers rely on this length: they walk one list and use the same index on a parallel
        // list or on the grid's arrays without a further bounds check.
        if (Count >= 0 && static_cast<int64_t>(value->size()) != Count) {
            Fail(Join(Where, Name), "expected " + std::to_string(Count) + " entries, got " +
                                        std::to_string(value->size()));
            return nullptr;
        }
        return value;
    }

    // Builds the path that messages show. At the top level Where is empty and no dot is put in
    // front: "cell_size", but "cells.chemical".
    static std::string Join(const std::string& Where, const char* Name) {
        return Where.empty() ? Name : Where + "." + Name;
    }
    static std::string At(const std::string& Where, std::size_t Index) {
        return Where + "[" + std::to_string(Index) + "]";
    }

private:
    // A value as the message shows it: short, printable.
    static std::string Shown(const json& Value) {
        // The arguments ask for ASCII output with bytes that are not valid UTF-8 replaced, so
        // dumping a damaged string neither throws nor puts raw bytes into the message.
        std::string text = Value.dump(-1, ' ', true, json::error_handler_t::replace);
        // 37 characters and three dots make 40 at most. As the text is plain ASCII, the cut cannot
        // fall inside a multi-byte character.
        if (text.size() > 40)
            text = text.substr(0, 37) + "...";
        return text;
    }
};

// The cells' arrays, each checked entry by entry.
bool ReadCells(TReader& In, const json& Doc, TGrid& Grid, int64_t Agents) {
    const json* cells = In.Field(Doc, "", "cells");
    if (cells == nullptr)
        return false;
    const auto count = static_cast<int64_t>(Grid.CellCount());
    // Reads one list with an entry for each cell and hands every checked value to Store. The
    // narrowing casts in the Store functions lose nothing because Min and Max were chosen to fit
    // the target: 255 for uint8_t, 65535 for uint16_t.
    const auto column = [&](const char* Name, int64_t Min, int64_t Max, auto Store) {
        const json* list = In.Array(*cells, "cells", Name, count);
        if (list == nullptr)
            return false;
        const std::string where = std::string("cells.") + Name;
        for (std::size_t i = 0; i < list->size(); ++i) {
            const std::optional<int64_t> v =
                In.Integer((*list)[i], TReader::At(where, i), Min, Max);
            if (!v)
                return false;
            Store(i, *v);
        }
        return true;
    };
    // With 5 agents the indices run from 0 to 4. With none, the bound would be -1 and no value
    // could pass, so it is raised to 0 and every cell must hold 0.
    const auto lastAgent = std::max<int64_t>(Agents - 1, 0);
    // The chain stops at the first column that fails, leaving Grid partly filled; the caller then
    // drops the grid.
    if (!column("chemical", 0, kChemicalMax,
                [&](std::size_t i, int64_t v) { Grid.Chemical()[i] = static_cast<int32_t>(v); }) ||
        !column(
            "drawn_chemical", 0, kChemicalMax,
            [&](std::size_t i, int64_t v) { Grid.DrawnChemical()[i] = static_cast<int32_t>(v); }) ||
        !column("gray_level", 0, 255,
                [&](std::size_t i, int64_t v) { Grid.GrayLevel()[i] = static_cast<uint8_t>(v); }) ||
        !column("is_origin", 0, 1,
                [&](std::size_t i, int64_t v) { Grid.IsOrigin()[i] = v != 0; }) ||
        !column("is_resource", 0, 1,
                [&](std::size_t i, int64_t v) { Grid.IsResource()[i] = v != 0; }) ||
        !column("last_agent", 0, lastAgent,
                [&](std::size_t i, int64_t v) { Grid.LastAgent()[i] = static_cast<int32_t>(v); }) ||
        !column("state", 0, 1,
                [&](std::size_t i, int64_t v) { Grid.State()[i] = static_cast<int8_t>(v); }))
        return false;
    // The three lists that follow are separate in the document but land in one record per cell.
    TCellDistances* const distances = Grid.Distances();
    if (!column("min_distance", 0, 65535,
                [&](std::size_t i, int64_t v) {
                    distances[i].MinDistance = static_cast<uint16_t>(v);
                }) ||
        !column("nearest_origin", 0, kOriginCount - 1, [&](std::size_t i, int64_t v) {
            distances[i].NearestOrigin = static_cast<uint8_t>(v);
        }))
        return false;
    const json* lists = In.Array(*cells, "cells", "distances", count);
    if (lists == nullptr)
        return false;
    for (std::size_t i = 0; i < lists->size(); ++i) {
        const std::string where = TReader::At("cells.distances", i);
        const json& list = (*lists)[i];
        // The length is checked before the inner loop because k also indexes the record's
        // Distances.
        if (!list.is_array() || list.size() != kOriginCount)
            return In.Fail(where,
                           "expected a list of " + std::to_string(kOriginCount) + " distances");
        for (std::size_t k = 0; k < list.size(); ++k) {
            const std::optional<int64_t> v = In.Integer(list[k], TReader::At(where, k), 0, 65535);
            if (!v)
                return false;
            distances[i].Distances[k] = static_cast<uint16_t>(*v);
        }
    }
    return true;
}

// Fills Agent and Sensed from one entry of the agents list. Candidates are appended, so Sensed
// must come in empty, and Problem must be empty too, since the test after the batch would
// otherwise blame this agent for an older failure.
bool ReadAgent(TReader& In, const json& Object, const std::string& Where, const TGrid& Grid,
               TAgent& Agent, TAgentSensing& Sensed) {
    const auto column = [&](const char* Name) {
        return In.Integer(Object, Where, Name, 0, Grid.ColCount() - 1);
    };
    const auto row = [&](const char* Name) {
        return In.Integer(Object, Where, Name, 0, Grid.RowCount() - 1);
    };
    // Wider than the panel on purpose of the check: a position may lie off either side by up to
    // the largest panel size, unlike the cell coordinates, which must be on the grid.
    const auto pixel = [&](const char* Name) {
        return In.Integer(Object, Where, Name, -kMaxPanelPixels, 2 * kMaxPanelPixels);
    };
    const auto cellX = column("cell_x");
    const auto cellY = row("cell_y");
    const auto homeX = column("home_x");
    const auto homeY = row("home_y");
    const auto centerX = column("center_x");
    const auto centerY = row("center_y");
    const auto knows = In.Integer(Object, Where, "knows_center", 0, 1);
    const auto searching = In.Boolean(Object, Where, "searching");
    const auto posX = pixel("pos_x");
    const auto posY = pixel("pos_y");
    const auto radius = In.Integer(Object, Where, "radius", 0, kMaxRadius);
    // Between steps a heading lies in 0 .. 360; the rules turn it by at most 360 more.
    const auto heading = In.Integer(Object, Where, "heading", 0, 360);
    const auto stepX = In.Integer(Object, Where, "step_x", -1, 1);
    const auto stepY = In.Integer(Object, Where, "step_y", -1, 1);
    const auto scentSum = In.Integer(Object, Where, "scent_sum", 0, kChemicalMax);
    // Guards all the dereferences below: an empty optional among the fields above has left a
    // message in Problem.
    if (!In.Problem.empty())
        return false;
    Agent.CellX = static_cast<int32_t>(*cellX);
    Agent.CellY = static_cast<int32_t>(*cellY);
    Agent.HomeX = static_cast<int32_t>(*homeX);
    Agent.HomeY = static_cast<int32_t>(*homeY);
    Agent.CenterX = static_cast<int32_t>(*centerX);
    Agent.CenterY = static_cast<int32_t>(*centerY);
    Agent.KnowsCenter = static_cast<int8_t>(*knows);
    Agent.Searching = *searching;
    Agent.PosX = static_cast<int32_t>(*posX);
    Agent.PosY = static_cast<int32_t>(*posY);
    Agent.Radius = static_cast<int32_t>(*radius);
    Agent.Heading = static_cast<int32_t>(*heading);
    Agent.StepX = static_cast<int8_t>(*stepX);
    Agent.StepY = static_cast<int8_t>(*stepY);

    const json* candidates = In.Array(Object, Where, "candidates", -1);
    if (candidates == nullptr)
        return false;
    const auto count = static_cast<int64_t>(candidates->size());
    const std::string candidatesAt = TReader::Join(Where, "candidates");
    // A cell has eight neighbours. The limit is tested before anything is appended or stored by
    // index.
    if (count > 8)
        return In.Fail(candidatesAt, "expected at most 8 entries, got " + std::to_string(count));
    // Both lists must be as long as candidates, since entry k of each belongs to the same
    // neighbour.
    const json* chemical = In.Array(Object, Where, "candidate_chemical", count);
    const json* shares = In.Array(Object, Where, "shares", count);
    if (chemical == nullptr || shares == nullptr)
        return false;
    for (std::size_t k = 0; k < candidates->size(); ++k) {
        const json& pair = (*candidates)[k];
        const std::string at = TReader::At(candidatesAt, k);
        if (!pair.is_array() || pair.size() != 2)
            return In.Fail(at, "expected an offset [dx, dy]");
        const auto dx = In.Integer(pair[0], at, -1, 1);
        const auto dy = In.Integer(pair[1], at, -1, 1);
        if (!dx || !dy)
            return false;
        if (*dx == 0 && *dy == 0)
            return In.Fail(at, "an offset of [0, 0] is no neighbour");
        Sensed.Candidates.push_back({static_cast<int32_t>(*dx), static_cast<int32_t>(*dy)});
        const auto c =
            In.Integer((*chemical)[k], TReader::At(TReader::Join(Where, "candidate_chemical"), k),
                       0, kChemicalMax);
        if (!c)
            return false;
        Sensed.Chemical[k] = static_cast<int32_t>(*c);
    }
    Sensed.ScentSum = static_cast<int32_t>(*scentSum);
    // Total works on the chemical just stored, so this comes after the loop. The sum is capped at
    // kChemicalMax before it is compared: a larger total must appear in scent_sum as exactly that
    // cap, while the message shows the uncapped total.
    const int64_t total = Sensed.Total();
    if (std::min<int64_t>(total, kChemicalMax) != *scentSum)
        return In.Fail(TReader::Join(Where, "scent_sum"),
                       "is not the sum of candidate_chemical (" + std::to_string(total) + ")");
    // Shares are checked but not stored, as Share computes them from the chemical. The comparison
    // is exact, which works because the writer gives digits that read back as the same double; a
    // rounded 0.33 for one third is refused. The type is tested first, as get<double> throws on a
    // string.
    for (std::size_t k = 0; k < shares->size(); ++k) {
        const json& share = (*shares)[k];
        if (!share.is_number() || share.get<double>() != Sensed.Share(k))
            return In.Fail(TReader::At(TReader::Join(Where, "shares"), k),
                           "does not follow from candidate_chemical");
    }
    return true;
}

// A state without "pictures" is valid: the result is true and both pointers stay null. Once the
// field is there, both layers are required.
bool ReadPictures(TReader& In, const json& Doc, const TGridShape& Shape,
                  std::unique_ptr<TRasterLayer>& CellLayer,
                  std::unique_ptr<TRasterLayer>& AgentLayer) {
    const auto found = Doc.find("pictures");
    if (found == Doc.end())
        return true;
    const auto layer = [&](const char* Name, TRasterLayer& Layer, bool Transparent) {
        const json* field = In.Field(*found, "pictures", Name);
        if (field == nullptr)
            return false;
        const std::string where = TReader::Join("pictures", Name);
        if (!field->is_string())
            return In.Fail(where, "expected a base64 PNG picture");
        const std::optional<std::string> png = DecodeBase64(field->get<std::string>());
        if (!png)
            return In.Fail(where, "not base64");
        std::vector<uint32_t> pixels;
        // DecodePng gives an empty text on success and otherwise the reason, which is passed on
        // under the layer's name.
        if (std::string why = DecodePng(*png, Shape.PanelWidth(), Shape.PanelHeight(), pixels);
            !why.empty())
            return In.Fail(where, why);
        // Undoes what the writer did to the agent layer, where see-through pixels (0) were saved
        // as opaque white. So 0xFFFFFFFF becomes 0 there, but stays white in the cell layer.
        for (std::size_t i = 0; i < pixels.size(); ++i)
            Layer.Pixels()[i] = Transparent && pixels[i] == 0xFFFFFFFFu ? 0 : pixels[i];
        return true;
    };
    CellLayer = std::make_unique<TRasterLayer>(Shape.PanelWidth(), Shape.PanelHeight(), false);
    AgentLayer = std::make_unique<TRasterLayer>(Shape.PanelWidth(), Shape.PanelHeight(), true);
    return layer("cell_layer", *CellLayer, false) && layer("agent_layer", *AgentLayer, true);
}

// World is the caller's and world, further down, is the one being built; they differ only in case.
// Returns the reason for a refusal, or an empty text once World has been replaced.
std::string Load(std::string_view Text, TWorld& World) {
    json doc;
    try {
        doc = json::parse(Text.begin(), Text.end());
    } catch (const json::parse_error& error) {
        // The library's message without its prefix, and only what prints.
        std::string why = error.what();
        // The library puts a bracketed exception name in front of "parse error"; the message is
        // cut to start at those words, or kept whole if they are not found.
        const std::size_t at = why.find("parse error");
        why = at == std::string::npos ? why : why.substr(at);
        for (char& c : why)
            c = (c >= 32 && c < 127) ? c : '?';
        return "not a state file: " + why;
    }
    TReader in;
    if (!doc.is_object())
        return "not a state file: expected a JSON object";
    const auto format = doc.find("format");
    if (format == doc.end() || !format->is_string() || format->get<std::string>() != kFormat)
        return std::string("not a state file: \"format\" is not \"") + kFormat + "\"";

    // The header is read as one batch, and none of the optionals may be dereferenced until Problem
    // has been tested below.
    const auto cellSize = in.Integer(doc, "", "cell_size", 1, kMaxPanelPixels);
    const auto panelWidth = in.Integer(doc, "", "panel_width", 1, kMaxPanelPixels);
    const auto panelHeight = in.Integer(doc, "", "panel_height", 1, kMaxPanelPixels);
    const auto halfCell = in.Integer(doc, "", "half_cell", 0, kMaxPanelPixels);
    const auto colCount = in.Integer(doc, "", "col_count", 1, kMaxPanelPixels);
    const auto rowCount = in.Integer(doc, "", "row_count", 1, kMaxPanelPixels);
    const auto setupMode = in.Boolean(doc, "", "setup_mode");
    const auto stepCount = in.Integer(doc, "", "step_count", 0, kMaxStepCount);
    const auto rngState = in.Integer(doc, "", "rng_state", 0, UINT32_MAX);
    if (!in.Problem.empty())
        return in.Problem;
    TWorld world;
    const TGridShape shape =
        TGridShape::For(static_cast<int32_t>(*cellSize), static_cast<int32_t>(*panelWidth),
                        static_cast<int32_t>(*panelHeight));
    // The shape follows from the cell size and the panel's size alone, so the other three values
    // are redundant. They must agree with it, because everything after this uses the shape and not
    // the numbers from the document.
    if (*halfCell != shape.HalfCell() || *colCount != shape.ColCount() ||
        *rowCount != shape.RowCount())
        return "cell_size, half_cell, col_count, row_count, panel_width, panel_height: they do "
               "not fit together";
    if (*setupMode && (*colCount < 5 || *rowCount < 5))
        return "col_count, row_count: a world in setup mode needs at least 5 x 5 cells";

    world.SetupMode = *setupMode;
    world.StepCount = static_cast<int32_t>(*stepCount);
    world.Rng.State = static_cast<uint32_t>(*rngState);

    // Exactly kOriginCount entries are required, so k stays within the world's Origins.
    const json* origins = in.Array(doc, "", "origins", kOriginCount);
    if (origins == nullptr)
        return in.Problem;
    for (std::size_t k = 0; k < origins->size(); ++k) {
        const json& pair = (*origins)[k];
        const std::string where = TReader::At("origins", k);
        if (!pair.is_array() || pair.size() != 2)
            return where + ": expected a grid point [column, row]";
        const auto column = in.Integer(pair[0], where, 0, shape.ColCount() - 1);
        const auto row = in.Integer(pair[1], where, 0, shape.RowCount() - 1);
        if (!column || !row)
            return in.Problem;
        world.Origins[k] = {static_cast<int32_t>(*column), static_cast<int32_t>(*row)};
    }

    const json* agents = in.Array(doc, "", "agents", -1);
    if (agents == nullptr)
        return in.Problem;
    const auto agentCount = static_cast<int64_t>(agents->size());
    // Tested before the agent and sensing vectors are allocated at this size.
    if (agentCount > kMaxAgents)
        return "agents: expected at most " + std::to_string(kMaxAgents) + " agents, got " +
               std::to_string(agentCount);

    // Built from the computed shape. If the memory for it cannot be had, the bad_alloc is turned
    // into a message by LoadStateJson.
    TGrid grid(shape);
    if (!ReadCells(in, doc, grid, agentCount))
        return in.Problem;
    // Both vectors get their full size at once, and ReadAgent fills the elements in place. Index i
    // means the same agent in both, and each sensing entry starts out fresh, as ReadAgent needs.
    std::vector<TAgent> agentList(static_cast<std::size_t>(agentCount));
    std::vector<TAgentSensing> sensing(static_cast<std::size_t>(agentCount));
    for (std::size_t i = 0; i < agents->size(); ++i)
        if (!ReadAgent(in, (*agents)[i], TReader::At("agents", i), grid, agentList[i], sensing[i]))
            return in.Problem;
    // Still null after ReadPictures when the state holds no pictures, and handed on to Adopt like
    // that.
    std::unique_ptr<TRasterLayer> cellLayer;
    std::unique_ptr<TRasterLayer> agentLayer;
    if (!ReadPictures(in, doc, shape, cellLayer, agentLayer))
        return in.Problem;
    // The grid, the lists and the layers are moved from here, so they must not be used after this
    // call.
    world.Adopt(std::move(grid), std::move(agentList), std::move(sensing), std::move(cellLayer),
                std::move(agentLayer));
    // The seed source is not part of the state, so it is carried over from the caller's world.
    // This has to come before the assignment, which overwrites it.
    world.Rng.SeedSource = World.Rng.SeedSource;
    // The one write to the caller's world. Each refusal above returns before reaching it, which is
    // what leaves World as it was.
    World = std::move(world);
    return {};
}

} // namespace

// Text is cleared first, so a file that cannot be opened leaves it empty rather than holding what
// an earlier call read.
std::string ReadWholeFile(const std::string& Path, std::string& Text) {
    Text.clear();
    // A file that is really named "-" can still be reached as "./-".
    if (Path == "-") {
        Text.assign(std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>());
        return std::cin.bad() ? "cannot read standard input" : "";
    }
    // Binary mode keeps the bytes as they are, without line-end translation on platforms that do
    // it.
    std::ifstream in(Path, std::ios::binary);
    if (!in)
        return std::strerror(errno);
    Text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (in.bad())
        return std::strerror(errno);
    return {};
}

// Turns exceptions into messages. Load assigns World only at its end, so an exception thrown while
// it parses, checks or allocates leaves World unchanged.
std::string LoadStateJson(std::string_view Json, TWorld& World) {
    try {
        return Load(Json, World);
    } catch (const std::bad_alloc&) {
        // Can come from the parsed document as well as from the grid, the agents or the pictures.
        return "too large to load into memory";
    } catch (const json::exception& error) {
        // Load handles parse errors itself; this takes the library's other exceptions, such as a
        // value read as the wrong type.
        return std::string("not a state file: ") + error.what();
    }
}

} // namespace ambrevil::app
