// SPDX-License-Identifier: MIT
// States and pictures between the page and the runner: a state downloaded from the page resumes
// in ambrevil-sim to the direct run's hash and picture; a state the runner wrote opens in the page
// and runs on there as it does in the runner; a bad state file is named and changes nothing.
import assert from "node:assert/strict";
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { createGzip, gzipSync } from "node:zlib";
import { after, before, describe, test } from "node:test";
import { closePage, hashOf, run, stoppedHash, usePage } from "./harness.mjs";


const open = usePage();
let folder;
before(() => {
  folder = mkdtempSync(join(tmpdir(), "ambrevil-web-"));
});
after(() => rmSync(folder, { recursive: true, force: true }));

const world = (page) => page.evaluate(() => window.ambrevil.world());

// Clicks Selector and saves what it downloads as Name in the test's folder.
async function downloadFrom(page, selector, name) {
  const [download] = await Promise.all([page.waitForEvent("download"), page.click(selector)]);
  const path = join(folder, name);
  await download.saveAs(path);
  return path;
}

// Whether two PNG files hold the same pixels, as the browser decodes them.
async function samePixels(page, a, b) {
  return page.evaluate(async ([a, b]) => {
    const pixels = async (base64) => {
      const bytes = Uint8Array.from(atob(base64), (c) => c.charCodeAt(0));
      const bitmap = await createImageBitmap(new Blob([bytes], { type: "image/png" }),
        { premultiplyAlpha: "none", colorSpaceConversion: "none" });
      const canvas = new OffscreenCanvas(bitmap.width, bitmap.height);
      const context = canvas.getContext("2d");
      context.drawImage(bitmap, 0, 0);
      return [bitmap.width, bitmap.height, context.getImageData(0, 0, bitmap.width, bitmap.height).data];
    };
    const [wa, ha, pa] = await pixels(a);
    const [wb, hb, pb] = await pixels(b);
    return wa === wb && ha === hb && pa.every((v, i) => v === pb[i]);
  }, [readFileSync(a).toString("base64"), readFileSync(b).toString("base64")]);
}

// Counts the pictures the browser decodes from now on, in window.decoded.
const countDecodes = (page) => page.evaluate(() => {
  window.decoded = 0;
  const decode = window.createImageBitmap;
  window.createImageBitmap = (...args) => (++window.decoded, decode(...args));
});

// Opens File in the page through its "open state" button.
async function openState(page, file) {
  const [chooser] = await Promise.all([page.waitForEvent("filechooser"), page.click("#open_state")]);
  await chooser.setFiles(file);
}

describe("a state downloaded from the page", () => {
  test("resumes in the runner to the direct run's hash and picture", async () => {
    const page = await open("?plain=1&cell-size=4&agents=700&randomize-seed=9&steps=250");
    await stoppedHash(page);
    const state = await downloadFrom(page, "#save_state", "page-state.json");
    const saved = JSON.parse(readFileSync(state, "utf8"));
    assert.equal(saved.format, "ambrevil-state/1");
    assert.equal(saved.step_count, 250);
    assert.ok(saved.pictures?.cell_layer && saved.pictures?.agent_layer, "the layers as PNG");
    const picture = await downloadFrom(page, "#save_picture", "page-250.png");
    const resumedPng = join(folder, "resumed.png");
    const directPng = join(folder, "direct.png");
    const runnerAt250 = join(folder, "runner-250.png");
    const resumed = run(["--resume", state, "--steps", "250", "--png", resumedPng]);
    const direct = run(["--plain", "--cell-size", "4", "--agents", "700", "--randomize-seed", "9",
      "--steps", "500", "--png", directPng]);
    run(["--plain", "--cell-size", "4", "--agents", "700", "--randomize-seed", "9", "--steps", "250",
      "--png", runnerAt250]);
    assert.equal(hashOf(resumed), hashOf(direct));
    assert.equal(hashOf(direct), "3a9a5acb9a33ccb0");
    assert.ok(await samePixels(page, resumedPng, directPng), "the resumed run's picture");
    assert.ok(await samePixels(page, picture, runnerAt250), "the page's picture is the runner's");
    assert.deepEqual(page.problems, []);
    await closePage(page);
  });
});

describe("a state downloaded from the page", () => {
  test("holds the step values on show, with which the runner goes on as the page does", async () => {
    const page = await open("?randomize-seed=5&evaporation=0.3&mark=20&method=none&steps=100");
    await stoppedHash(page);
    // A value changed after the world ran is the one on show, and the one its steps go on with.
    await page.focus("#SB_wiggle");
    await page.keyboard.press("ArrowRight");
    const state = await downloadFrom(page, "#save_state", "values-on-show.json");
    const saved = JSON.parse(readFileSync(state, "utf8"));
    assert.deepEqual(saved.step_values,
      { angle: 45, wiggle: 26, mark: 20, evaporation: 0.3, method: "none" });
    await page.evaluate(() => {
      for (let i = 0; i < 100; ++i) document.getElementById("B_oneStep").click();
    });
    const resumed = hashOf(run(["--resume", state, "--steps", "100"]));
    await page.waitForFunction((h) => document.getElementById("hash").textContent === h, resumed);
    assert.deepEqual(page.problems, []);
    await closePage(page);
  });
});

// A fast-forward runs its steps ahead, showing nothing of its world on the way: a save or a stop
// there first takes one step that shows it. Odd cells, whose squares overlap, show the order the
// cells were painted in.
describe("a fast-forward on its way", () => {
  test("saves the state, and stops at the runner's world and picture of its step", async () => {
    const args = ["--plain", "--cell-size", "3", "--agents", "2000", "--randomize-seed", "4"];
    const page = await open("?plain=1&cell-size=3&agents=2000&randomize-seed=4&steps=1000000");
    await page.waitForFunction(() => document.getElementById("progress").value > 100);
    const state = await downloadFrom(page, "#save_state", "on-the-way.json");
    const saved = JSON.parse(readFileSync(state, "utf8"));
    assert.ok(saved.step_count > 100 && saved.step_count < 1000000, String(saved.step_count));
    const fromState = join(folder, "on-the-way.png");
    const direct = join(folder, "on-the-way-direct.png");
    const resumed = run(["--resume", state, "--steps", "0", "--png", fromState]);
    const runner = run([...args, "--steps", String(saved.step_count), "--png", direct]);
    assert.equal(hashOf(resumed), hashOf(runner), "what the agents sensed is in the state");
    assert.ok(await samePixels(page, fromState, direct), "the state's pictures");

    await page.waitForFunction((n) => document.getElementById("progress").value > n + 100,
      saved.step_count);
    await page.click("#B_stop");
    const hash = await stoppedHash(page);
    const { stepCount } = await world(page);
    assert.ok(stepCount > saved.step_count + 100 && stepCount < 1000000, String(stepCount));
    const stopped = join(folder, "stopped-runner.png");
    assert.equal(hash, hashOf(run([...args, "--steps", String(stepCount), "--png", stopped])));
    const picture = await downloadFrom(page, "#save_picture", "stopped-page.png");
    assert.ok(await samePixels(page, picture, stopped), "the picture where it stopped");
    assert.deepEqual(page.problems, []);
    await closePage(page);
  });
});

describe("a state the runner wrote", () => {
  const args = ["--randomize-seed", "7", "--cell-size", "5", "--agents", "1000", "--evaporation",
    "0.35", "--wiggle", "180", "--angle", "60", "--mark", "30", "--method", "roulette"];
  for (const [name, gzip] of [["runner-state.json", false], ["runner-state.json.gz", true]]) {
    test(`opens in the page with its step values and runs on there as in the runner (${name})`, async () => {
      const json = join(folder, "runner-state.json");
      const png = join(folder, "runner-state.png");
      const summary = run([...args, "--steps", "150", "--dump", json, "--png", png]);
      const file = join(folder, name);
      if (gzip) writeFileSync(file, gzipSync(readFileSync(json)));
      const page = await open("?randomize-seed=1&steps=3");
      await stoppedHash(page);
      await countDecodes(page);
      await openState(page, file);
      await page.waitForFunction((h) => document.getElementById("hash").textContent === h,
        hashOf(summary));
      assert.equal(await page.evaluate(() => window.decoded), 2, "the two pictures decoded");
      const opened = await world(page);
      assert.deepEqual([opened.stepCount, opened.cellSize, opened.agents], [150, 5, 1000]);
      const picture = await downloadFrom(page, "#save_picture", "opened.png");
      assert.ok(await samePixels(page, picture, png), "the state's pictures are shown");
      const labels = [];
      for (const id of ["Lbl_B", "Lbl_wiggle", "Lbl_strenght", "Lbl_evapo"]) {
        labels.push(await page.textContent(`#${id}`));
      }
      assert.deepEqual(labels, ["60 \u00B0", "180 \u00B0", "30", "0.35"]);
      assert.ok(await page.isChecked("#rb_rulette"));
      await page.evaluate(() => {
        for (let i = 0; i < 250; ++i) document.getElementById("B_oneStep").click();
      });
      const onwards = hashOf(run([...args, "--steps", "400"]));
      assert.equal(hashOf(run(["--resume", json, "--steps", "250"])), onwards);
      await page.waitForFunction((h) => document.getElementById("hash").textContent === h, onwards);
      assert.deepEqual(page.problems, []);
      await closePage(page);
    });
  }
});

// Gzip-compressed spaces, Bytes of them.
async function gzippedSpaces(bytes) {
  const gzip = createGzip({ level: 9 });
  const pieces = [];
  gzip.on("data", (piece) => pieces.push(piece));
  const ended = new Promise((done) => gzip.on("end", done));
  const block = Buffer.alloc(1 << 24, 0x20);
  for (let left = bytes; left > 0; left -= block.length) {
    if (!gzip.write(block.subarray(0, Math.min(left, block.length)))) {
      await new Promise((done) => gzip.once("drain", done));
    }
  }
  gzip.end();
  await ended;
  return Buffer.concat(pieces);
}

// The beginning of a PNG whose header says 20000 x 20000 pixels: 1.6 GB to decode.
const hugePng = Buffer.concat([
  Buffer.from("89504e470d0a1a0a0000000d49484452", "hex"),
  Buffer.from("00004e2000004e2008020000006c12d16e", "hex"),
  Buffer.from("00001000", "hex"), Buffer.from("IDAT"),
]);

// Each is refused before the browser decodes a picture of it.
describe("a bad state file", () => {
  const good = () => readFileSync(join(folder, "runner-state.json"), "utf8");
  const withCellLayer = (base64) => {
    const state = JSON.parse(good());
    state.pictures.cell_layer = base64;
    return JSON.stringify(state);
  };
  const cases = [
    ["garbage.json", () => "this is not a state", /'garbage\.json': /],
    ["truncated.json", () => good().slice(0, 2000), /'truncated\.json': /],
    ["foreign.json", () => JSON.stringify({ format: "something-else/2" }), /'foreign\.json': .*format/],
    ["broken-gzip.json.gz", () => gzipSync("{}").subarray(0, 12), /'broken-gzip\.json\.gz': /],
    ["bad-picture.json", () => withCellLayer(Buffer.from("not a png").toString("base64")),
      /'bad-picture\.json': pictures\.cell_layer: not a PNG picture$/],
    ["huge-picture.json", () => withCellLayer(hugePng.toString("base64")),
      /'huge-picture\.json': pictures\.cell_layer: a picture of 20000 x 20000 pixels, not 404 x 404$/],
    // The pictures of a file that is no state.
    ["many-pictures.json", () => {
      const { pictures } = JSON.parse(good());
      return JSON.stringify({ junk: Array.from({ length: 200 }, () => ({ pictures })) });
    }, /'many-pictures\.json': not a state file: "format" is not "ambrevil-state\/1"$/],
    ["bomb.json.gz", () => gzippedSpaces(2 ** 30 + 2 ** 20),
      /'bomb\.json\.gz': it inflates to more than the page reads \(1 GiB\)$/],
  ];
  for (const [name, make, words] of cases) {
    test(`${name}: its message, and the world goes on as it was`, async () => {
      run(["--randomize-seed", "7", "--steps", "20", "--dump", join(folder, "runner-state.json"),
        "--png", join(folder, "runner-state.png")]);
      const file = join(folder, name);
      writeFileSync(file, await make());
      const page = await open("?randomize-seed=2&steps=30");
      const before = await stoppedHash(page);
      await countDecodes(page);
      await openState(page, file);
      await page.waitForFunction(() => document.getElementById("error").open, null, { timeout: 60000 });
      assert.match(await page.textContent("#error_message"), words);
      assert.equal(await page.evaluate(() => window.decoded), 0, "pictures decoded");
      assert.equal((await world(page)).hash, before);
      assert.equal(await page.textContent("#hash"), before);
      assert.deepEqual(page.problems, []);
      await closePage(page);
    });
  }
});

describe("saving and opening that fail or overlap", () => {
  // The browser's PNG encoder made to fail or to wait, as a browser without OffscreenCanvas, or
  // a slow one, does.
  const failures = [
    ["#save_state", "OffscreenCanvas.prototype.convertToBlob = () => Promise.reject(new Error('no encoder'))",
      "cannot save the state: no encoder"],
    ["#save_picture", "HTMLCanvasElement.prototype.toBlob = function (done) { done(null); }",
      "cannot save the picture: the browser made no PNG of the panel"],
  ];
  for (const [button, breakIt, words] of failures) {
    test(`${button}: a failure is shown, and the world runs on`, async () => {
      const page = await open("?randomize-seed=4");
      await page.evaluate(breakIt);
      await page.click(button);
      await page.waitForFunction(() => document.getElementById("error").open);
      assert.equal(await page.textContent("#error_message"), words);
      await page.click("#error_ok");
      const before = (await world(page)).stepCount;
      await page.waitForFunction((n) => window.ambrevil.world().stepCount > n, before);
      assert.ok(!(await page.isDisabled("#open_state")), "the buttons are given back");
      await closePage(page);
    });
  }

  test("a picture is named by the step drawn, though the world runs on while it is encoded", async () => {
    const page = await open("?randomize-seed=4");
    // A slow encoder, which notes the step drawn when it is asked.
    await page.evaluate(() => {
      const make = HTMLCanvasElement.prototype.toBlob;
      HTMLCanvasElement.prototype.toBlob = function (done, ...rest) {
        window.stepDrawn = window.ambrevil.world().stepCount;
        setTimeout(() => make.call(this, done, ...rest), 300);
      };
    });
    const [download] = await Promise.all([page.waitForEvent("download"), page.click("#save_picture")]);
    const drawn = await page.evaluate(() => window.stepDrawn);
    assert.ok((await world(page)).stepCount > drawn, "the world ran on meanwhile");
    assert.equal(download.suggestedFilename(), `ambrevil-${drawn}.png`);
    await closePage(page);
  });

  test("an open waits for a save in hand; the state saved is the world's when it began", async () => {
    const page = await open("?randomize-seed=5&steps=40");
    const hash = await stoppedHash(page);
    await page.evaluate(() => {
      const encode = OffscreenCanvas.prototype.convertToBlob;
      let release;
      const gate = new Promise((done) => (release = done));
      window.releaseEncoder = null;
      OffscreenCanvas.prototype.convertToBlob = async function (...args) {
        window.releaseEncoder = release;
        await gate;
        return encode.apply(this, args);
      };
    });
    const downloaded = page.waitForEvent("download");
    await page.click("#save_state");
    await page.waitForFunction(() => window.releaseEncoder !== null);
    assert.ok(await page.isDisabled("#open_state"), "no open while the save waits");
    await page.evaluate(() => window.releaseEncoder());
    const path = join(folder, "overlap.json");
    await (await downloaded).saveAs(path);
    assert.equal(JSON.parse(readFileSync(path, "utf8")).step_count, 40);
    assert.ok(!(await page.isDisabled("#open_state")));
    assert.equal(hashOf(run(["--resume", path, "--steps", "0"])), hash);
    await closePage(page);
  });

  test("pictures whose base64 escapes its slashes (\\/), as JSON may, are read", async () => {
    const json = join(folder, "slashes-source.json");
    const png = join(folder, "slashes.png");
    const summary = run(["--randomize-seed", "8", "--steps", "60", "--dump", json, "--png", png]);
    let slashes = 0;
    const escaped = readFileSync(json, "utf8").replace(
      /("(?:cell|agent)_layer"\s*:\s*")([^"]*)"/g,
      (_, key, base64) => key + base64.replace(/\//g, () => (++slashes, "\\/")) + '"');
    assert.ok(slashes > 0, "the pictures hold slashes to escape");
    const file = join(folder, "slashes.json");
    writeFileSync(file, escaped);
    assert.equal(hashOf(run(["--resume", file, "--steps", "0"])), hashOf(summary), "the runner reads it");
    const page = await open("?randomize-seed=1&steps=3");
    await stoppedHash(page);
    await openState(page, file);
    await page.waitForFunction((h) => document.getElementById("hash").textContent === h,
      hashOf(summary));
    const picture = await downloadFrom(page, "#save_picture", "slashes-opened.png");
    assert.ok(await samePixels(page, picture, png), "the escaped pictures are shown");
    assert.deepEqual(page.problems, []);
    await closePage(page);
  });
});
