// SPDX-License-Identifier: MIT
// The page in headless Chromium, photographed:
//   node tests/web/screenshot.mjs OUT.png [QUERY] [WIDTHxHEIGHT] [touch]
// (tools/web-screenshot.sh builds the site and calls this). The whole page is taken; with
// "touch", what a phone or a tablet shows at once (a whole-page picture would drop the touch
// screen's emulation for its taking).
import { launch, openPage, serve, stoppedHash } from "./harness.mjs";

const [out = "docs/web.png", query = "?randomize-seed=1&steps=300", size = "1280x760", touch] =
  process.argv.slice(2);
const [width, height] = size.split("x").map(Number);
const options = { viewport: { width, height } };
if (touch === "touch") Object.assign(options, { hasTouch: true, isMobile: true });
const server = await serve();
const browser = await launch();
const page = await openPage(browser, server.url, query, options);
await stoppedHash(page);
await page.evaluate(() => new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done))));
await page.screenshot({ path: out, fullPage: touch !== "touch" });
if (page.problems.length) console.error(page.problems.join("\n"));
await browser.close();
await server.close();
console.log(out);
