import { serve, launch, openPage } from "./harness.mjs";
const server = await serve(); const browser = await launch();
for (const q of ["?width=4040&height=4040&cell-size=2&agents=1000000&steps=2&randomize-seed=1", "?steps=abc", "?agents=5&agents=6&steps=0", "?plain&steps=0", "?knows-center=0&steps=0", "?cell_size=4", "?evaporation=.5&steps=1&randomize-seed=1", "?evaporation=0.123456789&steps=3&randomize-seed=1"]) {
  const t = Date.now();
  try {
    const page = await openPage(browser, server.url, q, {});
    await page.waitForFunction(() => document.getElementById("hash").textContent || document.getElementById("error").open, null, { timeout: 120000 });
    const r = await page.evaluate(() => ({ w: window.ambrevil.world(), err: document.getElementById("error").open ? document.getElementById("error_message").textContent : "", evapo: document.getElementById("Lbl_evapo").textContent, agents: document.getElementById("Edit_anzAg").value }));
    console.log(q, Date.now() - t, "ms", JSON.stringify(r), page.problems);
    await page.context().close();
  } catch (e) { console.log(q, "FAILED", e.message.split("\n")[0]); }
}
await browser.close(); await server.close();
