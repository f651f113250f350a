// SPDX-License-Identifier: MIT
// The address is the world on show: after values change, steps run or a new Setup, a fresh page
// opened at the address, and the runner given its values, show the same hash; a world that no
// address can carry says so.
import assert from "node:assert/strict";
import { describe, test } from "node:test";
import { closePage, runnerHash, stoppedHash, usePage } from "./harness.mjs";

const open = usePage();
const stepCount = (page) => page.evaluate(() => window.ambrevil.world().stepCount);

// The address's query once it names the step the stopped world is at.
async function addressOf(page) {
  await page.waitForFunction(() =>
    new URLSearchParams(location.search).get("steps") === String(window.ambrevil.world().stepCount));
  return new URL(page.url()).search;
}

// The hash on show once it is that of the world as it now stands (the page shows it a frame
// after a step).
async function shownHash(page) {
  await page.waitForFunction(() =>
    document.getElementById("hash").textContent === window.ambrevil.world().hash);
  return page.textContent("#hash");
}

// The runner's arguments for a query: the same names, flags without a value; the speed is the
// page's alone.
const runnerArgs = (query) =>
  [...new URLSearchParams(query)].flatMap(([name, value]) => {
    if (name === "speed") return [];
    return name === "plain" || name === "knows-center" ? [`--${name}`] : [`--${name}`, value];
  });

// The hash of a fresh page (a context of its own) at Query, and the runner's for the same values.
async function elsewhere(query) {
  const page = await open(query, { viewport: { width: 1280, height: 800 } });
  const hash = await stoppedHash(page);
  assert.deepEqual(page.problems, []);
  await closePage(page);
  return { page: hash, runner: runnerHash(runnerArgs(query)) };
}

describe("the address opens the world on show", () => {
  test("values changed, then steps run and stopped", async () => {
    const page = await open("?randomize-seed=6&steps=0");
    await page.focus("#SB_evapo");
    for (let i = 0; i < 3; ++i) await page.keyboard.press("ArrowLeft");
    await page.focus("#TrB_thresh");
    for (let i = 0; i < 2; ++i) await page.keyboard.press("ArrowRight");
    await page.click("#rb_rulette");
    await page.selectOption("#speed", "300");
    await page.click("#B_stop");
    await page.waitForFunction(() => window.ambrevil.world().stepCount > 40);
    await page.click("#B_stop");
    const hash = await stoppedHash(page);
    const query = await addressOf(page);
    const values = Object.fromEntries(new URLSearchParams(query));
    assert.deepEqual(values, { "randomize-seed": "6", angle: "47", evaporation: "0.47",
      method: "roulette", speed: "300", steps: String(await stepCount(page)) });
    assert.deepEqual(await elsewhere(query), { page: hash, runner: hash });
    await closePage(page);
  });

  test("a new Setup: its values and the generator's state before it", async () => {
    const page = await open("?randomize-seed=6&steps=0");
    for (let i = 0; i < 5; ++i) await page.click("#B_oneStep");
    await page.fill("#Edit_anzAg", "300");
    await page.uncheck("#CB_setupMode");
    await page.click("#B_setup");
    for (let i = 0; i < 20; ++i) await page.keyboard.press("Alt+N");
    const hash = await shownHash(page);
    const query = await addressOf(page);
    const values = new URLSearchParams(query);
    assert.equal(values.get("agents"), "300");
    assert.equal(values.get("plain"), "1");
    assert.equal(values.get("steps"), "20");
    assert.match(values.get("seed"), /^[1-9][0-9]*$/);
    assert.deepEqual(await elsewhere(query), { page: hash, runner: hash });
    await closePage(page);
  });

  test("a page opened with no address: the seed it drew is in the address", async () => {
    const page = await open("");
    await page.waitForFunction(() => window.ambrevil.world().stepCount > 10);
    await page.click("#B_stop");
    const hash = await stoppedHash(page);
    const query = await addressOf(page);
    assert.match(query, /^\?randomize-seed=[0-9]+&steps=[0-9]+$/);
    assert.deepEqual(await elsewhere(query), { page: hash, runner: hash });
    await closePage(page);
  });

  // An address the page was opened with comes back the same, less its defaults.
  const opened = [
    "?randomize-seed=8&seed=12345&cell-size=7&evaporation=0.95&method=none&steps=30",
    "?randomize-seed=10&agents=500&cell-size=3&plain=1&width=300&height=200&mark=100&evaporation=0.85&steps=30",
    "?randomize-seed=4&knows-center=1&wiggle=0&method=roulette&speed=max&steps=30",
    "?randomize-seed=4&speed=10&steps=30",
  ];
  for (const query of opened) {
    test(`opened at ${query}`, async () => {
      const page = await open(query);
      await stoppedHash(page);
      assert.equal(await addressOf(page), query);
      assert.equal(await page.inputValue("#speed"), new URLSearchParams(query).get("speed") ?? "1000");
      await closePage(page);
    });
  }

  test("copy link copies the address", async () => {
    const page = await open("?randomize-seed=2&steps=7", { viewport: { width: 1280, height: 800 } });
    await page.context().grantPermissions(["clipboard-read", "clipboard-write"]);
    await stoppedHash(page);
    await addressOf(page);
    await page.click("#copy_link");
    await page.waitForFunction(() => document.getElementById("link_note").textContent === "Link copied.");
    assert.equal(await page.evaluate(() => navigator.clipboard.readText()), page.url());
    await closePage(page);
  });
});

describe("a world no address can carry", () => {
  const cases = [
    { name: "painted on", why: "it was painted on", carried: "", change: async (page) => {
      const box = await page.locator("#ZeichenPanel").boundingBox();
      await page.mouse.move(box.x + 100, box.y + 100);
      await page.mouse.down();
      await page.mouse.move(box.x + 120, box.y + 110);
      await page.mouse.up();
    } },
    { name: "step values changed after it ran", why: "its step values changed after it had run",
      carried: "&wiggle=26", change: async (page) => {
        await page.focus("#SB_wiggle");
        await page.keyboard.press("ArrowRight");
        await page.click("#B_oneStep");
      } },
  ];
  for (const { name, why, carried, change } of cases) {
    test(name, async () => {
      const page = await open("?randomize-seed=2&steps=5");
      await stoppedHash(page);
      await addressOf(page);
      await change(page);
      await page.waitForFunction(() => document.getElementById("copy_link").disabled);
      assert.equal(await page.textContent("#link_note"),
        `No address can carry this world (${why}); "download state" keeps it.`);
      assert.equal(new URL(page.url()).search, "");
      // A new Setup is a world an address carries again, with the values that will run it.
      await page.click("#B_setup");
      await page.waitForFunction(() => !document.getElementById("copy_link").disabled);
      assert.match(await addressOf(page), new RegExp(`^\\?randomize-seed=2&seed=[0-9]+${carried}&steps=0$`));
      await closePage(page);
    });
  }
});
