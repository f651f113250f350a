#include "app/state_write.h"

#include "app/base64.h"
#include "app/png_picture.h"
#include "base/shortest_text.h"

#include <nlohmann/json.hpp>

namespace ambrevil::app {
namespace {

// The JSON writer's own real format is not always the shortest that reads back as the same double
// (it writes 20.359281437125748 for 20.35928143712575). Reals therefore go into the document as
// marked strings holding std::to_chars' shortest form, and the marks are unwrapped after dumping.
// The mark starts with a control character, which the writer escapes as \u0001 and which no other
// string of the document holds.
constexpr const char* kRealMark = "\\u0001real:";

std::string MarkedReal(double Value) {
    std::string digits = ShortestText(Value);
    if (digits.find_first_of(".en") == std::string::npos)
        digits += ".0"; // keep it a real for readers that tell 100 from 100.0
    return "\x01real:" + digits;
}

std::string UnwrapReals(std::string Json) {
    const std::string mark = std::string("\"") + kRealMark;
    std::string out;
    out.reserve(Json.size());
    std::size_t from = 0;
    for (std::size_t at = Json.find(mark); at != std::string::npos; at = Json.find(mark, from)) {
        out.append(Json, from, at - from);
        const std::size_t begin = at + mark.size();
        const std::size_t close = Json.find('"', begin);
        out.append(Json, begin, close - begin);
        from = close + 1;
    }
    out.append(Json, from, std::string::npos);
    return out;
}

} // namespace

std::string StateJson(const TWorld& World) {
    using nlohmann::ordered_json;
    ordered_json doc;
    doc["format"] = "ambrevil-state/1";
    doc["cell_size"] = World.Grid().CellSize();
    doc["half_cell"] = World.Grid().HalfCell();
    doc["col_count"] = World.Grid().ColCount();
    doc["row_count"] = World.Grid().RowCount();
    doc["setup_mode"] = World.SetupMode;
    doc["step_count"] = World.StepCount;
    doc["rng_state"] = World.Rng.State;
    ordered_json origins = ordered_json::array();
    for (const TGridPoint& o : World.Origins)
        origins.push_back({o.Column, o.Row});
    doc["origins"] = std::move(origins);

    // The arrays are row-major already: index = row * col_count + column. Every value is written
    // as a number, the flags as 0 and 1.
    const auto column = [&World](const auto* Field) {
        ordered_json list = ordered_json::array();
        for (std::size_t i = 0; i < World.Grid().CellCount(); ++i)
            list.push_back(+Field[i]);
        return list;
    };
    ordered_json cells;
    cells["chemical"] = column(World.Grid().Chemical());
    cells["drawn_chemical"] = column(World.Grid().DrawnChemical());
    cells["gray_level"] = column(World.Grid().GrayLevel());
    cells["is_origin"] = column(World.Grid().IsOrigin());
    cells["is_resource"] = column(World.Grid().IsResource());
    cells["last_agent"] = column(World.Grid().LastAgent());
    cells["state"] = column(World.Grid().State());
    const auto distanceColumn = [&World](auto Field) {
        ordered_json list = ordered_json::array();
        for (std::size_t i = 0; i < World.Grid().CellCount(); ++i)
            list.push_back(Field(World.Grid().Distances()[i]));
        return list;
    };
    cells["min_distance"] = distanceColumn([](const TCellDistances& d) { return d.MinDistance; });
    cells["nearest_origin"] =
        distanceColumn([](const TCellDistances& d) { return d.NearestOrigin; });
    cells["distances"] = distanceColumn([](const TCellDistances& d) { return d.Distances; });
    doc["cells"] = std::move(cells);

    ordered_json agents = ordered_json::array();
    for (std::size_t i = 0; i < World.Agents().size(); ++i) {
        const TAgent& a = World.Agents()[i];
        const TAgentSensing& sensed = World.Sensing()[i];
        ordered_json agent;
        agent["cell_x"] = a.CellX;
        agent["cell_y"] = a.CellY;
        agent["home_x"] = a.HomeX;
        agent["home_y"] = a.HomeY;
        agent["center_x"] = a.CenterX;
        agent["center_y"] = a.CenterY;
        agent["knows_center"] = a.KnowsCenter;
        agent["searching"] = a.Searching;
        agent["pos_x"] = a.PosX;
        agent["pos_y"] = a.PosY;
        agent["radius"] = a.Radius;
        agent["heading"] = a.Heading;
        agent["step_x"] = a.StepX;
        agent["step_y"] = a.StepY;
        agent["scent_sum"] = sensed.ScentSum;
        ordered_json candidates = ordered_json::array();
        ordered_json shares = ordered_json::array();
        for (std::size_t k = 0; k < sensed.Candidates.size(); ++k) {
            candidates.push_back({sensed.Candidates[k].DX, sensed.Candidates[k].DY});
            shares.push_back(MarkedReal(sensed.Share(k)));
        }
        agent["candidates"] = std::move(candidates);
        agent["shares"] = std::move(shares);
        // What resuming needs beside: the chemical the shares were made from.
        ordered_json chemical = ordered_json::array();
        for (std::size_t k = 0; k < sensed.Candidates.size(); ++k)
            chemical.push_back(sensed.Chemical[k]);
        agent["candidate_chemical"] = std::move(chemical);
        agents.push_back(std::move(agent));
    }
    doc["agents"] = std::move(agents);
    // What resuming needs beside: the panel the grid was sized from, and the two layers, whose
    // pixels hold the history of painting that the cells' fields do not (a square shows the
    // colour of its last painting; where squares overlap, the later painting covers).
    doc["panel_width"] = World.Grid().PanelWidth();
    doc["panel_height"] = World.Grid().PanelHeight();
    if (World.CellLayer() && World.AgentLayer()) {
        std::string cellPng;
        std::string agentPng;
        const TRasterLayer& agentLayer = *World.AgentLayer();
        // The agent layer's see-through white is written as white, which no agent is drawn in.
        std::vector<uint32_t> agentPixels(agentLayer.Pixels(),
                                          agentLayer.Pixels() +
                                              static_cast<std::size_t>(agentLayer.Width()) *
                                                  agentLayer.Height());
        for (uint32_t& pixel : agentPixels)
            pixel = pixel == 0 ? 0xFFFFFFFFu : pixel;
        if (EncodePng(World.Grid().PanelWidth(), World.Grid().PanelHeight(),
                      World.CellLayer()->Pixels(), cellPng)
                .empty() &&
            EncodePng(World.Grid().PanelWidth(), World.Grid().PanelHeight(), agentPixels.data(),
                      agentPng)
                .empty()) {
            ordered_json pictures;
            pictures["cell_layer"] = EncodeBase64(cellPng);
            pictures["agent_layer"] = EncodeBase64(agentPng);
            doc["pictures"] = std::move(pictures);
        }
    }
    return UnwrapReals(doc.dump()) + "\n";
}

} // namespace ambrevil::app
