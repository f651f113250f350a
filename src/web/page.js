// SPDX-License-Identifier: MIT
// The page: the world in the WebAssembly module (engine.js) with the window's controls (form.js),
// and what the page adds to the window: the address (address.js), the readouts (readouts.js), the
// plot (series.js, plot.js), the files (files.js), recording (recording.js), painting (paint.js)
// and the animation loop with its speed (speed.js) and the fast-forward (loop.js). This module
// wires them, in the order each needs the others; the page's state is the one object of state.js.
import { ErrorBox } from "./controls.js";
import { $ } from "./dom.js";
import { loadEngine } from "./engine.js";
import { createAddress } from "./address.js";
import { wireFiles } from "./files.js";
import { createForm } from "./form.js";
import { createLoop } from "./loop.js";
import { wirePainting } from "./paint.js";
import { SeriesPlot } from "./plot.js";
import { createReadouts } from "./readouts.js";
import { createRecording } from "./recording.js";
import { createSeriesFeed } from "./series.js";
import { createSpeed } from "./speed.js";
import { createPageState } from "./state.js";
import { createWorld } from "./world.js";

// The module is loaded here rather than imported, so that a page whose module cannot be fetched
// or compiled says so instead of standing dead.
const engine = await loadEngine().catch((error) => {
  const note = document.createElement("p");
  note.id = "load_failure";
  note.setAttribute("role", "alert");
  note.textContent = `The simulation could not be loaded (${error?.message ?? error}). ` +
    "Reload the page; if this stays, the browser may lack WebAssembly (with its vector " +
    "instructions) or the site may be incomplete.";
  document.body.prepend(note);
  throw error;
});

const state = createPageState({ embedded: new URLSearchParams(location.search).get("embed") === "1" });
const errors = new ErrorBox($("error"), $("error_message"), $("error_ok"));
const plot = new SeriesPlot($("plot"), $("plot_legend"));
const form = createForm({ engine, state, errors });
const speed = createSpeed({ state, select: $("speed") });
const address = createAddress({ engine, state, form, speed });
const readouts = createReadouts({ engine, state, address, plot });
const recording = createRecording({ engine, state, errors });
const world = createWorld({ engine, state, form, speed, address, readouts, recording, errors });
wirePainting({ engine, state, world });
wireFiles({ engine, state, form, world, errors });
const showSeries = createSeriesFeed({ engine, state, plot });
const loop = createLoop({ engine, state, world, readouts, showSeries, speed });

world.openFirst();
loop.begin();

// The world as it stands, for scripts (the page's tests, or a reader at the console).
window.ambrevil = {
  world: () => ({
    stepCount: engine.stepCount(),
    cellSize: engine.cellSize(),
    columns: engine.columns(),
    rows: engine.rows(),
    agents: engine.agentCount(),
    setupMode: engine.setupMode(),
    width: engine.panelWidth(),
    height: engine.panelHeight(),
    hash: engine.behind() ? null : engine.hash(), // none on the way of a fast-forward
  }),
  running: () => state.loop.running,
};
document.documentElement.dataset.ready = "1";
