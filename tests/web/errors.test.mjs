// SPDX-License-Identifier: MIT
// Bad input in the page: each gets its message, and what runs goes on as it was.
import assert from "node:assert/strict";
import { describe, test } from "node:test";
import { closePage, launch, serve, usePage } from "./harness.mjs";

const open = usePage();

const world = (page) => page.evaluate(() => window.ambrevil.world());
const message = (page) => page.textContent("#error_message");
const boxOpen = (page) => page.evaluate(() => document.getElementById("error").open);

describe("the cell-size field", () => {
  test("a text that is no whole number opens the box with the window's message", async () => {
    const page = await open();
    for (const [typed, shown] of [
      ["abc", "'abc' is not a valid integer value."],
      ["", "'' is not a valid integer value."],
      ["7 ", "'7 ' is not a valid integer value."],
      ["99999999999", "'99999999999' is not a valid integer value."],
    ]) {
      await page.fill("#Edit_size", typed);
      await page.press("#Edit_size", "Enter");
      assert.ok(await boxOpen(page), `typed '${typed}'`);
      assert.equal(await message(page), shown);
      assert.equal(await page.inputValue("#Edit_size"), typed);
      // The world steps on behind the box.
      const before = (await world(page)).stepCount;
      await page.waitForFunction((n) => window.ambrevil.world().stepCount > n, before);
      await page.click("#error_ok");
      assert.ok(!(await boxOpen(page)));
    }
    await page.click("#B_setup");
    assert.equal((await world(page)).cellSize, 6);
    assert.deepEqual(page.problems, []);
    await closePage(page);
  });

  test("typing opens no box: the text is checked on Enter, on leaving the field and by the spinner", async () => {
    const page = await open("?steps=0");
    await page.click("#Edit_size", { clickCount: 3 });
    for (const key of "4.5") {
      await page.keyboard.type(key);
      assert.ok(!(await boxOpen(page)), `after '${key}'`);
    }
    await page.keyboard.press("Enter");
    assert.equal(await message(page), "'4.5' is not a valid integer value.");
    await page.click("#error_ok");
    // Leaving the field checks what Enter checked already no second time.
    await page.keyboard.press("Tab");
    assert.ok(!(await boxOpen(page)));
    await page.fill("#Edit_size", "15");
    assert.equal(await page.inputValue("#Edit_size"), "15");
    await page.keyboard.press("Tab");
    assert.ok(await page.evaluate(() => document.activeElement.id !== "Edit_size"));
    assert.equal(await page.inputValue("#Edit_size"), "10");
    await page.fill("#Edit_size", "-3");
    await page.click("#UpD_cellSc button[aria-label=up]");
    assert.equal(await page.inputValue("#Edit_size"), "7");
    // Leaving the field for a button.
    await page.fill("#Edit_size", "x");
    await page.click("#B_setup");
    assert.equal(await message(page), "'x' is not a valid integer value.");
    assert.deepEqual(page.problems, []);
    await closePage(page);
  });
});

describe("the URL", () => {
  const defaultWorld = { columns: 67, rows: 67, agents: 200, setupMode: true, cellSize: 6 };
  const cases = [
    ["agents=0", "agents: expected a whole number from 1 to 1000000, got '0'"],
    ["cell-size=4x", "cell-size: expected a whole number from 2 to 20, got '4x'"],
    ["evaporation=1.5", "evaporation: expected a decimal from 0 to 1 (e.g. 0.25), got '1.5'"],
    ["method=best", "method: expected hill, roulette or none, got 'best'"],
    ["plain=yes", "plain: expected 1 (on) or 0 (off), got 'yes'"],
    ["width=10&height=10&cell-size=4", "width, height, cell-size: the grid of"],
    ["dump=state.json", "dump: not a value of the page"],
    ["colour=red", /^colour: unknown; the page takes width, .*, speed, embed$/],
    ["speed=fast", "speed: expected 10, 30, 100, 300, 1000, 3000, 10000, 30000 (steps a second) or max, got 'fast'"],
  ];
  for (const [query, words] of cases) {
    test(`${query}: its message, and the default world`, async () => {
      const page = await open(`?randomize-seed=3&${query}&steps=10`);
      assert.ok(await boxOpen(page));
      const said = await message(page);
      assert.ok(words instanceof RegExp ? words.test(said) : said.startsWith(words), said);
      const built = await world(page);
      for (const [key, expected] of Object.entries(defaultWorld)) assert.equal(built[key], expected, key);
      // The default world runs, as the window's does, and its steps are not the URL's.
      await page.waitForFunction(() => window.ambrevil.world().stepCount > 10);
      await closePage(page);
    });
  }
});

describe("the WebAssembly module", () => {
  test("that cannot be loaded is said so in the page", async () => {
    const server = await serve();
    const browser = await launch();
    try {
      const page = await browser.newPage();
      await page.route("**/ambrevil.wasm", (route) => route.fulfill({ status: 404, body: "" }));
      await page.goto(server.url);
      const note = await page.waitForSelector("#load_failure", { timeout: 20000 });
      assert.match(await note.textContent(), /^The simulation could not be loaded/);
      assert.equal(await note.getAttribute("role"), "alert");
    } finally {
      await browser.close();
      await server.close();
    }
  });
});
