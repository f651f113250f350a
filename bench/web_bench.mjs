// SPDX-License-Identifier: MIT
// The web page's speed and size, measured in headless Chromium beside the native runner:
//   node bench/web_bench.mjs [ROUNDS]     (bench/web-bench.sh builds what it needs first)
// 1. Steps per second at 202 x 202 cells / 10000 agents, plain, without drawing: the page's own
//    module stepping a world without layers, against `ambrevil-sim` with the same options (its
//    wall time less that of the same run with --steps 0), taken in turn, ROUNDS times.
// 2. Frames per second with drawing: the page running that world as fast as it goes, the plot
//    below it, counted over 5 s.
// 3. The first world on screen: from navigation start to its first drawing, fresh contexts.
// 4. Input delay while it runs: from a click's event time to its handler.
// 5. The site's size before compression (and gzipped, for reference).
// 6. A link to many steps (steps=20001 of that world): seconds from navigation to the hash shown
//    (as the page shows it, whether or not the clicks are done), against the runner's seconds for
//    the same world, taken in turn; and the input delay while the page fast-forwards.
// 7. The plot of a long series: a million rows of six columns added to it, and its drawing then
//    (its cost does not grow with the rows: they are thinned to at most 2048 runs).
// Medians are printed; the machine is shared, so single figures drift.
import { execFileSync } from "node:child_process";
import { readdirSync, readFileSync, statSync } from "node:fs";
import { join } from "node:path";
import { gzipSync } from "node:zlib";
import { launch, openPage, root, serve, site } from "../tests/web/harness.mjs";

const rounds = Number(process.argv[2] ?? 5);
const runner = process.env.AMBREVIL_SIM ?? join(root, "build/src/cli/ambrevil-sim");
const world = ["--plain", "--cell-size", "2", "--agents", "10000", "--randomize-seed", "1"];
const nativeSteps = 3000;
const webSteps = 1500;

const median = (xs) => {
  const s = [...xs].sort((a, b) => a - b);
  return s.length % 2 ? s[(s.length - 1) / 2] : (s[s.length / 2 - 1] + s[s.length / 2]) / 2;
};
const seconds = (args) => {
  const begun = process.hrtime.bigint();
  const out = execFileSync(runner, args, { encoding: "utf8" });
  return { time: Number(process.hrtime.bigint() - begun) / 1e9, out };
};

const server = await serve();
const browser = await launch();

// 1. Steps per second without drawing.
const page = await openPage(browser, server.url, "?steps=0", {});
const webRun = (steps) =>
  page.evaluate(async (steps) => {
    const engine = await (await import("./engine.js")).loadEngine();
    engine.setSeeds(0, 1);
    const world = { cellSize: 2, agents: 10000, setupMode: false, knowsCenter: false, width: 404, height: 404 };
    engine.setup(world, false);
    engine.setStepValues({ angle: 45, wiggle: 25, mark: 50, method: engine.rouletteWheel, evaporation: "0.5" });
    const begun = performance.now();
    engine.steps(steps);
    const time = (performance.now() - begun) / 1000;
    return { time, hash: engine.hash() };
  }, steps);
const native = [];
const web = [];
const ratios = [];
for (let round = 0; round < rounds; ++round) {
  const start = seconds([...world, "--steps", "0"]).time;
  const full = seconds([...world, "--steps", String(nativeSteps)]);
  const nativeRate = nativeSteps / (full.time - start);
  const w = await webRun(webSteps);
  const webRate = webSteps / w.time;
  const check = seconds([...world, "--steps", String(webSteps)]).out.match(/hash (\w+)/)[1];
  if (check !== w.hash) throw new Error(`the page's world differs from the runner's: ${w.hash} ${check}`);
  native.push(nativeRate);
  web.push(webRate);
  ratios.push(webRate / nativeRate);
}
await page.context().close();
console.log(`202 x 202 / 10000 agents, plain, no drawing (${rounds} rounds, medians):`);
console.log(`  native runner    ${Math.round(median(native))} steps/s`);
console.log(`  Chromium (wasm)  ${Math.round(median(web))} steps/s`);
console.log(`  ratio            ${median(ratios).toFixed(2)} (median of paired ratios)`);

// 2. Frames per second with drawing, and 4. input delay meanwhile.
const running = await openPage(browser, server.url,
  "?plain=1&cell-size=2&agents=10000&randomize-seed=1&speed=max", {});
await running.waitForTimeout(1000);
const frames = await running.evaluate(async () => {
  const drawn = () => performance.getEntriesByName("first-world").length;
  const count = { frames: 0, steps: window.ambrevil.world().stepCount };
  const begun = performance.now();
  await new Promise((done) => {
    const tick = () => {
      count.frames += 1;
      if (performance.now() - begun < 5000) requestAnimationFrame(tick);
      else done();
    };
    requestAnimationFrame(tick);
  });
  const time = (performance.now() - begun) / 1000;
  return { fps: count.frames / time, steps: (window.ambrevil.world().stepCount - count.steps) / time, drawn: drawn() };
});
const delays = [];
await running.evaluate(() => {
  window.delays = [];
  document.getElementById("B_reset").addEventListener("click", (e) =>
    window.delays.push(performance.now() - e.timeStamp));
});
for (let i = 0; i < 20; ++i) {
  await running.click("#B_reset");
  await running.waitForTimeout(50);
}
delays.push(...(await running.evaluate(() => window.delays)));
await running.context().close();
console.log("202 x 202 / 10000 agents, plain, running with drawing:");
console.log(`  ${frames.fps.toFixed(1)} frames/s, ${Math.round(frames.steps)} steps/s`);
console.log(`  input delay: median ${median(delays).toFixed(1)} ms, largest ${Math.max(...delays).toFixed(1)} ms`);

// 3. The first world on screen.
const firsts = [];
for (let i = 0; i < rounds; ++i) {
  const context = await browser.newContext();
  const fresh = await context.newPage();
  await fresh.goto(server.url);
  const at = await fresh.waitForFunction(
    () => performance.getEntriesByName("first-world")[0]?.startTime);
  firsts.push(await at.jsonValue());
  await context.close();
}
console.log(`first world drawn: median ${Math.round(median(firsts))} ms after navigation start ` +
  `(${firsts.map(Math.round).join(", ")})`);

// 5. The site's size.
let bytes = 0;
let gzipped = 0;
for (const file of readdirSync(site)) {
  bytes += statSync(join(site, file)).size;
  gzipped += gzipSync(readFileSync(join(site, file)), { level: 9 }).length;
}
console.log(`site: ${bytes} bytes (${(bytes / 1024).toFixed(1)} KiB), ${gzipped} bytes gzipped`);

// 6. A link to many steps.
const linkSteps = 20001;
const linkRatios = [];
const linkTimes = [];
const forwardDelays = [];
for (let i = 0; i < rounds; ++i) {
  const runnerRun = seconds([...world, "--steps", String(linkSteps)]);
  const context = await browser.newContext();
  const linked = await context.newPage();
  await linked.goto(`${server.url}?randomize-seed=1&plain=1&cell-size=2&agents=10000&steps=${linkSteps}`);
  await linked.waitForFunction(() => document.documentElement.dataset.ready === "1");
  // The hash's time is taken by the page as it appears: the clicks below may still be on their way
  // (each waits for frames, which the slices space out) when the fast-forward has ended.
  await linked.evaluate(() => {
    window.delays = [];
    document.getElementById("keys").addEventListener("click", (e) =>
      window.delays.push(performance.now() - e.timeStamp));
    const hash = document.getElementById("hash");
    const note = () => {
      if (hash.textContent && !window.hashShown) window.hashShown = [hash.textContent, performance.now()];
    };
    new MutationObserver(note).observe(hash, { childList: true, characterData: true, subtree: true });
    note();
  });
  for (let c = 0; c < 10; ++c) {
    await linked.click("#keys");
    await linked.waitForTimeout(100);
  }
  const shown = await linked.waitForFunction(() => window.hashShown, null, { timeout: 600000 });
  const [hash, at] = await shown.jsonValue();
  if (hash !== runnerRun.out.match(/hash (\w+)/)[1]) throw new Error(`the link's world differs: ${hash}`);
  forwardDelays.push(...(await linked.evaluate(() => window.delays)));
  await context.close();
  linkTimes.push(at / 1000);
  linkRatios.push(runnerRun.time / (at / 1000));
}
console.log(`a steps=${linkSteps} link, 202 x 202 / 10000 agents, plain (${rounds} rounds, medians):`);
console.log(`  page ${median(linkTimes).toFixed(1)} s to its hash; ${(linkSteps / median(linkTimes)).toFixed(0)} steps/s`);
console.log(`  ratio to the runner's steps/s ${median(linkRatios).toFixed(2)} (median of paired ratios)`);
console.log(`  input delay meanwhile: median ${median(forwardDelays).toFixed(1)} ms, largest ` +
  `${Math.max(...forwardDelays).toFixed(1)} ms`);

// 7. The plot of a million steps.
const plotPage = await openPage(browser, server.url, "?steps=0", {});
const plotTimes = await plotPage.evaluate(async (rounds) => {
  const { SeriesPlot, columns } = await import("./plot.js");
  const canvas = document.getElementById("plot");
  const plot = new SeriesPlot(canvas, document.createElement("ul"));
  const rows = 1000000;
  const piece = 65536;
  const values = new Float64Array(piece * columns.length).map((_, i) => (i * 7919) % 10007);
  const begun = performance.now();
  for (let from = 0; from < rows; from += piece) plot.add(values, Math.min(piece, rows - from));
  const adding = performance.now() - begun;
  const drawing = [];
  for (let i = 0; i < Math.max(rounds, 5); ++i) {
    const at = performance.now();
    plot.draw(true);
    drawing.push(performance.now() - at);
  }
  return { adding, drawing };
}, rounds);
await plotPage.context().close();
console.log(`the plot of 1,000,000 steps: ${plotTimes.adding.toFixed(0)} ms to add them, ` +
  `${median(plotTimes.drawing).toFixed(2)} ms to draw (median of ${plotTimes.drawing.length})`);

await browser.close();
await server.close();
