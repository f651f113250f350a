// SPDX-License-Identifier: MIT
// An address with many steps is reached without drawing on the way, with a progress bar, and
// can be stopped; the page runs at the window's pace unless its speed is set.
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

// The steps a running page takes over Seconds, as steps a second, and the share of its frames
// that stepped (each is drawn).
const pace = (page, seconds) => page.evaluate((seconds) => new Promise((done) => {
  const from = window.ambrevil.world().stepCount;
  const begun = performance.now();
  let last = from;
  let frames = 0;
  let stepped = 0;
  requestAnimationFrame(function count(now) {
    const at = window.ambrevil.world().stepCount;
    frames += 1;
    if (at > last) stepped += 1;
    last = at;
    if (now - begun < seconds * 1000) return requestAnimationFrame(count);
    done({ perSecond: (at - from) / ((performance.now() - begun) / 1000), stepped: stepped / frames });
  });
}), seconds);

describe("speed", () => {
  test("a plain page runs at the window's pace: a step a millisecond, every frame drawn", async () => {
    const page = await open("");
    assert.equal(await page.inputValue("#speed"), "1000");
    const { perSecond, stepped } = await pace(page, 3);
    assert.ok(perSecond >= 600 && perSecond <= 1050, `${perSecond} steps/s`);
    assert.ok(stepped >= 0.9, `${stepped} of the frames stepped`);
    assert.equal(new URL(page.url()).search, "");
    await closePage(page);
  });

  test("slower, faster and as fast as it goes, from the list and from the address", async () => {
    const page = await open("?randomize-seed=3&speed=100");
    assert.equal(await page.inputValue("#speed"), "100");
    const slow = await pace(page, 2);
    assert.ok(slow.perSecond >= 60 && slow.perSecond <= 110, `${slow.perSecond} steps/s`);
    await page.selectOption("#speed", "max");
    assert.equal(await page.textContent("#speed option:checked"), "as fast as it goes");
    const fast = await pace(page, 2);
    assert.ok(fast.perSecond > 3000, `${fast.perSecond} steps/s`);
    await closePage(page);
  });
});
