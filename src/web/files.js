// SPDX-License-Identifier: MIT
// The page's files: the state downloaded and opened (the runner's format, gzip-compressed or
// not), the picture, and the series as the runner's --csv writes it. A save and an open exclude
// each other: an open in the middle of a save would swap the world that is being written. Each
// runs whole, its failure shown in the page, the world as it was.
import { cannotCarry } from "./address.js";
import { $, download } from "./dom.js";
import { kSeriesPiece } from "./series.js";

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

// The most bytes of a state the page reads, inflated: the largest world's state (4040 x 4040
// pixels of 2-pixel cells, 1,000,000 agents) is about 620 MB, and the module's memory, which
// holds the state's text and its world at once, 2 GB at most.
const kLargestState = 2 ** 30;
const largest = "more than the page reads (1 GiB)";

// A state file's bytes, inflated where it is gzip-compressed; { bytes } or { why } it is not
// read. A compressed file is counted as it inflates, so that a small file of a huge text is
// refused once it passes the limit rather than fill the memory.
async function stateBytes(file) {
  const magic = new Uint8Array(await file.slice(0, 2).arrayBuffer());
  if (magic[0] !== 0x1f || magic[1] !== 0x8b) {
    if (file.size > kLargestState) return { why: `${file.size.toLocaleString()} bytes, ${largest}` };
    return { bytes: new Uint8Array(await file.arrayBuffer()) };
  }
  const reader = file.stream().pipeThrough(new DecompressionStream("gzip")).getReader();
  const pieces = [];
  let size = 0;
  try {
    for (let piece = await reader.read(); !piece.done; piece = await reader.read()) {
      size += piece.value.length;
      if (size > kLargestState) {
        reader.cancel().catch(() => {});
        return { why: `it inflates to ${largest}` };
      }
      pieces.push(piece.value);
    }
  } catch (error) {
    return { why: `not a whole gzip file (${error.message})` };
  }
  const bytes = new Uint8Array(size);
  let at = 0;
  for (const piece of pieces) {
    bytes.set(piece, at);
    at += piece.length;
  }
  return { bytes };
}

export function wireFiles({ engine, state, form, world, errors }) {
  const { loop } = state;
  const buttons = [$("save_state"), $("open_state"), $("save_picture"), $("save_series")];

  async function fileTask(what, task) {
    if (state.files.busy) return;
    state.files.busy = true;
    for (const button of buttons) button.disabled = true;
    try {
      await task();
    } catch (error) {
      errors.show(`${what}: ${error?.message ?? error}`);
    } finally {
      state.files.busy = false;
      for (const button of buttons) button.disabled = false;
    }
  }

  // The state in the runner's format, pictures included, with the step values on show, as bytes
  // (a large state does not fit in one string), or null when the values on show do not parse
  // (the page says why); the world is held still meanwhile.
  async function stateBlob() {
    world.settle();
    if (!world.takeStepValues()) return null;
    loop.held = true;
    try {
      const width = engine.panelWidth();
      const height = engine.panelHeight();
      for (const layer of [0, 1]) {
        const rgba = engine.layerPixels(layer);
        if (rgba) engine.offerPng(rgba, width, height, await encodePng(rgba, width, height));
      }
      return { blob: new Blob([engine.stateJson()], { type: "application/json" }), step: engine.stepCount() };
    } finally {
      engine.forgetPngs();
      loop.held = false;
    }
  }

  // Reads a state file into the world; a bad one is named, and the world goes on as it was. Its
  // header is read first: a file that is no state, or whose pictures are not its world's size,
  // has none of its pictures decoded.
  async function openState(file) {
    const refuse = (why) => errors.show(`'${file.name}': ${why}`);
    const { bytes, why: unread } = await stateBytes(file);
    if (unread) return refuse(unread);
    const survey = engine.surveyState(bytes);
    if (survey.why) return refuse(survey.why);
    try {
      for (const png of survey.pictures) {
        const picture = await decodePng(png);
        if (picture) engine.offerPng(picture.data, picture.width, picture.height, png);
      }
      const why = engine.loadState(bytes);
      if (why) return refuse(why);
    } finally {
      engine.forgetPngs();
    }
    loop.left = loop.right = false;
    loop.changed = true;
    world.fitPanel();
    // The controls take the state's step values, with which its world goes on.
    const values = Object.entries(engine.stepValues()).map(([name, value]) => [name, String(value)]);
    form.showStepValues(new Map(values));
    cannotCarry(state, "it was opened from a state file");
  }

  $("save_state").addEventListener("click", () => fileTask("cannot save the state", async () => {
    const saved = await stateBlob();
    if (saved) download(saved.blob, `ambrevil-state-${saved.step}.json`);
  }));
  $("open_state").addEventListener("click", () => state.files.busy || $("state_file").click());
  $("state_file").addEventListener("change", (event) => {
    const [file] = event.target.files;
    event.target.value = "";
    if (file) fileTask(`cannot open '${file.name}'`, () => openState(file));
  });

  $("save_picture").addEventListener("click", () => fileTask("cannot save the picture", async () => {
    world.settle();
    world.draw();
    // The step drawn, not the one a running world has reached once the PNG is made.
    const step = engine.stepCount();
    const blob = await new Promise((resolve) => world.panel.toBlob(resolve, "image/png"));
    if (!blob) throw new Error("the browser made no PNG of the panel");
    download(blob, `ambrevil-${step}.png`);
  }));

  // The series as the runner's CSV, built from bytes in pieces: a long series is no one string.
  $("save_series").addEventListener("click", () => fileTask("cannot save the series", async () => {
    const parts = [];
    const rows = engine.seriesRows();
    for (let from = 0; from === 0 || from < rows; from += kSeriesPiece) {
      parts.push(engine.seriesCsv(from, kSeriesPiece));
    }
    download(new Blob(parts, { type: "text/csv" }), `ambrevil-series-${engine.seriesFrom() + rows}.csv`);
  }));
}
