// SPDX-License-Identifier: MIT
// The embedded page (embed=1) in a 420 x 480 frame: the world as wide as the frame, no scroll
// bars, a bar that starts, steps, sets the speed and counts, the explanation closed, a link to
// the full page at the same world, and nothing for axe-core to find.
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { createRequire } from "node:module";
import { describe, test } from "node:test";
import { closePage, stoppedHash, usePage } from "./harness.mjs";

const open = usePage();
const frame = { viewport: { width: 420, height: 480 } };
const axeSource = readFileSync(createRequire(import.meta.url).resolve("axe-core/axe.min.js"), "utf8");

describe("embed=1", () => {
  test("fits a 420 x 480 frame, runs from its bar, links to the full page", async () => {
    const page = await open("?embed=1&randomize-seed=1&agents=300&speed=100&steps=30", frame);
    await stoppedHash(page);
    const at = await page.evaluate(() => {
      const world = document.getElementById("ZeichenPanel").getBoundingClientRect();
      const visible = (id) => document.getElementById(id).getClientRects().length > 0;
      return {
        scroll: [document.documentElement.scrollWidth, document.documentElement.scrollHeight],
        world: [world.width, world.bottom],
        shown: ["B_stop", "B_oneStep", "speed", "embed_steps", "full_page", "B_setup", "save_state"]
          .filter(visible),
        explained: document.getElementById("about").open,
      };
    });
    assert.deepEqual(at.scroll, [420, 480]);
    assert.ok(at.world[0] >= 400 && at.world[1] <= 480, JSON.stringify(at.world));
    assert.deepEqual(at.shown, ["B_stop", "B_oneStep", "speed", "embed_steps", "full_page"]);
    assert.equal(at.explained, false);
    await page.waitForFunction(() => document.getElementById("embed_steps").textContent === "30");
    await page.click("#B_oneStep");
    await page.waitForFunction(() => document.getElementById("embed_steps").textContent === "31");
    await page.waitForFunction(() => new URL(document.getElementById("full_page").href).search.endsWith("steps=31"));
    const full = new URL(await page.getAttribute("#full_page", "href"), page.url());
    assert.equal(full.search, "?randomize-seed=1&agents=300&speed=100&steps=31");
    assert.equal(new URL(page.url()).search, "?embed=1&randomize-seed=1&agents=300&speed=100&steps=31");
    await page.click("#B_stop");
    await page.waitForFunction(() => Number(document.getElementById("embed_steps").textContent) > 40);
    assert.deepEqual(page.problems, []);
    await closePage(page);
  });

  test("axe-core finds no violation", async () => {
    const page = await open("?embed=1&randomize-seed=1&steps=30", frame);
    await stoppedHash(page);
    await page.addScriptTag({ content: axeSource });
    const found = await page.evaluate(async () => (await window.axe.run(document, {
      runOnly: { type: "tag", values: ["wcag2a", "wcag2aa", "wcag21a", "wcag21aa", "best-practice"] },
    })).violations.map((v) => `${v.id}: ${v.nodes.map((n) => n.target.join(" ")).join(", ")}`));
    assert.deepEqual(found, []);
    await closePage(page);
  });
});
