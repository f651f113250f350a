// SPDX-License-Identifier: MIT
// The page for keyboards and screen readers: axe-core's WCAG 2.1 A/AA rules and best practices
// find nothing on the full page and the phone layout; the scroll bars are sliders that word their
// values as shown; start/stop says whether the world runs; the counts are read out; the keys work.
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { createRequire } from "node:module";
import { describe, test } from "node:test";
import { closePage, run, stoppedHash, usePage } from "./harness.mjs";

const open = usePage();
// axe-core from the locked npm package, put into the page; nothing is fetched at run time.
const axeSource = readFileSync(createRequire(import.meta.url).resolve("axe-core/axe.min.js"), "utf8");

// axe's violations on the page as "rule: target, target...", after Prepare(page) has run.
async function violations(page) {
  await page.addScriptTag({ content: axeSource });
  const found = await page.evaluate(async () => {
    const result = await window.axe.run(document, {
      runOnly: { type: "tag", values: ["wcag2a", "wcag2aa", "wcag21a", "wcag21aa", "best-practice"] },
    });
    return result.violations.map((v) => `${v.id}: ${v.nodes.map((n) => n.target.join(" ")).join(", ")}`);
  });
  return found;
}

const attribute = (page, id, name) =>
  page.evaluate(([id, name]) => document.getElementById(id).getAttribute(name), [id, name]);

describe("axe-core finds no violation", () => {
  const cases = [
    { name: "full page, running", query: "?randomize-seed=1", options: { viewport: { width: 1280, height: 800 } } },
    { name: "full page, stopped", query: "?randomize-seed=1&steps=50", options: { viewport: { width: 1280, height: 800 } } },
    { name: "phone", query: "?randomize-seed=1&steps=50",
      options: { viewport: { width: 390, height: 844 }, hasTouch: true, isMobile: true } },
  ];
  for (const { name, query, options } of cases) {
    test(name, async () => {
      const page = await open(query, options);
      if (query.includes("steps")) await stoppedHash(page);
      assert.deepEqual(await violations(page), []);
      await closePage(page);
    });
  }
});

describe("what a screen reader is told", () => {
  test("the sliders word their values as shown; start / stop is pressed while it runs", async () => {
    const page = await open("?randomize-seed=2&steps=0&mark=7&evaporation=0.125");
    const sliders = await page.evaluate(() =>
      [...document.querySelectorAll("[role=slider]")].map((e) => [e.id, e.getAttribute("aria-valuetext")]));
    assert.deepEqual(sliders, [["TrB_thresh", "45 \u00B0"], ["SB_wiggle", "25 \u00B0"],
      ["SB_strenght", "7"], ["SB_evapo", "0.125"]]);
    await page.focus("#SB_evapo");
    await page.keyboard.press("ArrowRight");
    assert.equal(await attribute(page, "SB_evapo", "aria-valuetext"), "0.14");
    assert.equal(await attribute(page, "B_reset", "lang"), "de");

    assert.equal(await attribute(page, "B_stop", "aria-pressed"), "false");
    await page.click("#B_stop");
    await page.waitForFunction(() => document.getElementById("B_stop").getAttribute("aria-pressed") === "true");
    await page.click("#B_stop");
    await page.waitForFunction(() => document.getElementById("B_stop").getAttribute("aria-pressed") === "false");
    await closePage(page);
  });

  test("the world's description and its counts, the runner's for the same world", async () => {
    const page = await open("?randomize-seed=1&agents=300&steps=300");
    await stoppedHash(page);
    const summary = run(["--randomize-seed", "1", "--agents", "300", "--steps", "300"]);
    const [, searching, carrying] = summary.match(/searching (\d+), carrying (\d+)/);
    await page.waitForFunction(() => document.getElementById("world_counts").textContent.startsWith("Step 300:"));
    assert.equal(await page.textContent("#world_counts"),
      `Step 300: ${searching} agents searching, ${carrying} carrying; stopped.`);
    assert.equal(await attribute(page, "world_counts", "aria-live"), "polite");
    assert.match(await attribute(page, "ZeichenPanel", "aria-label"), /67 by 67 cells, with nests and a resource, 300 agents/);
    await closePage(page);
  });

  test("every control of the window and the speed has a description, the explanation's line", async () => {
    const page = await open("?randomize-seed=2&steps=0");
    const cdp = await page.context().newCDPSession(page);
    const { root } = await cdp.send("DOM.getDocument");
    const ids = await page.evaluate(() => [...document.querySelectorAll(
      "#controls button[id], #controls input, #controls select, #controls [role=slider], #ZeichenPanel")]
      .map((e) => e.id));
    assert.ok(ids.length >= 15, ids.join(" "));
    const described = {};
    for (const id of ids) {
      const { nodeId } = await cdp.send("DOM.querySelector", { nodeId: root.nodeId, selector: `#${id}` });
      const { nodes } = await cdp.send("Accessibility.getPartialAXTree", { nodeId, fetchRelatives: false });
      described[id] = nodes[0].description?.value ?? "";
    }
    assert.deepEqual(Object.entries(described).filter(([, words]) => words.length < 10), []);
    assert.match(described.SB_evapo, /^evaporate rate: how fast chemical fades/);
    assert.match(described.speed, /1,000 is the pace of the program's window/);
    await closePage(page);
  });
});

describe("the keyboard", () => {
  test("Alt+S starts and stops, Alt+N runs one step; focus is visible", async () => {
    const page = await open("?randomize-seed=2&steps=0");
    await page.keyboard.press("Alt+N");
    await page.keyboard.press("Alt+N");
    assert.equal((await page.evaluate(() => window.ambrevil.world())).stepCount, 2);
    await page.keyboard.press("Alt+S");
    await page.waitForFunction(() => window.ambrevil.world().stepCount > 10);
    await page.keyboard.press("Alt+S");
    assert.equal(await page.evaluate(() => window.ambrevil.running()), false);
    assert.match(await page.textContent("#keys"), /Alt\s*\+\s*S start \/ stop, Alt\s*\+\s*N one step/);
    // Every tab stop is named and shows where the focus is.
    const stops = [];
    for (let i = 0; i < 16; ++i) {
      await page.keyboard.press("Tab");
      stops.push(await page.evaluate(() => {
        const e = document.activeElement;
        return { id: e.id, outline: getComputedStyle(e).outlineStyle };
      }));
    }
    assert.deepEqual(stops.filter((s) => s.outline === "none"), []);
    for (const id of ["Edit_anzAg", "Edit_size", "SB_evapo", "B_stop"])
      assert.ok(stops.some((s) => s.id === id), `${id} is no tab stop`);
    await closePage(page);
  });
});
