// SPDX-License-Identifier: MIT
// The page: the window's controls wired to the world in the WebAssembly module, the animation
// loop that steps it, mouse (pointer) painting, and what the page adds to the window: the world
// from the URL, the hash and the speed, the picture and the state saved and opened, the plot and
// the series, and recording.
import {
  ErrorBox,
  ScrollBar,
  UpDown,
  invalidIntegerMessage,
  invalidRealMessage,
  decimalSeparator,
  labelTextToDecimal,
  realToText,
  textToInt,
} from "./controls.js";
import { SeriesPlot } from "./plot.js";

const $ = (id) => document.getElementById(id);

// The cell-size field's own limits, which the window keeps beside its spinner's range.
const largestCellSizeText = 10;
const smallestCellSizeText = 1;

// The WebAssembly module, loaded here rather than imported, so that a page whose module cannot be
// fetched or compiled says so instead of standing dead.
const core = await (async () => {
  try {
    const { default: createAmbrevil } = await import("./ambrevil.js");
    return await createAmbrevil();
  } catch (error) {
    const note = document.createElement("p");
    note.id = "load_failure";
    note.setAttribute("role", "alert");
    note.textContent = `The simulation could not be loaded (${error?.message ?? error}). ` +
      "Reload the page; if this stays, the browser may lack WebAssembly (with its vector " +
      "instructions) or the site may be incomplete.";
    document.body.prepend(note);
    throw error;
  }
})();
// The sniffing methods' numbers: the ones a setup chooses with and without setup mode.
const kRouletteWheel = core._MethodAfterSetup(0);
const kHillClimbing = core._MethodAfterSetup(1);

// Calls Fn with Text in the module's memory; gives back what Fn returns.
function withText(text, fn) {
  const bytes = core.lengthBytesUTF8(text) + 1;
  const buffer = core._AllocateBuffer(bytes);
  try {
    core.stringToUTF8(text, buffer, bytes);
    return fn(buffer, bytes - 1);
  } finally {
    core._FreeBuffer(buffer);
  }
}
const text = (pointer) => core.UTF8ToString(pointer, core._ResultLength());

// A setting of the app layer's table as the window's control holds it: its range and its
// starting position (the evaporation rate's in hundredths, as its scroll bar counts).
const setting = (name) =>
  withText(name, (n) => ({ min: core._WindowMin(n), max: core._WindowMax(n), start: core._WindowStart(n) }));
const settings = Object.fromEntries(
  ["agents", "cell-size", "angle", "wiggle", "mark", "evaporation"].map((name) => [name, setting(name)]));
const start = {
  agents: settings.agents.start,
  cellSize: settings["cell-size"].start,
  threshold: settings.angle.start,
  wiggle: settings.wiggle.start,
  strength: settings.mark.start,
  evaporation: settings.evaporation.start,
};
const panelDefault = (name) => Number(withText(name, (n) => text(core._SettingDefault(n))));
const defaultPanel = { width: panelDefault("width"), height: panelDefault("height") };

// ---- The controls ----------------------------------------------------------------------------
const panel = $("ZeichenPanel");
const context = panel.getContext("2d");
const stepsLabel = $("lbl_Steps");
const labels = { B: $("Lbl_B"), wiggle: $("Lbl_wiggle"), strength: $("Lbl_strenght"), evapo: $("Lbl_evapo") };
const setupMode = $("CB_setupMode");
const knowsCenter = $("CB_mCent");
const rbRoulette = $("rb_rulette");
const rbHill = $("rb_hill");
const editSize = $("Edit_size");
const spinnerButtons = (id) => $(id).querySelectorAll("button");
const agentsSpinner = new UpDown($("Edit_anzAg"), ...spinnerButtons("UpD_nrAgs"), {
  ...settings.agents, increment: 20, position: start.agents, thousands: true,
});
const cellSizeSpinner = new UpDown(editSize, ...spinnerButtons("UpD_cellSc"), {
  ...settings["cell-size"], increment: 1, position: start.cellSize, thousands: false,
});
const bar = (id, name) => new ScrollBar($(id), { ...settings[name], position: settings[name].start });
const bars = {
  thresh: bar("TrB_thresh", "angle"),
  wiggle: bar("SB_wiggle", "wiggle"),
  strength: bar("SB_strenght", "mark"),
  evapo: bar("SB_evapo", "evaporation"),
};
const errors = new ErrorBox($("error"), $("error_message"), $("error_ok"));

const loop = {
  running: true, // the window's timer
  stopAt: null, // a step count to stop at (the URL's steps)
  stepErrorPending: false, // a step's error waits or is shown; steps are held
  left: false, // the drawing panel's button flags
  right: false,
  changed: true, // the world changed since it was last drawn
  hashShown: false,
  held: false, // the world is being saved: no step or painting until it is done
};

// What the address says of the world on show (see The address below).
const seeds = {
  fixed: false, // the URL gave the randomize seed: every new Setup keeps it
  value: 0, // the randomize seed of the next setup
};
const shown = {
  seed: 0, // the generator's state before the world's setup
  randomizeSeed: 0,
  build: null, // the setup's values
  stepValues: null, // the step values the world's steps ran with (null before its first step)
  why: "", // why no address can carry the world, or ""
  due: true, // something the address holds may have changed
};

// The value labels, written as the window writes them.
const degrees = (position) => `${position} \u00B0`;
// A value label's text, which its scroll bar gives a screen reader too.
const showValue = (scrollBar, label, value) => {
  label.textContent = value;
  scrollBar.describe(value);
  shown.due = true;
};
const threshChange = () => showValue(bars.thresh, labels.B, degrees(bars.thresh.value));
const wiggleChange = () => showValue(bars.wiggle, labels.wiggle, degrees(bars.wiggle.value));
const strengthChange = () => showValue(bars.strength, labels.strength, String(bars.strength.value));
const evapoChange = () => showValue(bars.evapo, labels.evapo, realToText(bars.evapo.value / 100));
bars.thresh.onChange = threshChange;
bars.wiggle.onChange = wiggleChange;
bars.strength.onChange = strengthChange;
bars.evapo.onChange = evapoChange;

// The cell-size field keeps a whole number from 1 to 10.
function editSizeChange() {
  let size = textToInt(editSize.value);
  if (size === null) return errors.show(invalidIntegerMessage(editSize.value));
  if (size > largestCellSizeText) cellSizeSpinner.setText(String(largestCellSizeText));
  size = textToInt(editSize.value);
  if (size === null) return errors.show(invalidIntegerMessage(editSize.value));
  if (size < smallestCellSizeText) cellSizeSpinner.setText(String(smallestCellSizeText));
}
cellSizeSpinner.onChange = editSizeChange;
editSize.addEventListener("input", editSizeChange);

function sniffMethod() {
  if (rbRoulette.checked) return kRouletteWheel;
  if (rbHill.checked) return kHillClimbing;
  return 0;
}

// ---- The world -------------------------------------------------------------------------------
// The canvas takes the world's panel size; the controls keep their places to its right.
function fitPanel() {
  const width = core._PanelWidth();
  const height = core._PanelHeight();
  if (panel.width !== width || panel.height !== height) {
    // A video keeps one size: the recording so far is saved.
    if (recording.recorder) stopRecording();
    panel.width = width;
    panel.height = height;
  }
  const wider = Math.max(width - defaultPanel.width, 0);
  $("controls").style.left = `${wider}px`;
  $("Panel1").style.width = `${684 + wider}px`;
  $("plots").style.width = `${684 + wider}px`;
  $("Panel1").style.height = `${Math.max(420, height + 16)}px`;
  panel.style.setProperty("--aspect", String(width / height));
  describeWorld();
  chooseLayout();
}

// The world's text alternative: what is on show, in words.
function describeWorld() {
  const kind = core._WorldSetupMode() === 1 ? "with nests and a resource" : "plain";
  panel.setAttribute("aria-label",
    `The world: ${core._ColumnCount()} by ${core._RowCount()} cells, ${kind}, ` +
    `${core._WorldAgentCount().toLocaleString()} agents; dark cells hold chemical.`);
}

// The window's layout where its panel fits and a mouse points; else the finger layout (page.css).
const coarsePointer = matchMedia("(pointer: coarse)");
function chooseLayout() {
  // The layout viewport's width: a phone zoomed out to show a wide page does not count as wide.
  const width = document.documentElement.clientWidth;
  const finger = coarsePointer.matches || parseFloat($("Panel1").style.width) > width;
  document.documentElement.classList.toggle("finger", finger);
  // The thumbs' places follow their troughs' widths.
  for (const scrollBar of Object.values(bars)) scrollBar.show();
}
window.addEventListener("resize", chooseLayout);
coarsePointer.addEventListener("change", () => chooseLayout());

// Builds a world from the build values; "" or why the values make none.
function setupWorld(values) {
  const seed = core._GeneratorState() >>> 0;
  const why = text(
    core._Setup(values.cellSize, values.agents, values.setupMode ? 1 : 0,
      values.knowsCenter ? 1 : 0, values.width, values.height, 1));
  if (why) return why;
  rbHill.checked = true;
  if (core._MethodAfterSetup(values.setupMode ? 1 : 0) === kRouletteWheel) rbRoulette.checked = true;
  loop.left = loop.right = false;
  loop.changed = true;
  Object.assign(shown, { seed, randomizeSeed: seeds.value, build: { ...values }, stepValues: null, why: "" });
  fitPanel();
  return "";
}

// The build values as the controls hold them now.
const controlSetupValues = () => ({
  cellSize: cellSizeSpinner.position(),
  agents: agentsSpinner.position(),
  setupMode: setupMode.checked,
  knowsCenter: knowsCenter.checked,
  width: panel.width,
  height: panel.height,
});

// Takes the step values from the controls, the mark strength and the evaporation rate from their
// labels' texts; false (and the error shown, steps held) when a text does not parse.
function takeStepValues() {
  const fail = (message) => {
    loop.stepErrorPending = true;
    errors.show(message);
    return false;
  };
  const rateText = labels.evapo.textContent;
  const rate = labelTextToDecimal(rateText);
  if (rate === null) return fail(invalidRealMessage(rateText));
  const mark = textToInt(labels.strength.textContent);
  if (mark === null) return fail(invalidIntegerMessage(labels.strength.textContent));
  const why = withText(rate, (pointer) =>
    text(core._SetStepValues(bars.thresh.value, bars.wiggle.value, mark, sniffMethod(), pointer)));
  if (why) return fail(why.startsWith("'") ? invalidRealMessage(rateText) : why);
  return true;
}

// Runs Count steps with the controls' values; how many ran. Steps run Ahead leave the world
// behind (see settle).
function runSteps(count, ahead = false) {
  if (loop.stepErrorPending || count <= 0 || !takeStepValues()) return 0;
  const values = JSON.stringify(stepValuesNow());
  shown.stepValues ??= values;
  if (shown.stepValues !== values) cannotCarry("its step values changed after it had run");
  if (ahead) core._StepsAhead(count);
  else core._Steps(count);
  if (!forward.active) showStepCount();
  loop.changed = true;
  return count;
}

function showStepCount() {
  stepsLabel.textContent = String(core._StepCount() - 1);
  if (embedded) $("embed_steps").textContent = String(core._StepCount());
}

// A fast-forward's steps run ahead: its world shows neither its pictures nor what its agents
// sensed until a step shows them. Whatever reads more of the world than its count and series, or
// paints on it, settles it first: one step more, with the values the steps before it took.
function settle() {
  if (!core._Behind()) return;
  core._Steps(1);
  loop.changed = true;
  showStepCount();
}
errors.onIdle = () => (loop.stepErrorPending = false);

function draw() {
  const pointer = core._Picture();
  if (!pointer) return;
  const bytes = new Uint8ClampedArray(core.HEAPU8.buffer, pointer, panel.width * panel.height * 4);
  context.putImageData(new ImageData(bytes, panel.width, panel.height), 0, 0);
}

// ---- The handlers ----------------------------------------------------------------------------
$("B_setup").addEventListener("click", () => {
  if (loop.held) return;
  reseed();
  const why = setupWorld(controlSetupValues());
  if (why) errors.show(why);
});
$("B_stop").addEventListener("click", () => {
  loop.running = !loop.running;
  loop.stopAt = null;
  if (forward.active) endForward(); // the hash is shown from the next frame on
});
$("B_oneStep").addEventListener("click", () => loop.held || runSteps(1));
// Alt+S and Alt+N, by key position (Alt with a letter gives other characters on some systems).
document.addEventListener("keydown", (event) => {
  if (!event.altKey || event.ctrlKey || event.metaKey || errors.open) return;
  const button = { KeyS: "B_stop", KeyN: "B_oneStep" }[event.code];
  if (!button) return;
  event.preventDefault();
  $(button).click();
});
$("B_reset").addEventListener("click", () => {
  agentsSpinner.setPosition(start.agents);
  cellSizeSpinner.setPosition(start.cellSize);
  setupMode.checked = true;
  knowsCenter.checked = false;
  rbHill.checked = true;
  bars.thresh.setValue(start.threshold);
  bars.wiggle.setValue(start.wiggle);
  bars.strength.setValue(start.strength);
  bars.evapo.setValue(start.evaporation);
});

// Painting: a press sets its button's flag, a move with a flag set paints the cell under the
// pointer, any release clears both. Pointer events, so that a finger paints as the left button.
function paintAt(event) {
  settle();
  const rect = panel.getBoundingClientRect();
  const events = event.getCoalescedEvents?.() ?? [];
  for (const e of events.length ? events : [event]) {
    // The panel may be shown scaled (the finger layout): back to the world's pixels.
    const x = Math.floor(((e.clientX - rect.left) * panel.width) / rect.width);
    const y = Math.floor(((e.clientY - rect.top) * panel.height) / rect.height);
    core._Paint(x, y, loop.left ? 1 : 0, loop.right ? 1 : 0);
  }
  cannotCarry("it was painted on");
  loop.changed = true;
}
const pressButton = (button) => {
  if (button === 0) loop.left = true;
  else if (button === 2) loop.right = true;
};
panel.addEventListener("pointerdown", (event) => {
  pressButton(event.button);
  event.preventDefault();
  // Moves outside the panel keep coming to it while a button is held, as with a captured mouse
  // (PaintCell ignores them); a pointer that is no longer down cannot be captured.
  try {
    panel.setPointerCapture(event.pointerId);
  } catch {}
});
panel.addEventListener("pointermove", (event) => {
  // A second button pressed or released during a drag comes as a move with that button.
  if (event.button >= 0) {
    if (event.buttons & (event.button === 2 ? 2 : event.button === 1 ? 4 : 1)) pressButton(event.button);
    else loop.left = loop.right = false;
  }
  if ((loop.left || loop.right) && !loop.held) paintAt(event);
});
const release = () => (loop.left = loop.right = false);
panel.addEventListener("pointerup", release);
panel.addEventListener("pointercancel", release);
panel.addEventListener("lostpointercapture", release);
panel.addEventListener("contextmenu", (event) => event.preventDefault());

// ---- The animation loop ----------------------------------------------------------------------
// While running, each frame steps for three quarters of the frame's time less what drawing takes,
// as many steps as fit by the time the last ones took; nothing steps while the page is hidden.
const rate = { since: performance.now(), steps: 0 };
let frameTime = 1000 / 60;
let lastFrame = null;
let secondsPerStep = 0.001;
let drawTime = 1; // milliseconds, smoothed

function frame(now) {
  requestAnimationFrame(frame);
  if (lastFrame !== null) frameTime += 0.1 * (Math.min(now - lastFrame, 100) - frameTime);
  lastFrame = now;
  const stepping = loop.running && !loop.held && !document.hidden && !loop.stepErrorPending;
  if (stepping && !forward.active) {
    const budget = Math.max(frameTime * 0.75 - drawTime, 2) / 1000;
    let count = Math.max(1, Math.floor(budget / secondsPerStep));
    if (speedLevels[speed.value] !== null) count = speedLevels[speed.value];
    if (loop.stopAt !== null) count = Math.min(count, loop.stopAt - core._StepCount());
    const begun = performance.now();
    const ran = runSteps(count);
    if (ran > 0) {
      const each = (performance.now() - begun) / 1000 / ran;
      secondsPerStep += (ran >= 4 ? 0.5 : 0.2) * (each - secondsPerStep);
      rate.steps += ran;
    }
    if (loop.stopAt !== null && core._StepCount() >= loop.stopAt) {
      loop.running = false;
      loop.stopAt = null;
    }
  }
  const begun = performance.now();
  let drew = false;
  if (loop.changed && !forward.active) {
    draw();
    drew = true;
    if (!performance.getEntriesByName("first-world").length) performance.mark("first-world");
  }
  if (showSeries(now)) drew = true;
  if (forward.active && now - forward.shown >= plotPeriod.progress) {
    forward.shown = now;
    $("progress").value = core._StepCount() - forward.from;
    showStepCount();
  }
  if (drew) drawTime += 0.2 * (performance.now() - begun - drawTime);
  showReadouts(now);
}

// The step's counts for a screen reader: when the world stops or changes while stopped, and at
// most once a second while it runs.
const counts = { at: -Infinity, stoppedShown: false };
function showCounts(now, stopped) {
  if (stopped) {
    if (counts.stoppedShown && !loop.changed) return;
    counts.stoppedShown = true;
  } else {
    counts.stoppedShown = false;
    if (now - counts.at < 1000) return;
    counts.at = now;
  }
  const searching = core._SearchingCount();
  const carrying = core._WorldAgentCount() - searching;
  $("world_counts").textContent =
    `Step ${core._StepCount()}: ${searching.toLocaleString()} agents searching, ` +
    `${carrying.toLocaleString()} carrying${stopped ? "; stopped" : ""}.`;
  $("plot").setAttribute("aria-label", plot.describe());
}

function showReadouts(now) {
  const stopped = !loop.running;
  // Set only when it changes: an attribute set in every frame, even to its value, costs the
  // frame a style pass.
  const pressed = String(!stopped);
  if ($("B_stop").getAttribute("aria-pressed") !== pressed) {
    $("B_stop").setAttribute("aria-pressed", pressed);
  }
  showCounts(now, stopped);
  if (stopped) {
    if (loop.changed || !loop.hashShown || shown.due) updateAddress();
    if (loop.changed || !loop.hashShown) $("hash").textContent = text(core._Hash());
    loop.hashShown = true;
    $("rate").textContent = "";
    if (embedded) $("embed_steps").textContent = String(core._StepCount());
    rate.since = now;
    rate.steps = 0;
  } else {
    if (loop.hashShown) $("hash").textContent = "";
    loop.hashShown = false;
    if (now - rate.since >= 500) {
      $("rate").textContent = Math.round((rate.steps * 1000) / (now - rate.since)).toLocaleString();
      rate.since = now;
      rate.steps = 0;
    }
  }
  loop.changed = false;
}

// ---- The plot and the series -----------------------------------------------------------------
// The module keeps the rows of every step since the world was set up or opened; the plot takes
// the new ones each frame and is drawn when they came, at most ten times a second while the world
// runs (once a second in a fast-forward, whose progress shows four times a second: a drawing
// there takes a few milliseconds from the steps), so that the world keeps the display's rate.
// "download series" writes them as the runner's --csv does, in the module's own words.
const plot = new SeriesPlot($("plot"), $("plot_legend"));
const series = { id: -1, fed: 0, drawn: -Infinity, full: false };
const plotPeriod = { running: 100, forward: 1000, progress: 250 }; // milliseconds between drawings
const kSeriesPiece = 65536; // rows a call hands over

// Feeds the plot the new rows, and draws it when due; whether it drew.
function showSeries(now) {
  const id = core._SeriesId();
  if (id !== series.id) {
    series.id = id;
    series.fed = 0;
    plot.reset(core._SeriesFrom());
  }
  const rows = core._SeriesRows();
  while (series.fed < rows) {
    const count = Math.min(rows - series.fed, kSeriesPiece);
    const pointer = core._SeriesValues(series.fed, count);
    plot.add(new Float64Array(core.HEAPU8.buffer, pointer, count * 6), count);
    series.fed += count;
  }
  let drew = false;
  const period = forward.active ? plotPeriod.forward : loop.running ? plotPeriod.running : 0;
  if (plot.dirty && now - series.drawn >= period) {
    plot.draw();
    series.drawn = now;
    drew = true;
  }
  const full = core._SeriesFull() === 1;
  if (full !== series.full) {
    series.full = full;
    $("series_note").textContent = full
      ? `The series holds ${rows.toLocaleString()} steps, as many as the page keeps; later steps ` +
        "are not in it."
      : "";
  }
  return drew;
}

// ---- Speed ----------------------------------------------------------------------------------
// Steps per frame, from one up to as fast as it goes (null: the frame's budget, drawn once).
const speedLevels = [1, 2, 5, 10, 20, 50, 100, 200, 500, null];
const speed = $("speed");
function showSpeed() {
  const level = speedLevels[speed.value];
  speed.setAttribute("aria-valuetext",
    level === null ? "as fast as it goes" : `${level} step${level === 1 ? "" : "s"} per frame`);
}
speed.addEventListener("input", showSpeed);
showSpeed();

// ---- Fast-forward ----------------------------------------------------------------------------
// An address's steps=N is reached at the engine's speed: nothing is drawn on the way, the steps
// run ahead in slices of about two frames (32 ms) with the page free between them (a message to
// itself, not a timer, so no slice waits), the last one showing the world, and a progress bar
// counts them. start / stop ends it. The progress and the step count are shown four times a
// second, the plot once: each change shown costs the frame a commit, which a slice then waits
// for. Between two slices the browser draws a frame: slices of one frame (16 ms) left it 6 to 13%
// of the time, two frames about half that, and input still waits a slice at most. (Longer slices
// that end early when the browser tells of waiting input, isInputPending, ran no faster, and
// drew a frame only every 100 ms.)
const forward = { active: false, from: 0, shown: -Infinity };
const sliceMs = 32;
const slices = new MessageChannel();
slices.port1.onmessage = forwardSlice;

function startForward() {
  forward.active = true;
  forward.shown = -Infinity;
  forward.from = core._StepCount();
  const progress = $("progress");
  progress.max = loop.stopAt - forward.from;
  progress.value = 0;
  $("forward").hidden = false;
  slices.port2.postMessage(null);
}

function endForward() {
  settle();
  forward.active = false;
  showStepCount();
  $("forward").hidden = true;
  loop.changed = true;
}

function forwardSlice() {
  if (!forward.active) return;
  if (!loop.running || loop.stopAt === null || loop.stepErrorPending || loop.held) {
    if (loop.held) slices.port2.postMessage(null); // a save waits; go on after it
    else endForward();
    return;
  }
  // One call per slice: as many steps as the last ones say fit in it.
  const count = Math.max(1, Math.floor(sliceMs / 1000 / secondsPerStep));
  const begun = performance.now();
  const left = loop.stopAt - core._StepCount();
  const ran = runSteps(Math.min(count, left), count < left);
  if (ran > 0) {
    const each = (performance.now() - begun) / 1000 / ran;
    secondsPerStep += (ran >= 4 ? 0.5 : 0.2) * (each - secondsPerStep);
    rate.steps += ran;
  }
  if (core._StepCount() >= loop.stopAt) {
    loop.running = false;
    loop.stopAt = null;
    endForward();
  } else {
    slices.port2.postMessage(null);
  }
}

// ---- Saving and opening ----------------------------------------------------------------------
function download(blob, name) {
  const link = document.createElement("a");
  link.href = URL.createObjectURL(blob);
  link.download = name;
  document.body.append(link);
  link.click();
  link.remove();
  setTimeout(() => URL.revokeObjectURL(link.href), 10000);
}

// The browser's PNG codec: RGBA pixels to PNG bytes, and back (null when it cannot read them).
async function encodePng(rgba, width, height) {
  const canvas = new OffscreenCanvas(width, height);
  canvas.getContext("2d").putImageData(new ImageData(rgba, width, height), 0, 0);
  return new Uint8Array(await (await canvas.convertToBlob({ type: "image/png" })).arrayBuffer());
}
async function decodePng(png) {
  try {
    const options = { premultiplyAlpha: "none", colorSpaceConversion: "none" };
    const bitmap = await createImageBitmap(new Blob([png], { type: "image/png" }), options);
    const canvas = new OffscreenCanvas(bitmap.width, bitmap.height);
    const context2d = canvas.getContext("2d");
    context2d.drawImage(bitmap, 0, 0);
    const { data, width, height } = context2d.getImageData(0, 0, bitmap.width, bitmap.height);
    return { data, width, height };
  } catch {
    return null;
  }
}

// Copies Bytes into the module's memory for the length of Fn(pointer, length).
function withBytes(bytes, fn) {
  const buffer = core._AllocateBuffer(bytes.length);
  try {
    core.HEAPU8.set(bytes, buffer);
    return fn(buffer, bytes.length);
  } finally {
    core._FreeBuffer(buffer);
  }
}

const offerPng = (rgba, width, height, png) =>
  withBytes(rgba, (pixels) => withBytes(png, (bytes, length) =>
    core._OfferPng(width, height, pixels, bytes, length)));

// A save and an open exclude each other: an open in the middle of a save would swap the world
// that is being written. Each runs whole, its failure shown in the page, the world as it was.
const fileButtons = [$("save_state"), $("open_state"), $("save_picture"), $("save_series")];
let fileWork = false;
async function fileTask(what, task) {
  if (fileWork) return;
  fileWork = true;
  for (const button of fileButtons) button.disabled = true;
  try {
    await task();
  } catch (error) {
    errors.show(`${what}: ${error?.message ?? error}`);
  } finally {
    fileWork = false;
    for (const button of fileButtons) button.disabled = false;
  }
}

// The state in the runner's format, pictures included, as bytes (a large state does not fit in
// one string); the world is held still meanwhile.
async function stateBlob() {
  settle();
  loop.held = true;
  try {
    const width = core._PanelWidth();
    const height = core._PanelHeight();
    for (const layer of [0, 1]) {
      const pointer = core._LayerPixels(layer);
      if (!pointer) continue;
      const rgba = new Uint8ClampedArray(core.HEAPU8.buffer, pointer, width * height * 4).slice();
      offerPng(rgba, width, height, await encodePng(rgba, width, height));
    }
    const pointer = core._StateJson();
    const blob = new Blob([core.HEAPU8.subarray(pointer, pointer + core._ResultLength())],
      { type: "application/json" });
    return { blob, step: core._StepCount() };
  } finally {
    core._ForgetPngs();
    loop.held = false;
  }
}

$("save_state").addEventListener("click", () => fileTask("cannot save the state", async () => {
  const { blob, step } = await stateBlob();
  download(blob, `ambrevil-state-${step}.json`);
}));

// The first index of the bytes of Key in Bytes at or after From, or -1.
function indexOfBytes(bytes, key, from) {
  for (let at = bytes.indexOf(key[0], from); at >= 0; at = bytes.indexOf(key[0], at + 1)) {
    let i = 1;
    while (i < key.length && bytes[at + i] === key[i]) i++;
    if (i === key.length) return at;
  }
  return -1;
}

// The base64 text of each picture in a state's bytes ("cell_layer": "...", "agent_layer": ...),
// found without making the whole state one string; JSON may escape its slashes as \/.
function pictureTexts(bytes) {
  const texts = [];
  const encoder = new TextEncoder();
  const isSpace = (b) => b === 0x20 || b === 0x09 || b === 0x0a || b === 0x0d;
  for (const name of ["cell_layer", "agent_layer"]) {
    const key = encoder.encode(`"${name}"`);
    for (let at = indexOfBytes(bytes, key, 0); at >= 0; at = indexOfBytes(bytes, key, at + 1)) {
      let i = at + key.length;
      while (isSpace(bytes[i])) i++;
      if (bytes[i++] !== 0x3a) continue; // ':'
      while (isSpace(bytes[i])) i++;
      if (bytes[i++] !== 0x22) continue; // '"'
      const end = bytes.indexOf(0x22, i);
      if (end < 0) continue;
      const quoted = new TextDecoder().decode(bytes.subarray(i, end));
      if (/^(?:[A-Za-z0-9+=]|\\?\/)*$/.test(quoted)) texts.push(quoted.replaceAll("\\/", "/"));
    }
  }
  return texts;
}

// Reads a state file (gzip-compressed or not) into the world; a bad one is named, and the world
// goes on as it was.
async function openState(file) {
  let bytes = new Uint8Array(await file.arrayBuffer());
  if (bytes[0] === 0x1f && bytes[1] === 0x8b) {
    try {
      const stream = new Blob([bytes]).stream().pipeThrough(new DecompressionStream("gzip"));
      bytes = new Uint8Array(await new Response(stream).arrayBuffer());
    } catch (error) {
      errors.show(`'${file.name}': not a whole gzip file (${error.message})`);
      return;
    }
  }
  // The pictures in it, decoded by the browser for the reader to find.
  try {
    for (const base64 of pictureTexts(bytes)) {
      let png;
      try {
        png = Uint8Array.from(atob(base64), (c) => c.charCodeAt(0));
      } catch {
        continue; // the reader names it
      }
      const picture = await decodePng(png);
      if (picture) offerPng(picture.data, picture.width, picture.height, png);
    }
    const why = withBytes(bytes, (pointer, length) => text(core._LoadState(pointer, length)));
    if (why) {
      errors.show(`'${file.name}': ${why}`);
      return;
    }
  } finally {
    core._ForgetPngs();
  }
  loop.left = loop.right = false;
  loop.changed = true;
  fitPanel();
  cannotCarry("it was opened from a state file");
}

$("open_state").addEventListener("click", () => fileWork || $("state_file").click());
$("state_file").addEventListener("change", (event) => {
  const [file] = event.target.files;
  event.target.value = "";
  if (file) fileTask(`cannot open '${file.name}'`, () => openState(file));
});

$("save_picture").addEventListener("click", () => fileTask("cannot save the picture", async () => {
  settle();
  draw();
  // The step drawn, not the one a running world has reached once the PNG is made.
  const step = core._StepCount();
  const blob = await new Promise((resolve) => panel.toBlob(resolve, "image/png"));
  if (!blob) throw new Error("the browser made no PNG of the panel");
  download(blob, `ambrevil-${step}.png`);
}));

// The series as the runner's CSV, built from bytes in pieces: a long series is no one string.
$("save_series").addEventListener("click", () => fileTask("cannot save the series", async () => {
  const parts = [];
  const rows = core._SeriesRows();
  for (let from = 0; from === 0 || from < rows; from += kSeriesPiece) {
    const pointer = core._SeriesCsv(from, kSeriesPiece);
    parts.push(core.HEAPU8.slice(pointer, pointer + core._ResultLength()));
  }
  download(new Blob(parts, { type: "text/csv" }), `ambrevil-series-${core._SeriesFrom() + rows}.csv`);
}));

// ---- Recording -------------------------------------------------------------------------------
// "record" films the world as drawn (the browser's MediaRecorder on the canvas, WebM) until it is
// pressed again; the file is named by the step it ended at.
const recording = { recorder: null };
const videoTypes = ["video/webm;codecs=vp9", "video/webm;codecs=vp8", "video/webm"];

function startRecording() {
  let stream = null;
  try {
    const type = window.MediaRecorder && panel.captureStream &&
      videoTypes.find((candidate) => MediaRecorder.isTypeSupported(candidate));
    if (!type) throw new Error("this browser makes no WebM video of a canvas");
    stream = panel.captureStream();
    const recorder = new MediaRecorder(stream, { mimeType: type });
    const chunks = [];
    recorder.addEventListener("dataavailable", (event) => event.data.size && chunks.push(event.data));
    recorder.addEventListener("stop", () => {
      for (const track of stream.getTracks()) track.stop();
      if (recorder.failed) return;
      const step = recorder.endStep ?? core._StepCount();
      download(new Blob(chunks, { type: "video/webm" }), `ambrevil-step-${step}.webm`);
    });
    recorder.addEventListener("error", (event) => {
      recorder.failed = true;
      errors.show(`cannot record: ${event.error?.message ?? "the recorder failed"}`);
      stopRecording();
    });
    recorder.start(1000);
    recording.recorder = recorder;
  } catch (error) {
    for (const track of stream?.getTracks() ?? []) track.stop();
    errors.show(`cannot record: ${error?.message ?? error}`);
    return;
  }
  $("record").setAttribute("aria-pressed", "true");
  // The frame on show is the video's first, also when the world stands still.
  loop.changed = true;
}

function stopRecording() {
  const recorder = recording.recorder;
  recording.recorder = null;
  $("record").setAttribute("aria-pressed", "false");
  if (recorder && recorder.state !== "inactive") {
    // Named by the step it stopped at: the recorder's last data comes later, while steps go on.
    recorder.endStep = core._StepCount();
    recorder.stop();
  }
}
$("record").addEventListener("click", () => (recording.recorder ? stopRecording() : startRecording()));

// ---- The address ---------------------------------------------------------------------------
// The address is the world on show: whenever the world stops, or a value or the setup changes,
// it is replaced (no history entry per step) by one that opens the same world at the same step.
// Every setup reseeds from a fixed seed (the URL's, or one drawn for it, as the runner draws one
// from the clock), so that the address can name it; the generator's state before the setup
// goes with it. A world painted on, opened from a state, or stepped with values that changed
// after it had run, is more than an address can say: the page says so and offers the state.
function drawnSeed() {
  return crypto.getRandomValues(new Uint32Array(1))[0];
}
// Before a new Setup: a fresh randomize seed unless the URL fixed it, the generator where it is.
function reseed() {
  if (!seeds.fixed) seeds.value = drawnSeed();
  core._SetSeeds(core._GeneratorState(), 1, seeds.value);
}
function cannotCarry(why) {
  if (!shown.why) shown.why = why;
  shown.due = true;
}

const stepValuesNow = () => ({
  angle: bars.thresh.value,
  wiggle: bars.wiggle.value,
  mark: labels.strength.textContent,
  evaporation: labelTextToDecimal(labels.evapo.textContent),
  method: sniffMethod(),
});
const startEvaporation = () => labelTextToDecimal(realToText(start.evaporation / 100));

// The query that opens the world on show: the values that differ from the page's own, the
// seeds, and the step count.
function addressQuery() {
  const query = new URLSearchParams();
  const put = (name, value, fallback) => value !== fallback && query.set(name, String(value));
  const build = shown.build;
  query.set("randomize-seed", String(shown.randomizeSeed));
  put("seed", shown.seed, 0);
  put("agents", build.agents, start.agents);
  put("cell-size", build.cellSize, start.cellSize);
  put("plain", build.setupMode ? 0 : 1, 0);
  put("knows-center", build.knowsCenter ? 1 : 0, 0);
  put("width", build.width, defaultPanel.width);
  put("height", build.height, defaultPanel.height);
  const step = shown.stepValues ? JSON.parse(shown.stepValues) : stepValuesNow();
  put("angle", step.angle, start.threshold);
  put("wiggle", step.wiggle, start.wiggle);
  put("mark", Number(step.mark), start.strength);
  put("evaporation", step.evaporation, startEvaporation());
  const methodName = (method) =>
    method === kRouletteWheel ? "roulette" : method === kHillClimbing ? "hill" : "none";
  put("method", methodName(step.method), methodName(core._MethodAfterSetup(build.setupMode ? 1 : 0)));
  query.set("steps", String(core._StepCount()));
  return query.toString();
}

function updateAddress() {
  shown.due = false;
  $("copy_link").disabled = Boolean(shown.why);
  if (shown.why) {
    $("link_note").textContent =
      `No address can carry this world (${shown.why}); "download state" keeps it.`;
    if (location.search) history.replaceState(null, "", location.pathname + (embedded ? "?embed=1" : ""));
    $("full_page").href = location.pathname;
    return;
  }
  if ($("link_note").dataset.for !== location.search) $("link_note").textContent = "";
  const query = addressQuery();
  const address = `${location.pathname}?${embedded ? "embed=1&" : ""}${query}`;
  if (address !== location.pathname + location.search) history.replaceState(null, "", address);
  $("full_page").href = `${location.pathname}?${query}`;
}

$("copy_link").addEventListener("click", async () => {
  updateAddress();
  const note = $("link_note");
  note.dataset.for = location.search;
  try {
    await navigator.clipboard.writeText(location.href);
    note.textContent = "Link copied.";
  } catch {
    note.textContent = `The browser did not let the page copy; the address is ${location.href}`;
  }
});
for (const radio of [rbRoulette, rbHill]) radio.addEventListener("change", () => (shown.due = true));

// ---- The first world -------------------------------------------------------------------------
// The URL's values, with the runner's option names (?randomize-seed=9&plain=1&cell-size=4...),
// each checked by the app layer's table; gives { values, problems }.
function readUrl(search) {
  const values = new Map();
  const problems = [];
  for (const [name, value] of new URLSearchParams(search)) {
    if (name === "embed") continue; // the page's, not the world's
    const why = withText(name, (n) => withText(value, (v) => text(core._CheckSetting(n, v))));
    if (why) problems.push(why);
    else if (withText(name, (n) => core._SettingIsFlag(n))) values.set(name, value !== "0");
    else values.set(name, value);
  }
  return { values, problems };
}

// The window's first world, or the URL's; a bad URL value is named, and the window's world built.
function firstWorld() {
  const { values, problems } = readUrl(location.search);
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
  seeds.fixed = values.has("randomize-seed");
  seeds.value = seeds.fixed ? number("randomize-seed", 0) : drawnSeed();
  core._SetSeeds(number("seed", 0), 1, seeds.value);
  let why = problems.length ? "" : setupWorld(world);
  if (why) problems.push(`width, height, cell-size: ${why}`);
  if (problems.length) {
    values.clear();
    seeds.fixed = false;
    seeds.value = drawnSeed();
    core._SetSeeds(0, 1, seeds.value);
    setupWorld({ cellSize: start.cellSize, agents: start.agents, setupMode: true,
      knowsCenter: false, ...defaultPanel });
  }
  showBuildValues(values);
  threshChange();
  wiggleChange();
  strengthChange();
  evapoChange();
  showStepValues(values);
  if (values.has("steps")) {
    loop.stopAt = Number(values.get("steps"));
    loop.running = core._StepCount() < loop.stopAt;
    if (loop.running) startForward();
  }
  for (const problem of problems) errors.show(problem);
}

// The build values of a URL world shown in their controls, as far as the controls can hold them.
function showBuildValues(values) {
  if (values.has("agents")) agentsSpinner.setPosition(Number(values.get("agents")));
  if (values.has("agents")) agentsSpinner.field.value = agentsSpinner.format(Number(values.get("agents")));
  if (values.has("cell-size")) cellSizeSpinner.setPosition(Number(values.get("cell-size")));
  if (values.has("plain")) setupMode.checked = !values.get("plain");
  if (values.has("knows-center")) knowsCenter.checked = values.get("knows-center");
}

// The step values of a URL in their controls: the scroll bars at their positions; a mark or a
// rate the bar cannot hold stands in its label's text, which is what the step reads.
function showStepValues(values) {
  if (values.has("angle")) bars.thresh.setValue(Number(values.get("angle")));
  if (values.has("wiggle")) bars.wiggle.setValue(Number(values.get("wiggle")));
  if (values.has("mark")) {
    bars.strength.setValue(Number(values.get("mark")));
    showValue(bars.strength, labels.strength, String(Number(values.get("mark"))));
  }
  if (values.has("evaporation")) {
    const rate = values.get("evaporation");
    const [whole, fraction = ""] = rate.split(".");
    const hundredths = Number(whole + fraction.slice(0, 2).padEnd(2, "0"));
    if (/^0*$/.test(fraction.slice(2))) {
      bars.evapo.setValue(hundredths);
      evapoChange();
    } else {
      bars.evapo.setValue(Math.round(Number(rate) * 100));
      showValue(bars.evapo, labels.evapo, rate.replace(".", decimalSeparator));
    }
  }
  if (values.has("method")) {
    const method = values.get("method");
    rbHill.checked = method === "hill";
    rbRoulette.checked = method === "roulette";
  }
}

// ---- Embedded ----------------------------------------------------------------------------------
// With embed=1 the page shows the world as wide as its frame and a bar below it: start / stop,
// one step, the step count and a link to the full page at the same world.
const embedded = new URLSearchParams(location.search).get("embed") === "1";
if (embedded) {
  document.documentElement.classList.add("embed");
  $("embed_bar").prepend($("B_stop"), $("B_oneStep"));
  $("embed_bar").hidden = false;
}

firstWorld();
requestAnimationFrame(frame);

// The world as it stands, for scripts (the page's tests, or a reader at the console).
window.ambrevil = {
  world: () => ({
    stepCount: core._StepCount(),
    cellSize: core._WorldCellSize(),
    columns: core._ColumnCount(),
    rows: core._RowCount(),
    agents: core._WorldAgentCount(),
    setupMode: core._WorldSetupMode() === 1,
    width: core._PanelWidth(),
    height: core._PanelHeight(),
    hash: core._Behind() ? null : text(core._Hash()), // none on the way of a fast-forward
  }),
  running: () => loop.running,
};
document.documentElement.dataset.ready = "1";
