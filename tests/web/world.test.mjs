// SPDX-License-Identifier: MIT
// The page's worlds against the runner's and the module's: the pinned runs' hashes from URLs,
// the step values set through the controls, and painting by pointer events.
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { join } from "node:path";
import { describe, test } from "node:test";
import { closePage, moduleHash, root, runnerHash, stoppedHash, usePage } from "./harness.mjs";



// The runner's arguments as the page's URL query: the same names, flags as 1, and the runner's
// 1000 steps when none are given.
function query(args) {
  const values = new URLSearchParams();
  for (let i = 0; i < args.length; ++i) {
    const name = args[i].replace(/^--/, "");
    values.set(name, name === "plain" || name === "knows-center" ? "1" : args[++i]);
  }
  if (!values.has("steps")) values.set("steps", "1000");
  return `?${values}`;
}

const pinned = readFileSync(join(root, "tests/cli/pinned_runs.txt"), "utf8")
  .split("\n")
  .filter((line) => line && !line.startsWith("#"))
  .map((line) => {
    const [args, summary] = line.split("\t");
    return { args: args.split(" "), hash: summary.match(/hash ([0-9a-f]{16})/)[1] };
  });

const open = usePage();

describe("worlds from the URL", () => {
  for (const run of pinned) {
    test(run.args.join(" "), async () => {
      const page = await open(query(run.args));
      assert.equal(await stoppedHash(page), run.hash);
      assert.equal(runnerHash(run.args), run.hash);
      assert.deepEqual(page.problems, []);
      await closePage(page);
    });
  }
});

describe("step values from the controls", () => {
  test("scroll bars, radio buttons and one step give the runner's world", async () => {
    // --randomize-seed 5 --method roulette --evaporation 0.15 --angle 170 --steps 400, set by
    // hand: the keys move the bars, a click picks the method, 400 clicks on "one step".
    const page = await open("?randomize-seed=5&steps=0");
    await page.focus("#SB_evapo");
    for (const key of ["Home", ...Array(3).fill("PageDown")]) await page.keyboard.press(key);
    await page.focus("#TrB_thresh");
    for (const key of ["End", ...Array(10).fill("ArrowLeft")]) await page.keyboard.press(key);
    await page.click("#rb_rulette");
    assert.equal(await page.textContent("#Lbl_evapo"), "0.15");
    assert.equal(await page.textContent("#Lbl_B"), "170 \u00B0");
    await page.evaluate(() => {
      for (let i = 0; i < 400; ++i) document.getElementById("B_oneStep").click();
    });
    assert.equal(await page.textContent("#lbl_Steps"), "399");
    const want = runnerHash(["--randomize-seed", "5", "--method", "roulette", "--evaporation",
      "0.15", "--angle", "170", "--steps", "400"]);
    await page.waitForFunction((h) => document.getElementById("hash").textContent === h, want);
    assert.deepEqual(page.problems, []);
    await closePage(page);
  });
});

describe("painting", () => {
  // Strokes in panel pixels: a press, moves, a release. The press paints nothing.
  const strokes = [
    { button: "left", points: [[10, 10], [15, 12], [21, 14], [30, 20], [45, 33], [403, 403]] },
    { button: "right", points: [[20, 20], [21, 14], [15, 12], [3, 3]] },
    { button: "left", points: [[200, 200], [202, 199], [209, 197], [215, 190], [221, 181]] },
  ];


  test("a mouse's strokes give the module's paint", async () => {
    const page = await open("?randomize-seed=3&steps=40");
    const before = await stoppedHash(page);
    const box = await page.locator("#ZeichenPanel").boundingBox();
    for (const { button, points } of strokes) {
      const [first, ...rest] = points;
      await page.mouse.move(box.x + first[0] + 0.5, box.y + first[1] + 0.5);
      await page.mouse.down({ button });
      for (const [x, y] of rest) await page.mouse.move(box.x + x + 0.5, box.y + y + 0.5);
      await page.mouse.up({ button });
    }
    const want = moduleHash(3, 40, strokes);
    assert.notEqual(want, before);
    await page.waitForFunction((h) => document.getElementById("hash").textContent === h, want);
    assert.deepEqual(page.problems, []);
    await closePage(page);
  });

  test("dispatched touch pointer events paint as the left button", async () => {
    const page = await open("?randomize-seed=3&steps=40");
    await stoppedHash(page);
    const touches = strokes.map(({ points }) => ({ button: "left", points }));
    await page.evaluate((strokes) => {
      const panel = document.getElementById("ZeichenPanel");
      const rect = panel.getBoundingClientRect();
      const send = (type, [x, y], buttons) =>
        panel.dispatchEvent(new PointerEvent(type, {
          bubbles: true, pointerId: 7, pointerType: "touch", isPrimary: true,
          button: type === "pointermove" ? -1 : 0, buttons,
          clientX: rect.left + x + 0.5, clientY: rect.top + y + 0.5,
        }));
      for (const { points } of strokes) {
        send("pointerdown", points[0], 1);
        for (const point of points.slice(1)) send("pointermove", point, 1);
        send("pointerup", points[points.length - 1], 0);
      }
    }, touches);
    const want = moduleHash(3, 40, touches);
    await page.waitForFunction((h) => document.getElementById("hash").textContent === h, want);
    assert.deepEqual(page.problems, []);
    await closePage(page);
  });

  test("a press and a release without a move paint nothing; a drag from outside neither", async () => {
    const page = await open("?randomize-seed=3&steps=40");
    const before = await stoppedHash(page);
    const box = await page.locator("#ZeichenPanel").boundingBox();
    await page.mouse.move(box.x + 50.5, box.y + 50.5);
    await page.mouse.down();
    await page.mouse.up();
    await page.mouse.move(box.x - 20, box.y + 60);
    await page.mouse.down();
    await page.mouse.move(box.x + 60.5, box.y + 60.5);
    await page.mouse.move(box.x + 90.5, box.y + 60.5);
    await page.mouse.up();
    await page.evaluate(() => new Promise(requestAnimationFrame));
    assert.equal(await page.textContent("#hash"), before);
    await closePage(page);
  });
});
