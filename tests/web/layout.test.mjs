// SPDX-License-Identifier: MIT
// The page on a phone and a tablet, with touch: nothing lies off to the side, the whole world is
// on screen, every control is large enough for a finger, a tap starts the world, and a finger
// paints the cell under it without scrolling the page.
import assert from "node:assert/strict";
import { describe, test } from "node:test";
import { closePage, moduleHash, stoppedHash, usePage } from "./harness.mjs";

const open = usePage();

const screens = [
  { name: "phone", viewport: { width: 390, height: 844 } },
  { name: "narrow phone", viewport: { width: 360, height: 740 } },
  { name: "tablet", viewport: { width: 820, height: 1180 } },
];
const touch = { hasTouch: true, isMobile: true, deviceScaleFactor: 2 };

// What lies where on the page: the page's widths, the world's box, and the controls too small
// for a finger (named by id or text).
const measure = (page) => page.evaluate(() => {
  const world = document.getElementById("ZeichenPanel").getBoundingClientRect();
  const targets = document.querySelectorAll(
    "button:not([hidden]), input:not([hidden]), [role=slider], label.check");
  const small = [...targets]
    .filter((element) => element.closest("dialog") === null)
    // A box or a radio button is hit through its label too.
    .map((element) => ({ element, box: (element.closest("label") ?? element).getBoundingClientRect() }))
    .filter(({ box }) => box.width < 24 || box.height < 24)
    .map(({ element, box }) => `${element.id || element.textContent.trim()} ${box.width}x${box.height}`);
  return {
    scrollWidth: document.documentElement.scrollWidth,
    innerWidth: window.innerWidth,
    innerHeight: window.innerHeight,
    world: { left: world.left, top: world.top, right: world.right, bottom: world.bottom },
    small,
  };
});

describe("a layout for every screen", () => {
  for (const screen of screens) {
    test(`${screen.name} ${screen.viewport.width}x${screen.viewport.height}`, async () => {
      const page = await open("?randomize-seed=4&steps=0", { viewport: screen.viewport, ...touch });
      const at = await measure(page);
      assert.ok(at.scrollWidth <= at.innerWidth, `sideways scroll: ${at.scrollWidth} > ${at.innerWidth}`);
      assert.ok(at.world.left >= 0 && at.world.top >= 0, JSON.stringify(at.world));
      assert.ok(at.world.right <= at.innerWidth && at.world.bottom <= at.innerHeight, JSON.stringify(at.world));
      // The world takes the width less the page's margins.
      assert.ok(at.world.right - at.world.left >= at.innerWidth - 20, JSON.stringify(at.world));
      assert.deepEqual(at.small, []);
      assert.equal(await page.evaluate(() => getComputedStyle(document.getElementById("ZeichenPanel")).imageRendering), "pixelated");

      await page.tap("#B_stop");
      await page.waitForFunction(() => window.ambrevil.world().stepCount > 5);
      assert.ok(await page.evaluate(() => window.ambrevil.running()));
      assert.deepEqual(page.problems, []);
      await closePage(page);
    });
  }

  test("a finger paints the cells under it, scaled, and does not scroll the page", async () => {
    const page = await open("?randomize-seed=3&steps=40", { viewport: { width: 390, height: 600 }, ...touch });
    await stoppedHash(page);
    // Scrolled a little, so that a page that scrolled under the finger would show it.
    await page.evaluate(() => window.scrollTo(0, 40));
    const box = await page.evaluate(() => {
      const r = document.getElementById("ZeichenPanel").getBoundingClientRect();
      return { x: r.left, y: r.top, width: r.width, height: r.height };
    });
    assert.ok(box.width < 400, "the world is shown scaled");
    const session = await page.context().newCDPSession(page);
    const path = Array.from({ length: 12 }, (_, i) => [0.3 + i * 0.03, 0.5 + i * 0.02]);
    const touchAt = (type, at) => session.send("Input.dispatchTouchEvent", {
      type,
      touchPoints: at ? [{ x: box.x + box.width * at[0], y: box.y + box.height * at[1], id: 1 }] : [],
    });
    await touchAt("touchStart", path[0]);
    for (const at of path.slice(1)) await touchAt("touchMove", at);
    await touchAt("touchEnd");
    assert.equal(await page.evaluate(() => window.scrollY), 40);
    // The module painted at the same cells of the world's own pixels gives the page's hash.
    const worldPixel = ([fx, fy]) => [Math.floor(404 * fx), Math.floor(404 * fy)];
    const want = moduleHash(3, 40, [{ button: "left", points: path.map(worldPixel) }]);
    await page.waitForFunction((h) => document.getElementById("hash").textContent === h, want);
    assert.deepEqual(page.problems, []);
    await closePage(page);
  });
});
