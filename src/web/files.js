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

export function wireFiles({ engine, state, world, errors }) {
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

  // The state in the runner's format, pictures included, as bytes (a large state does not fit in
  // one string); the world is held still meanwhile.
  async function stateBlob() {
    world.settle();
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

  // Reads a state file into the world; a bad one is named, and the world goes on as it was.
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
        if (picture) engine.offerPng(picture.data, picture.width, picture.height, png);
      }
      const why = engine.loadState(bytes);
      if (why) {
        errors.show(`'${file.name}': ${why}`);
        return;
      }
    } finally {
      engine.forgetPngs();
    }
    loop.left = loop.right = false;
    loop.changed = true;
    world.fitPanel();
    cannotCarry(state, "it was opened from a state file");
  }

  $("save_state").addEventListener("click", () => fileTask("cannot save the state", async () => {
    const { blob, step } = await stateBlob();
    download(blob, `ambrevil-state-${step}.json`);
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
