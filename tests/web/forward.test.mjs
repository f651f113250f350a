// SPDX-License-Identifier: MIT
// An address with many steps is reached without drawing on the way, with a progress bar, and
// can be stopped; the speed control runs from one step per frame up to as fast as it goes.
import assert from "node:assert/strict";
import { describe, test } from "node:test";
import { closePage, runnerHash, stoppedHash, usePage } from "./harness.mjs";

const open = usePage();
const drawn = (page) => page.evaluate(() => performance.getEntriesByName("first-world").length > 0);

describe("fast-forward", () => {
  test("steps=N: a progress bar, nothing drawn on the way, the runner's hash at the end", async () => {
    const args = ["--randomize-seed", "1", "--plain", "--cell-size", "2", "--agents", "10000", "--steps", "3001"];
    const page = await open("?randomize-seed=1&plain=1&cell-size=2&agents=10000&steps=3001");
    const during = await page.waitForFunction(() => {
      const progress = document.getElementById("progress");
      return progress.value > 0 && progress.value < 3001 &&
        !document.getElementById("forward").hidden && { value: progress.value, max: progress.max };
    });
    assert.equal((await during.jsonValue()).max, 3001);
    assert.equal(await drawn(page), false);
    assert.equal(await stoppedHash(page), runnerHash(args));
    assert.ok(await drawn(page));
    assert.ok(await page.evaluate(() => document.getElementById("forward").hidden));
    assert.deepEqual(page.problems, []);
    await closePage(page);
  });

  test("start / stop ends it where it is; the world is drawn and runs on from there", async () => {
    const page = await open("?randomize-seed=1&agents=2000&steps=1000000");
    await page.waitForFunction(() => document.getElementById("progress").value > 50);
    await page.click("#B_stop");
    const hash = await stoppedHash(page);
    const stopped = await page.evaluate(() => window.ambrevil.world().stepCount);
    assert.ok(stopped < 1000000);
    assert.ok(await drawn(page));
    assert.equal(hash, runnerHash(["--randomize-seed", "1", "--agents", "2000", "--steps", String(stopped)]));
    await page.click("#B_stop");
    await page.waitForFunction((n) => window.ambrevil.world().stepCount > n + 10, stopped);
    await closePage(page);
  });
});

describe("speed", () => {
  test("one step per frame at the bottom, more at the top", async () => {
    const page = await open("?randomize-seed=3&steps=0");
    await page.focus("#speed");
    await page.keyboard.press("Home");
    assert.equal(await page.getAttribute("#speed", "aria-valuetext"), "1 step per frame");
    // Steps over 20 frames while running.
    const stepsOver20Frames = () => page.evaluate(() => new Promise((done) => {
      document.getElementById("B_stop").click();
      const from = window.ambrevil.world().stepCount;
      let frames = 0;
      requestAnimationFrame(function count() {
        if (++frames < 20) return requestAnimationFrame(count);
        document.getElementById("B_stop").click();
        done(window.ambrevil.world().stepCount - from);
      });
    }));
    const slow = await stepsOver20Frames();
    assert.ok(slow >= 1 && slow <= 21, `${slow} steps`);
    await page.keyboard.press("End");
    assert.equal(await page.getAttribute("#speed", "aria-valuetext"), "as fast as it goes");
    const fast = await stepsOver20Frames();
    assert.ok(fast > 21, `${fast} steps`);
    await closePage(page);
  });
});
