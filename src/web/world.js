// SPDX-License-Identifier: MIT
// The world on show: built from the controls or the URL, stepped with the controls' values,
// drawn on the panel, and the page laid out around it (the window's layout where its panel fits
// and a mouse points, else the finger layout of page.css; embed=1 puts start / stop, one step and
// the speed in the bar below the world).
import { cannotCarry, drawnSeed, readUrl } from "./address.js";
import { $ } from "./dom.js";

export function createWorld({ engine, state, form, speed, address, readouts, recording, errors }) {
  const { loop, shown } = state;
  const panel = $("ZeichenPanel");
  const context = panel.getContext("2d");

  // The window's layout where its panel fits and a mouse points, with the explanation beside it
  // where that fits too; else the finger layout.
  const coarsePointer = matchMedia("(pointer: coarse)");
  const asideWidth = 340; // the explanation's column and the gap before it (page.css's html.aside)
  function chooseLayout() {
    // The layout viewport's width: a phone zoomed out to show a wide page does not count as wide.
    const width = document.documentElement.clientWidth;
    const panelWidth = parseFloat($("Panel1").style.width);
    const finger = coarsePointer.matches || panelWidth > width;
    document.documentElement.classList.toggle("finger", finger);
    document.documentElement.classList.toggle("aside", !finger && panelWidth + asideWidth + 16 <= width);
    form.showBars();
  }
  window.addEventListener("resize", chooseLayout);
  coarsePointer.addEventListener("change", () => chooseLayout());
  if (state.embedded) {
    document.documentElement.classList.add("embed");
    $("embed_bar").prepend($("B_stop"), $("B_oneStep"), $("speed_box"));
    $("embed_bar").hidden = false;
    $("about").open = false;
  }

  // The canvas takes the world's panel size; the controls keep their places to its right.
  function fitPanel() {
    const width = engine.panelWidth();
    const height = engine.panelHeight();
    if (panel.width !== width || panel.height !== height) {
      // A video keeps one size: the recording so far is saved.
      recording.stop();
      panel.width = width;
      panel.height = height;
    }
    const wider = Math.max(width - form.defaultPanel.width, 0);
    $("controls").style.left = `${wider}px`;
    $("Panel1").style.width = `${684 + wider}px`;
    $("plots").style.width = `${684 + wider}px`;
    $("Panel1").style.height = `${Math.max(420, height + 16)}px`;
    panel.style.setProperty("--aspect", String(width / height));
    readouts.describeWorld();
    chooseLayout();
  }

  // Builds a world from the build values; "" or why the values make none.
  function setup(values) {
    const seed = engine.generatorState();
    const why = engine.setup(values);
    if (why) return why;
    form.showSetupMethod(values.setupMode);
    loop.left = loop.right = false;
    loop.changed = true;
    Object.assign(shown,
      { seed, randomizeSeed: state.seeds.value, build: { ...values }, stepValues: null, why: "" });
    fitPanel();
    return "";
  }

  // Gives the module the controls' step values; false (and the error shown, steps held) when a
  // text does not parse.
  function takeStepValues() {
    const fail = (message) => {
      loop.stepErrorPending = true;
      errors.show(message);
      return false;
    };
    const { values, rateText, why } = form.stepValues();
    if (why) return fail(why);
    const refused = engine.setStepValues(values);
    if (refused) return fail(refused.startsWith("'") ? form.invalidRate(rateText) : refused);
    return true;
  }

  // Runs Count steps with the controls' values; how many ran. Steps run Ahead leave the world
  // behind (see settle).
  function runSteps(count, ahead = false) {
    if (loop.stepErrorPending || count <= 0 || !takeStepValues()) return 0;
    const values = JSON.stringify(form.stepValuesNow());
    shown.stepValues ??= values;
    if (shown.stepValues !== values) cannotCarry(state, "its step values changed after it had run");
    if (ahead) engine.stepsAhead(count);
    else engine.steps(count);
    if (!state.forward.active) readouts.showStepCount();
    loop.changed = true;
    return count;
  }

  // A fast-forward's steps run ahead: its world shows neither its pictures nor what its agents
  // sensed until a step shows them. Whatever reads more of the world than its count and series,
  // or paints on it, settles it first: one step more, with the values the steps before it took.
  function settle() {
    if (!engine.behind()) return;
    engine.steps(1);
    loop.changed = true;
    readouts.showStepCount();
  }
  errors.onIdle = () => (loop.stepErrorPending = false);

  function draw() {
    const pixels = engine.picture();
    if (pixels) context.putImageData(new ImageData(pixels, panel.width, panel.height), 0, 0);
  }

  // The window's first world, or the URL's; a bad URL value is named, and the window's world
  // built. A URL's steps are left in the loop's stopAt to be run.
  function openFirst() {
    const { start, defaultPanel } = form;
    const { values, problems } = readUrl(engine, location.search);
    const given = (name, fallback) => (values.has(name) ? values.get(name) : fallback);
    const number = (name, fallback) => (values.has(name) ? Number(values.get(name)) : fallback);
    const world = {
      cellSize: number("cell-size", start.cellSize),
      agents: number("agents", start.agents),
      setupMode: !given("plain", false),
      knowsCenter: given("knows-center", false),
      width: number("width", defaultPanel.width),
      height: number("height", defaultPanel.height),
    };
    state.seeds.fixed = values.has("randomize-seed");
    state.seeds.value = state.seeds.fixed ? number("randomize-seed", 0) : drawnSeed();
    engine.setSeeds(number("seed", 0), state.seeds.value);
    const why = problems.length ? "" : setup(world);
    if (why) problems.push(`width, height, cell-size: ${why}`);
    if (problems.length) {
      values.clear();
      state.seeds.fixed = false;
      state.seeds.value = drawnSeed();
      engine.setSeeds(0, state.seeds.value);
      setup({
        cellSize: start.cellSize, agents: start.agents, setupMode: true, knowsCenter: false, ...defaultPanel,
      });
    }
    form.showBuildValues(values);
    form.showStepValues(values);
    if (values.has("speed")) speed.choose(values.get("speed"));
    if (values.has("steps")) {
      loop.stopAt = Number(values.get("steps"));
      loop.running = engine.stepCount() < loop.stopAt;
    }
    for (const problem of problems) errors.show(problem);
  }

  $("B_setup").addEventListener("click", () => {
    if (loop.held) return;
    address.reseed();
    const why = setup(form.setupValues(panel.width, panel.height));
    if (why) errors.show(why);
  });
  $("B_oneStep").addEventListener("click", () => loop.held || runSteps(1));

  return { panel, fitPanel, takeStepValues, runSteps, settle, draw, openFirst };
}
