// SPDX-License-Identifier: MIT
#include "app/state/state_write.h"

#include "app/io/base64.h"
#include "app/io/png_stream.h"
#include "base/shortest_text.h"

#include <charconv>
#include <cstring>
#include <stdexcept>
#include <tuple>

namespace ambrevil::app {
namespace {

// Writes the JSON text into a sink's buffer in place: keys and punctuation copied, numbers by
// std::to_chars, reals in their shortest form that reads back as the same double.
class TJsonWriter {
public:
    explicit TJsonWriter(TByteSink& AOut) : Out(AOut) {}

    void Text(std::string_view Literal) { Out.Write(Literal); }
    void Integer(int64_t Value) {
        char* at = Out.Reserve(24);
        Out.Commit(std::to_chars(at, at + 24, Value).ptr);
    }

    // "Key":[v0,v1,...] for Count values Value(i).
    template <typename TValue> void Column(std::string_view Key, std::size_t Count, TValue Value) {
        Text(Key);
        Text("[");
        for (std::size_t i = 0; i < Count; ++i) {
            char* at = Out.Reserve(24);
            if (i > 0)
                *at++ = ',';
            Out.Commit(std::to_chars(at, at + 22, static_cast<int64_t>(Value(i))).ptr);
        }
        Text("]");
    }

    // Places to format one record into, at most kMaxReserve bytes at a time.
    char* Reserve(std::size_t Size) { return Out.Reserve(Size); }
    void Commit(char* End) { Out.Commit(End); }

private:
    TByteSink& Out;
};

char* Put(char* At, std::string_view Text) {
    std::memcpy(At, Text.data(), Text.size());
    return At + Text.size();
}

char* PutInteger(char* At, int64_t Value) {
    return std::to_chars(At, At + 24, Value).ptr;
}

// A real as the shortest text that reads back as the same double, kept a real for readers that
// tell 100 from 100.0.
char* PutReal(char* At, double Value) {
    char* const start = At;
#if defined(__cpp_lib_to_chars)
    At = std::to_chars(At, At + 32, Value).ptr;
#else
    At = Put(At, ShortestText(Value)); // a standard library without std::to_chars of a double
#endif
    if (std::string_view(start, static_cast<std::size_t>(At - start)).find_first_of(".en") ==
        std::string_view::npos)
        At = Put(At, ".0");
    return At;
}

// One agent's record: at most about 700 bytes.
char* PutAgent(char* At, const TAgent& A, const TAgentSensing& Sensed) {
    At = PutInteger(Put(At, "{\"cell_x\":"), A.CellX);
    At = PutInteger(Put(At, ",\"cell_y\":"), A.CellY);
    At = PutInteger(Put(At, ",\"home_x\":"), A.HomeX);
    At = PutInteger(Put(At, ",\"home_y\":"), A.HomeY);
    At = PutInteger(Put(At, ",\"center_x\":"), A.CenterX);
    At = PutInteger(Put(At, ",\"center_y\":"), A.CenterY);
    At = PutInteger(Put(At, ",\"knows_center\":"), A.KnowsCenter);
    At = Put(Put(At, ",\"searching\":"), A.Searching ? "true" : "false");
    At = PutInteger(Put(At, ",\"pos_x\":"), A.PosX);
    At = PutInteger(Put(At, ",\"pos_y\":"), A.PosY);
    At = PutInteger(Put(At, ",\"radius\":"), A.Radius);
    At = PutInteger(Put(At, ",\"heading\":"), A.Heading);
    At = PutInteger(Put(At, ",\"step_x\":"), A.StepX);
    At = PutInteger(Put(At, ",\"step_y\":"), A.StepY);
    At = PutInteger(Put(At, ",\"scent_sum\":"), Sensed.ScentSum);
    const std::size_t count = Sensed.Candidates.size();
    At = Put(At, ",\"candidates\":[");
    for (std::size_t k = 0; k < count; ++k) {
        At = Put(At, k > 0 ? ",[" : "[");
        At = PutInteger(At, Sensed.Candidates[k].DX);
        *At++ = ',';
        At = PutInteger(At, Sensed.Candidates[k].DY);
        *At++ = ']';
    }
    At = Put(At, "],\"shares\":[");
    for (std::size_t k = 0; k < count; ++k) {
        if (k > 0)
            *At++ = ',';
        At = PutReal(At, Sensed.Share(k));
    }
    // What resuming needs beside: the chemical the shares were made from.
    At = Put(At, "],\"candidate_chemical\":[");
    for (std::size_t k = 0; k < count; ++k) {
        if (k > 0)
            *At++ = ',';
        At = PutInteger(At, Sensed.Chemical[k]);
    }
    return Put(At, "]}");
}

// The rows of a layer as the PNG encoder asks for them. The agent layer's see-through white is
// written as white, which no agent is drawn in.
TPngRowFill LayerRows(const TRasterLayer& Layer, bool SeeThroughAsWhite) {
    return [&Layer, SeeThroughAsWhite](int32_t Row, uint8_t* Rgb) {
        const int32_t width = Layer.Width();
        const uint32_t* in = Layer.Pixels() + static_cast<std::size_t>(Row) * width;
        for (int32_t x = 0; x < width; ++x, Rgb += 3) {
            const uint32_t pixel = SeeThroughAsWhite && in[x] == 0 ? 0xFFFFFFFFu : in[x];
            Rgb[0] = static_cast<uint8_t>(pixel >> 16);
            Rgb[1] = static_cast<uint8_t>(pixel >> 8);
            Rgb[2] = static_cast<uint8_t>(pixel);
        }
    };
}

// The two layers as base64 PNG, each encoded a row at a time straight into the text. When
// either cannot be encoded here (in the page, one the browser has not coded), both are left out.
void WritePictures(TByteSink& Out, const TRasterLayer& CellLayer, const TRasterLayer& AgentLayer) {
    const TPngRowFill cellRows = LayerRows(CellLayer, false);
    const TPngRowFill agentRows = LayerRows(AgentLayer, true);
    if (!CanStreamPng(CellLayer.Width(), CellLayer.Height(), cellRows) ||
        !CanStreamPng(AgentLayer.Width(), AgentLayer.Height(), agentRows))
        return;
    for (const auto& [key, layer, rows] :
         {std::tuple{",\"pictures\":{\"cell_layer\":\"", &CellLayer, &cellRows},
          std::tuple{"\",\"agent_layer\":\"", &AgentLayer, &agentRows}}) {
        Out.Write(key);
        TBase64Encoder base64(Out);
        const std::string why =
            StreamPng(layer->Width(), layer->Height(), *rows,
                      [&](const char* Data, std::size_t Size) { base64.Write(Data, Size); });
        if (!why.empty())
            throw std::runtime_error(why);
        base64.Finish();
    }
    Out.Write("\"}");
}

// "step_values":{...}: the rate as a number of its own decimal digits, the method by its name.
void WriteStepValues(TJsonWriter& Json, const TStepValues& Values) {
    const std::optional<std::string> rate = PlainDecimalText(Values.EvaporationRate);
    if (!rate)
        throw std::runtime_error("step_values.evaporation: '" + Values.EvaporationRate +
                                 "' is no decimal");
    Json.Text(",\"step_values\":{\"angle\":");
    Json.Integer(Values.AngleThreshold);
    Json.Text(",\"wiggle\":");
    Json.Integer(Values.WiggleThreshold);
    Json.Text(",\"mark\":");
    Json.Integer(Values.MarkStrength);
    Json.Text(",\"evaporation\":");
    Json.Text(*rate);
    Json.Text(",\"method\":\"");
    Json.Text(SniffMethodName(Values.SniffMethod));
    Json.Text("\"}");
}

} // namespace

void WriteState(const TWorld& World, TByteSink& Out, const TStepValues* StepValues) {
    TJsonWriter json(Out);
    const TGrid& grid = World.Grid();
    json.Text("{\"format\":\"ambrevil-state/1\"");
    // The sizes first, so that a reader can check them before it allocates anything.
    const std::pair<std::string_view, int64_t> sizes[] = {
        {",\"cell_size\":", grid.CellSize()},     {",\"half_cell\":", grid.HalfCell()},
        {",\"col_count\":", grid.ColCount()},     {",\"row_count\":", grid.RowCount()},
        {",\"panel_width\":", grid.PanelWidth()}, {",\"panel_height\":", grid.PanelHeight()}};
    for (const auto& [key, value] : sizes) {
        json.Text(key);
        json.Integer(value);
    }
    json.Text(World.SetupMode ? ",\"setup_mode\":true" : ",\"setup_mode\":false");
    json.Text(",\"step_count\":");
    json.Integer(World.StepCount);
    json.Text(",\"rng_state\":");
    json.Integer(World.Rng.State);
    if (StepValues != nullptr)
        WriteStepValues(json, *StepValues);
    json.Text(",\"origins\":[");
    for (std::size_t k = 0; k < World.Origins.size(); ++k) {
        json.Text(k > 0 ? ",[" : "[");
        json.Integer(World.Origins[k].Column);
        json.Text(",");
        json.Integer(World.Origins[k].Row);
        json.Text("]");
    }

    // The arrays are row-major already: index = row * col_count + column. Every value is written
    // as a number, the flags as 0 and 1.
    const std::size_t cells = grid.CellCount();
    const auto field = [](const auto* Values) {
        return [Values](std::size_t I) { return +Values[I]; };
    };
    json.Column("],\"cells\":{\"chemical\":", cells, field(grid.Chemical()));
    json.Column(",\"drawn_chemical\":", cells, field(grid.DrawnChemical()));
    json.Column(",\"gray_level\":", cells, field(grid.GrayLevel()));
    const TCellVisit* const visits = grid.Visits();
    json.Column(",\"is_origin\":", cells, [visits](std::size_t I) { return +visits[I].IsOrigin; });
    json.Column(",\"is_resource\":", cells,
                [visits](std::size_t I) { return +visits[I].IsResource; });
    json.Column(",\"last_agent\":", cells, [visits](std::size_t I) { return visits[I].LastAgent; });
    json.Column(",\"state\":", cells, [visits](std::size_t I) { return +visits[I].State; });
    const TCellDistances* const distances = grid.Distances();
    json.Column(",\"min_distance\":", cells,
                [distances](std::size_t I) { return distances[I].MinDistance; });
    json.Column(",\"nearest_origin\":", cells,
                [distances](std::size_t I) { return distances[I].NearestOrigin; });
    json.Text(",\"distances\":[");
    for (std::size_t i = 0; i < cells; ++i) {
        char* at = json.Reserve(128);
        at = Put(at, i > 0 ? ",[" : "[");
        for (std::size_t k = 0; k < kOriginCount; ++k) {
            if (k > 0)
                *at++ = ',';
            at = PutInteger(at, distances[i].Distances[k]);
        }
        *at++ = ']';
        json.Commit(at);
    }

    json.Text("]},\"agents\":[");
    const auto agents = World.Agents();
    const auto sensing = World.Sensing();
    for (std::size_t i = 0; i < agents.size(); ++i) {
        char* at = json.Reserve(1024);
        if (i > 0)
            *at++ = ',';
        json.Commit(PutAgent(at, agents[i], sensing[i]));
    }
    json.Text("]");
    // What resuming needs beside: the two layers, whose pixels hold the history of painting that
    // the cells' fields do not (a square shows the colour of its last painting; where squares
    // overlap, the later painting covers).
    if (World.CellLayer() && World.AgentLayer())
        WritePictures(Out, *World.CellLayer(), *World.AgentLayer());
    json.Text("}\n");
}

std::string StateJson(const TWorld& World, const TStepValues* StepValues) {
    std::string text;
    TStringSink sink(text);
    WriteState(World, sink, StepValues);
    sink.Finish();
    return text;
}

} // namespace ambrevil::app
