// SPDX-License-Identifier: MIT
// The page in headless Chromium, photographed: node tests/web/screenshot.mjs OUT.png [QUERY]
// (tools/web-screenshot.sh builds the site and calls this).
import { launch, openPage, serve, stoppedHash } from "./harness.mjs";

const [out = "docs/web.png", query = "?randomize-seed=1&steps=300"] = process.argv.slice(2);
const server = await serve();
const browser = await launch();
const page = await openPage(browser, server.url, query, { viewport: { width: 900, height: 520 } });
await stoppedHash(page);
await page.evaluate(() => new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done))));
await page.screenshot({ path: out });
if (page.problems.length) console.error(page.problems.join("\n"));
await browser.close();
await server.close();
console.log(out);
