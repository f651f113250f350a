// SPDX-License-Identifier: MIT
// The window's controls in the page: each does what the window's does.
import assert from "node:assert/strict";
import { describe, test } from "node:test";
import { closePage, runnerHash, stoppedHash, usePage } from "./harness.mjs";

const open = usePage();

const world = (page) => page.evaluate(() => window.ambrevil.world());
const text = (page, selector) => page.textContent(selector);
const value = (page, selector) => page.inputValue(selector);
const checked = (page, selector) => page.isChecked(selector);
const scrollValue = (page, id) =>
  page.evaluate((id) => Number(document.getElementById(id).getAttribute("aria-valuenow")), id);

// Puts Typed into a field at once, as pasting does: one change.
const type = (page, selector, typed) => page.fill(selector, typed);

describe("at start", () => {
  test("the window's starting values, running", async () => {
    const page = await open();
    assert.equal(await text(page, "#Lbl_B"), "45 \u00B0");
    assert.equal(await text(page, "#Lbl_wiggle"), "25 \u00B0");
    assert.equal(await text(page, "#Lbl_strenght"), "50");
    assert.equal(await text(page, "#Lbl_evapo"), "0.5");
    assert.ok(await checked(page, "#rb_hill"));
    assert.ok(!(await checked(page, "#rb_rulette")));
    assert.ok(await checked(page, "#CB_setupMode"));
    assert.ok(!(await checked(page, "#CB_mCent")));
    assert.equal(await value(page, "#Edit_anzAg"), "200");
    assert.equal(await value(page, "#Edit_size"), "6");
    const first = await world(page);
    assert.deepEqual([first.columns, first.rows, first.agents, first.setupMode], [67, 67, 200, true]);
    // Running: the step counter moves and the speed is shown, not the hash.
    await page.waitForFunction(() => Number(document.getElementById("lbl_Steps").textContent) > 20);
    await page.waitForFunction(() => document.getElementById("rate").textContent !== "");
    assert.equal(await text(page, "#hash"), "");
    assert.deepEqual(page.problems, []);
    await closePage(page);
  });

  test("a decimal comma and thousands stops where the locale has them", async () => {
    const page = await open("?randomize-seed=3&steps=0", { locale: "de-DE" });
    assert.equal(await text(page, "#Lbl_evapo"), "0,5");
    await page.focus("#SB_evapo");
    await page.keyboard.press("ArrowLeft");
    assert.equal(await text(page, "#Lbl_evapo"), "0,49");
    // The label's text is what the step reads: the runner's world for --evaporation 0.49.
    await page.evaluate(() => {
      for (let i = 0; i < 30; ++i) document.getElementById("B_oneStep").click();
    });
    const want = runnerHash(["--randomize-seed", "3", "--evaporation", "0.49", "--steps", "30"]);
    await page.waitForFunction((h) => document.getElementById("hash").textContent === h, want);
    // The spinner writes 1000 and more with the thousands separator, and a setup still reads it.
    await type(page, "#Edit_anzAg", "980");
    await page.click("#UpD_nrAgs button[aria-label=up]");
    assert.equal(await value(page, "#Edit_anzAg"), "1.000");
    await page.click("#B_setup");
    assert.equal((await world(page)).agents, 1000);
    assert.deepEqual(page.problems, []);
    await closePage(page);
  });
});

describe("buttons", () => {
  test("start / stop twice runs on from where it stopped; one step runs one", async () => {
    const page = await open("?randomize-seed=2");
    await page.waitForFunction(() => window.ambrevil.world().stepCount > 10);
    await page.click("#B_stop");
    const hash = await stoppedHash(page);
    const stopped = await world(page);
    await page.waitForTimeout(200);
    assert.equal((await world(page)).stepCount, stopped.stepCount);
    assert.equal(await text(page, "#rate"), "");
    await page.click("#B_oneStep");
    const one = await world(page);
    assert.equal(one.stepCount, stopped.stepCount + 1);
    assert.equal(await text(page, "#lbl_Steps"), String(stopped.stepCount));
    assert.notEqual(one.hash, hash);
    await page.click("#B_stop");
    await page.waitForFunction((n) => window.ambrevil.world().stepCount > n + 5, one.stepCount);
    assert.equal(await text(page, "#hash"), "");
    await closePage(page);
  });

  test("a hidden page does not step; shown again, it runs on", async () => {
    const page = await open();
    await page.waitForFunction(() => window.ambrevil.world().stepCount > 5);
    const hide = (hidden) =>
      page.evaluate((hidden) => {
        Object.defineProperty(document, "hidden", { value: hidden, configurable: true });
        document.dispatchEvent(new Event("visibilitychange"));
      }, hidden);
    await hide(true);
    await page.evaluate(() => new Promise(requestAnimationFrame));
    const hidden = (await world(page)).stepCount;
    await page.waitForTimeout(300);
    assert.equal((await world(page)).stepCount, hidden);
    await hide(false);
    await page.waitForFunction((n) => window.ambrevil.world().stepCount > n, hidden);
    await closePage(page);
  });

  test("new Setup builds from the fields, check boxes and spinners; stopped, it stays still", async () => {
    const page = await open("?randomize-seed=4&steps=0");
    await type(page, "#Edit_anzAg", "50");
    await type(page, "#Edit_size", "9");
    await page.click("#UpD_cellSc button[aria-label=up]"); // 10
    await page.click("#UpD_cellSc button[aria-label=up]"); // 11, kept at 10 by the field
    assert.equal(await value(page, "#Edit_size"), "10");
    await page.click("#CB_setupMode");
    await page.click("#rb_hill");
    await page.click("#B_setup");
    const built = await world(page);
    assert.deepEqual([built.agents, built.cellSize, built.columns, built.rows, built.setupMode],
      [50, 10, 40, 40, false]);
    assert.equal(built.stepCount, 0);
    // Without setup mode the setup chooses the roulette wheel, whatever was chosen before.
    assert.ok(await checked(page, "#rb_rulette"));
    await page.waitForTimeout(200);
    assert.equal((await world(page)).stepCount, 0);
    assert.equal(await text(page, "#hash"), built.hash);
    // Setup mode again: hill climbing.
    await page.click("#CB_setupMode");
    await page.click("#rb_rulette");
    await page.click("#B_setup");
    assert.ok(await checked(page, "#rb_hill"));
    assert.ok((await world(page)).setupMode);
    await closePage(page);
  });

  test("agents that know the centre make another world", async () => {
    const page = await open("?randomize-seed=4&steps=0");
    await page.click("#B_setup");
    await page.click("#B_oneStep");
    const plainHash = (await world(page)).hash;
    const other = await open("?randomize-seed=4&steps=0", {});
    await other.click("#CB_mCent");
    await other.click("#B_setup");
    await other.click("#B_oneStep");
    assert.notEqual((await world(other)).hash, plainHash);
    await closePage(page);
    await closePage(other);
  });

  test("reset puts every control back, and the world keeps its agents", async () => {
    const page = await open("?steps=0");
    await type(page, "#Edit_anzAg", "777");
    await type(page, "#Edit_size", "3");
    await page.click("#CB_setupMode");
    await page.click("#CB_mCent");
    await page.click("#rb_rulette");
    for (const id of ["TrB_thresh", "SB_wiggle", "SB_strenght", "SB_evapo"]) {
      await page.focus(`#${id}`);
      await page.keyboard.press("Home");
    }
    await page.click("#B_reset");
    assert.equal(await value(page, "#Edit_anzAg"), "200");
    assert.equal(await value(page, "#Edit_size"), "6");
    assert.ok(await checked(page, "#CB_setupMode"));
    assert.ok(!(await checked(page, "#CB_mCent")));
    assert.ok(await checked(page, "#rb_hill"));
    assert.deepEqual(
      [await text(page, "#Lbl_B"), await text(page, "#Lbl_wiggle"), await text(page, "#Lbl_strenght"),
        await text(page, "#Lbl_evapo")],
      ["45 \u00B0", "25 \u00B0", "50", "0.5"]);
    assert.equal((await world(page)).agents, 200);
    await closePage(page);
  });
});

describe("fields and spinners", () => {
  test("the cell-size field keeps 1 .. 10", async () => {
    const page = await open("?steps=0");
    for (const [typed, kept] of [["15", "10"], ["0", "1"], ["-3", "1"], [" 7", " 7"], ["$B", "10"], ["0x0", "1"]]) {
      await type(page, "#Edit_size", typed);
      await page.press("#Edit_size", "Enter");
      assert.equal(await value(page, "#Edit_size"), kept, `typed '${typed}'`);
    }
    // A 1 lies below the spinner's range: a setup takes the spinner's last position.
    await type(page, "#Edit_size", "0");
    await page.press("#Edit_size", "Enter");
    assert.equal(await value(page, "#Edit_size"), "1");
    await page.click("#B_setup");
    assert.equal((await world(page)).cellSize, 6);
    assert.deepEqual(page.problems, []);
    await closePage(page);
  });

  test("the agents' spinner steps by 20 within 1 .. 10000", async () => {
    const page = await open("?steps=0");
    const up = "#UpD_nrAgs button[aria-label=up]";
    const down = "#UpD_nrAgs button[aria-label=down]";
    await page.click(up);
    assert.equal(await value(page, "#Edit_anzAg"), "220");
    await type(page, "#Edit_anzAg", "20");
    await page.click(down);
    assert.equal(await value(page, "#Edit_anzAg"), "1");
    await page.click(up);
    assert.equal(await value(page, "#Edit_anzAg"), "21");
    await type(page, "#Edit_anzAg", "9990");
    await page.click(up);
    assert.equal(await value(page, "#Edit_anzAg"), "10,000");
    await page.click(up);
    assert.equal(await value(page, "#Edit_anzAg"), "10,000");
    // The keys step it too.
    await page.focus("#Edit_anzAg");
    await page.keyboard.press("ArrowDown");
    assert.equal(await value(page, "#Edit_anzAg"), "9,980");
    // Text that is no whole number in range leaves the last position to the setup.
    for (const typed of ["0", "20000", "abc"]) {
      await type(page, "#Edit_anzAg", typed);
      await page.click("#B_setup");
      assert.equal((await world(page)).agents, 9980, `typed '${typed}'`);
    }
    await closePage(page);
  });
});

describe("scroll bars", () => {
  test("arrows, trough and keys move them; their labels follow", async () => {
    const page = await open("?steps=0");
    const bar = page.locator("#TrB_thresh");
    const box = await bar.boundingBox();
    await page.click("#TrB_thresh .sb-right");
    assert.equal(await scrollValue(page, "TrB_thresh"), 46);
    await page.click("#TrB_thresh .sb-left");
    await page.click("#TrB_thresh .sb-left");
    assert.equal(await scrollValue(page, "TrB_thresh"), 44);
    // The trough, right of the thumb: a large step of 5.
    await page.mouse.click(box.x + box.width - 20, box.y + box.height / 2);
    assert.equal(await scrollValue(page, "TrB_thresh"), 49);
    assert.equal(await text(page, "#Lbl_B"), "49 \u00B0");
    await page.focus("#TrB_thresh");
    await page.keyboard.press("End");
    assert.equal(await text(page, "#Lbl_B"), "180 \u00B0");
    await page.keyboard.press("Home");
    assert.equal(await text(page, "#Lbl_B"), "0 \u00B0");
    // The thumb drags.
    const thumb = await page.locator("#SB_wiggle .sb-thumb").boundingBox();
    await page.mouse.move(thumb.x + thumb.width / 2, thumb.y + thumb.height / 2);
    await page.mouse.down();
    await page.mouse.move(thumb.x + 300, thumb.y + thumb.height / 2);
    await page.mouse.up();
    assert.equal(await text(page, "#Lbl_wiggle"), "180 \u00B0");
    await page.focus("#SB_strenght");
    await page.keyboard.press("Home");
    assert.equal(await text(page, "#Lbl_strenght"), "0");
    await page.focus("#SB_evapo");
    const labels = [];
    for (const position of [0, 1, 10, 99, 100]) {
      await page.keyboard.press("Home");
      for (let i = 0; i < position; ++i) await page.keyboard.press("ArrowRight");
      labels.push(await text(page, "#Lbl_evapo"));
    }
    assert.deepEqual(labels, ["0", "0.01", "0.1", "0.99", "1"]);
    await closePage(page);
  });
});
