// SPDX-License-Identifier: MIT
// What the page's tests share: the site served on loopback by a small static server in this
// process, and Debian's Chromium, headless, driven by playwright-core. Nothing is downloaded:
// playwright-core is pointed at /usr/bin/chromium and its own browsers are never fetched.
import { execFileSync } from "node:child_process";
import { createServer } from "node:http";
import { readFile } from "node:fs/promises";
import { extname, join, normalize, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import { after, before } from "node:test";
import { chromium } from "playwright-core";

export const root = resolve(fileURLToPath(new URL("../..", import.meta.url)));
export const site = resolve(process.env.AMBREVIL_WEB_SITE ?? join(root, "build-web/site"));
export const runner = process.env.AMBREVIL_SIM ?? join(root, "build/src/cli/ambrevil-sim");

// The runner's output for Args, and the hash its summary line prints.
export const run = (args) => execFileSync(runner, args, { encoding: "utf8" });
export const hashOf = (summary) => summary.match(/hash ([0-9a-f]{16})/)[1];
export const runnerHash = (args) => hashOf(run(args));

// The Python module's hash for the world of --randomize-seed Seed after Steps steps, painted by
// Strokes (panel pixels; each stroke's first point is the press, which paints nothing): a third
// front end to hold the page's painting to.
const pythonPath = process.env.AMBREVIL_PYTHONPATH ?? join(root, "build/python");
export function moduleHash(seed, steps, strokes) {
  const script = [
    "import json, sys, ambrevil",
    `w = ambrevil.World(randomize_seed=${seed})`,
    `w.step(${steps})`,
    "for s in json.loads(sys.argv[1]):",
    "    for x, y in s['points'][1:]:",
    "        w.paint(x, y, s['button'])",
    "print(w.hash())",
  ].join("\n");
  return execFileSync("/usr/bin/python3", ["-c", script, JSON.stringify(strokes)], {
    encoding: "utf8",
    env: { ...process.env, PYTHONPATH: pythonPath },
  }).trim();
}

export const chromiumPath = process.env.AMBREVIL_CHROMIUM ?? "/usr/bin/chromium";

// Flags for a closed network: no background fetches, no updates, no sign-in.
export const chromiumFlags = [
  "--headless",
  "--no-sandbox",
  "--disable-gpu",
  "--disable-quic",
  "--no-first-run",
  "--disable-background-networking",
  "--disable-component-update",
  "--disable-sync",
];

const types = {
  ".html": "text/html; charset=utf-8",
  ".js": "text/javascript; charset=utf-8",
  ".css": "text/css; charset=utf-8",
  ".wasm": "application/wasm",
  ".png": "image/png",
};

// Serves Site on 127.0.0.1 at a free port; resolves to { url, close }.
export function serve(dir = site) {
  const server = createServer(async (request, response) => {
    const path = decodeURIComponent(new URL(request.url, "http://localhost").pathname);
    const file = normalize(join(dir, path.endsWith("/") ? `${path}index.html` : path));
    if (!file.startsWith(dir)) {
      response.writeHead(403).end();
      return;
    }
    try {
      const body = await readFile(file);
      response.writeHead(200, { "content-type": types[extname(file)] ?? "application/octet-stream" });
      response.end(body);
    } catch {
      response.writeHead(404).end();
    }
  });
  return new Promise((done) => {
    server.listen(0, "127.0.0.1", () => {
      const { port } = server.address();
      done({ url: `http://127.0.0.1:${port}/`, close: () => new Promise((r) => server.close(r)) });
    });
  });
}

// Launches the browser; every page gets a fresh context (an empty profile).
export async function launch() {
  return chromium.launch({ executablePath: chromiumPath, args: chromiumFlags, headless: true });
}

// Opens the page at Url + Query and waits for its first world; page.problems collects console
// errors and page errors. Without Options, one page of one context serves every call in turn
// (a navigation is much cheaper than a new context); with Options (locale, viewport), the page
// gets a context of its own. closePage ends what openPage began.
const shared = new WeakMap();
export async function openPage(browser, url, query = "", options = null) {
  let page;
  if (options) {
    page = await (await browser.newContext({ acceptDownloads: true, ...options })).newPage();
    page.ownContext = true;
  } else {
    page = shared.get(browser);
    if (!page) {
      page = await (await browser.newContext({ acceptDownloads: true })).newPage();
      shared.set(browser, page);
    }
  }
  if (!page.problems) {
    page.on("console", (message) => {
      if (message.type() === "error") page.problems.push(message.text());
    });
    page.on("pageerror", (error) => page.problems.push(String(error)));
  }
  page.problems = [];
  await page.goto(url + query);
  await page.waitForFunction(() => document.documentElement.dataset.ready === "1");
  return page;
}

export async function closePage(page) {
  if (page.ownContext) await page.context().close();
}

// The hash once the world has stopped (the page shows it then).
export async function stoppedHash(page, timeout = 60000) {
  const handle = await page.waitForFunction(
    () => document.getElementById("hash").textContent || null, null, { timeout });
  return handle.jsonValue();
}

// For a file of tests: the site served and the browser launched before its tests, both closed
// after them. Gives open(query, options), which is openPage on them.
export function usePage() {
  let server;
  let browser;
  before(async () => {
    server = await serve();
    browser = await launch();
  });
  after(async () => {
    await browser?.close();
    await server?.close();
  });
  return (query = "", options = null) => openPage(browser, server.url, query, options);
}
