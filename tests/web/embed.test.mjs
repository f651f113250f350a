// SPDX-License-Identifier: MIT
// The embedded page (embed=1) in a 420 x 480 frame: the world as wide as the frame, no scroll
// bars, a bar that starts, steps, sets the speed and counts, the explanation closed, a link to
// the full page at the same world, and nothing for axe-core to find; in another site's frame,
// sandboxed or not, no console error, and a word where the sandbox keeps the page from running.
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { createServer } from "node:http";
import { createRequire } from "node:module";
import { after, before, describe, test } from "node:test";
import { closePage, launch, serve, stoppedHash, usePage } from "./harness.mjs";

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

describe("in another site's frame", () => {
  // A host page on another origin (localhost against the site's 127.0.0.1) that holds Html.
  let site;
  let host;
  let browser;
  before(async () => {
    site = await serve();
    browser = await launch();
    host = createServer((request, response) => {
      const html = new URL(request.url, "http://localhost").searchParams.get("html") ?? "";
      response.writeHead(200, { "content-type": "text/html; charset=utf-8" }).end(html);
    });
    await new Promise((done) => host.listen(0, "localhost", done));
  });
  after(async () => {
    await browser?.close();
    await site?.close();
    host?.close();
  });

  const frames = [
    { sandbox: null, runs: true },
    { sandbox: "allow-scripts allow-same-origin", runs: true },
    { sandbox: "allow-scripts", runs: false },
  ];
  for (const { sandbox, runs } of frames) {
    test(sandbox ? `sandbox="${sandbox}"` : "cross-origin", async () => {
      const page = await (await browser.newContext()).newPage();
      const problems = [];
      page.on("console", (message) => message.type() === "error" && problems.push(message.text()));
      page.on("pageerror", (error) => problems.push(String(error)));
      const attribute = sandbox ? ` sandbox="${sandbox}"` : "";
      const html = `<iframe${attribute} title="Ambrevil" width="420" height="480" ` +
        `src="${site.url}?embed=1&randomize-seed=1&agents=0"></iframe>`;
      await page.goto(`http://localhost:${host.address().port}/?html=${encodeURIComponent(html)}`);
      const frame = page.frames().find((f) => f.url().startsWith(site.url));
      if (runs) {
        // The box for the bad value has the focus, as in a page of its own; Enter closes it, and
        // the window's world runs.
        await frame.waitForFunction(() => document.getElementById("error").open);
        assert.equal(await frame.evaluate(() => document.activeElement.id), "error_ok");
        await page.keyboard.press("Enter");
        await frame.waitForFunction(() => !document.getElementById("error").open);
        await frame.waitForFunction(() => window.ambrevil.world().stepCount > 10);
      } else {
        const note = await frame.waitForSelector("#no_origin");
        assert.match(await note.textContent(), /^Ambrevil cannot run in this frame: .*allow-same-origin/);
        assert.equal(await frame.evaluate(() => getComputedStyle(document.querySelector("main")).display), "none");
      }
      assert.deepEqual(problems, []);
      await page.context().close();
    });
  }
});
