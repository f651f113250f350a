// SPDX-License-Identifier: MIT
// The series and the plot: "download series" is the runner's --csv byte for byte, for a world from
// an address, stepped on by hand, and opened from a state; a new setup begins a new series; the
// plot's thinning keeps every step's extremes and its scales' numbers stay on it; "record" saves
// a WebM video that ffprobe reads.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { mkdtempSync, readFileSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, before, describe, test } from "node:test";
import { closePage, run, stoppedHash, usePage } from "./harness.mjs";

const open = usePage();
let folder;
before(() => {
  folder = mkdtempSync(join(tmpdir(), "ambrevil-series-"));
});
after(() => rmSync(folder, { recursive: true, force: true }));

// Clicks Selector and saves what it downloads in the test's folder; gives its path and name.
async function downloadFrom(page, selector) {
  const [download] = await Promise.all([page.waitForEvent("download"), page.click(selector)]);
  const path = join(folder, download.suggestedFilename());
  await download.saveAs(path);
  return { path, name: download.suggestedFilename() };
}

// The runner's --csv for Args, as bytes.
function runnerCsv(args, name) {
  const path = join(folder, name);
  run([...args, "--csv", path]);
  return readFileSync(path);
}

const clickOneStep = (page, times) => page.evaluate((n) => {
  for (let i = 0; i < n; ++i) document.getElementById("B_oneStep").click();
}, times);

describe("download series", () => {
  test("is the runner's --csv for the address's world, and goes on with the steps run by hand", async () => {
    const args = ["--randomize-seed", "7", "--cell-size", "4", "--agents", "500",
      "--evaporation", "0.3", "--method", "roulette", "--wiggle", "90"];
    const page = await open("?randomize-seed=7&cell-size=4&agents=500&evaporation=0.3" +
      "&method=roulette&wiggle=90&steps=300");
    await stoppedHash(page);
    const atAddress = await downloadFrom(page, "#save_series");
    assert.equal(atAddress.name, "ambrevil-series-300.csv");
    const want = runnerCsv([...args, "--steps", "300"], "runner-300.csv");
    assert.ok(readFileSync(atAddress.path).equals(want), "the page's series is the runner's");

    // The plot's text alternative tells the last row the runner wrote.
    const last = want.toString().trimEnd().split("\n").at(-1).split(",").map(Number);
    await page.waitForFunction(() => /to 300;/.test(document.getElementById("plot").getAttribute("aria-label")));
    const label = await page.getAttribute("#plot", "aria-label");
    assert.ok(label.includes(`searching ${last[1].toLocaleString("en-US")}, carrying ` +
      `${last[2].toLocaleString("en-US")}`), label);
    assert.ok(label.includes(`total chemical ${last[5].toLocaleString("en-US")}`), label);
    // Each column's line is drawn: pixels of its colour, at least partly covered (the canvas is
    // clear where nothing is drawn, and a smoothed edge is the line's colour, partly opaque).
    const drawn = await page.evaluate(async () => {
      const { columns } = await import("./plot.js");
      const canvas = document.getElementById("plot");
      const { data } = canvas.getContext("2d").getImageData(0, 0, canvas.width, canvas.height);
      return columns.map(({ label, color }) => {
        const want = [1, 3, 5].map((at) => parseInt(color.slice(at, at + 2), 16));
        let count = 0;
        for (let i = 0; i < data.length; i += 4)
          if (data[i + 3] >= 80 && want.every((v, k) => Math.abs(data[i + k] - v) <= 24)) count += 1;
        return [label, count];
      });
    });
    assert.deepEqual(drawn.filter(([, count]) => count < 50), []);

    await clickOneStep(page, 7);
    const onwards = await downloadFrom(page, "#save_series");
    assert.equal(onwards.name, "ambrevil-series-307.csv");
    assert.ok(readFileSync(onwards.path).equals(runnerCsv([...args, "--steps", "307"], "runner-307.csv")));

    // A new Setup begins a new series: the header alone, then the new world's rows.
    await page.click("#B_setup");
    await clickOneStep(page, 2);
    const fresh = await downloadFrom(page, "#save_series");
    const lines = readFileSync(fresh.path, "utf8").split("\n");
    assert.equal(lines[0], want.toString().split("\n")[0]);
    assert.deepEqual(lines.slice(1).map((line) => line.split(",")[0]), ["1", "2", ""]);
    assert.deepEqual(page.problems, []);
    await closePage(page);
  });

  test("a world opened from a state: the rows from its step on, as the resumed runner writes them", async () => {
    const args = ["--randomize-seed", "3", "--agents", "300"];
    const state = join(folder, "state-120.json");
    run([...args, "--steps", "120", "--dump", state]);
    const page = await open("?randomize-seed=1&steps=5");
    await stoppedHash(page);
    const [chooser] = await Promise.all([page.waitForEvent("filechooser"), page.click("#open_state")]);
    await chooser.setFiles(state);
    await page.waitForFunction(() => window.ambrevil.world().stepCount === 120);
    await clickOneStep(page, 40);
    const page160 = await downloadFrom(page, "#save_series");
    const want = runnerCsv(["--resume", state, "--steps", "40"], "resumed.csv");
    assert.equal(want.toString().split("\n")[1].split(",")[0], "121");
    assert.ok(readFileSync(page160.path).equals(want));
    assert.deepEqual(page.problems, []);
    await closePage(page);
  });
});

describe("the plot", () => {
  test("a million steps thin to at most 2048 runs, each with its steps' least and greatest values", async () => {
    const page = await open("?randomize-seed=1&steps=0");
    const result = await page.evaluate(async () => {
      const { SeriesPlot, columns } = await import("./plot.js");
      const plot = new SeriesPlot(document.createElement("canvas"), document.createElement("ul"));
      const width = columns.length;
      // Column c of row i: a value that rises and falls with a period no run length divides.
      const value = (i, c) => ((i * (c + 3)) % 1009) + c * 100000 + (i === 777777 ? 5e6 : 0);
      const rows = 1000003;
      plot.reset(40);
      for (let from = 0; from < rows; from += 65536) {
        const count = Math.min(65536, rows - from);
        const values = new Float64Array(count * width);
        for (let r = 0; r < count; ++r)
          for (let c = 0; c < width; ++c) values[r * width + c] = value(from + r, c);
        plot.add(values, count);
      }
      const wrong = [];
      for (const b of [0, 1, 379, plot.buckets - 1]) {
        for (let c = 0; c < width; ++c) {
          let low = Infinity;
          let high = -Infinity;
          for (let i = b * plot.span; i < Math.min((b + 1) * plot.span, rows); ++i) {
            low = Math.min(low, value(i, c));
            high = Math.max(high, value(i, c));
          }
          if (plot.low[b * width + c] !== low || plot.high[b * width + c] !== high) wrong.push([b, c]);
        }
      }
      const peak = Math.max(...plot.high.subarray(0, plot.buckets * width).filter((_, i) => i % width === 0));
      return { buckets: plot.buckets, span: plot.span, wrong, peak, text: plot.describe() };
    });
    assert.equal(result.span, 512);
    assert.equal(result.buckets, Math.ceil(1000003 / 512));
    assert.deepEqual(result.wrong, []);
    assert.equal(result.peak, 5e6 + (777777 * 3) % 1009);
    assert.match(result.text, /steps 41 to 1,000,043; at step 1,000,043: searching /);
    await closePage(page);
  });
});

describe("the plot's scales", () => {
  test("keep their numbers on the canvas, however large the total chemical grows", async () => {
    const page = await open("?randomize-seed=1&steps=0");
    const ink = await page.evaluate(async () => {
      const { SeriesPlot, columns } = await import("./plot.js");
      const canvas = document.createElement("canvas");
      canvas.style.width = "420px";
      canvas.style.height = "200px";
      document.body.append(canvas);
      const plot = new SeriesPlot(canvas, document.createElement("ul"));
      const row = new Float64Array(columns.length);
      row[0] = 10000; // searching
      row[4] = 40804 * 2147483647; // every cell of the page's largest grid at the largest chemical
      row[5] = 40804; // dark cells
      plot.add(row, 1);
      plot.draw(true);
      const g = canvas.getContext("2d");
      const inked = [];
      for (let x = 0; x < canvas.width; ++x) {
        if (g.getImageData(x, 0, 1, canvas.height).data.some((v, i) => i % 4 === 3 && v !== 0)) inked.push(x);
      }
      canvas.remove();
      return { width: canvas.width, first: inked[0], last: inked.at(-1) };
    });
    // The strips' names at the left and the total chemical's scale at the right are drawn close to
    // the canvas's edges, and stop short of them.
    assert.equal(ink.width, 420);
    assert.ok(ink.first >= 2 && ink.first < 16, `the leftmost ink at x = ${ink.first}`);
    assert.ok(ink.last <= ink.width - 3 && ink.last >= ink.width - 16, `the rightmost ink at x = ${ink.last}`);
    await closePage(page);
  });
});

describe("record", () => {
  test("saves a WebM video of the world, named by its step, that ffprobe reads frame by frame", async () => {
    const page = await open("?randomize-seed=2&agents=1000");
    await page.click("#record");
    assert.equal(await page.getAttribute("#record", "aria-pressed"), "true");
    await page.waitForFunction(() => window.ambrevil.world().stepCount > 60);
    await page.waitForTimeout(1500);
    await page.click("#B_stop");
    await stoppedHash(page);
    const step = await page.evaluate(() => window.ambrevil.world().stepCount);
    const video = await downloadFrom(page, "#record");
    assert.equal(video.name, `ambrevil-step-${step}.webm`);
    assert.equal(await page.getAttribute("#record", "aria-pressed"), "false");
    const probe = JSON.parse(execFileSync("ffprobe", ["-v", "error", "-count_frames",
      "-select_streams", "v:0", "-show_entries", "stream=codec_name,width,height,nb_read_frames",
      "-show_entries", "format=format_name", "-of", "json", video.path], { encoding: "utf8" }));
    const [stream] = probe.streams;
    assert.match(probe.format.format_name, /webm/);
    assert.match(stream.codec_name, /^vp[89]$/);
    assert.deepEqual([stream.width, stream.height], [404, 404]);
    assert.ok(Number(stream.nb_read_frames) >= 10, `${stream.nb_read_frames} frames`);
    assert.deepEqual(page.problems, []);
    await closePage(page);
  });
});
