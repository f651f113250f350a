// SPDX-License-Identifier: MIT
// The address is the world on show: whenever the world stops, or a value or the setup changes,
// it is replaced (no history entry per step) by one that opens the same world at the same step.
// Every setup reseeds from a fixed seed (the URL's, or one drawn for it, as the runner draws one
// from the clock), so that the address can name it; the generator's state before the setup
// goes with it. A world painted on, opened from a state, or stepped with values that changed
// after it had run, is more than an address can say: the page says so and offers the state.
// The URL's values take the runner's option names (?randomize-seed=9&plain=1&cell-size=4...).
import { $ } from "./dom.js";
import { checkSpeed } from "./speed.js";

export const drawnSeed = () => crypto.getRandomValues(new Uint32Array(1))[0];

// The world on show can no longer be named by an address, for Why.
export function cannotCarry(state, why) {
  if (!state.shown.why) state.shown.why = why;
  state.shown.due = true;
}

// The values of the page's own, beside the world's: each one's check.
const pageValues = { speed: checkSpeed, embed: () => "" };

// The URL's values, each checked by the app layer's table or as the page's own; gives
// { values, problems }.
export function readUrl(engine, search) {
  const values = new Map();
  const problems = [];
  for (const [name, value] of new URLSearchParams(search)) {
    if (name === "embed") continue; // read before the page is built
    let why = Object.hasOwn(pageValues, name) ? pageValues[name](value) : engine.checkSetting(name, value);
    if (why.startsWith(`${name}: unknown;`)) why += `, ${Object.keys(pageValues).join(", ")}`;
    if (why) problems.push(why);
    else if (engine.isFlag(name)) values.set(name, value !== "0");
    else values.set(name, value);
  }
  return { values, problems };
}

export function createAddress({ engine, state, form, speed }) {
  const { start, defaultPanel } = form;
  const methodName = (method) =>
    method === engine.rouletteWheel ? "roulette" : method === engine.hillClimbing ? "hill" : "none";

  // The query that opens the world on show: the values that differ from the page's own, the
  // seeds, and the step count.
  function addressQuery() {
    const { shown } = state;
    const query = new URLSearchParams();
    const put = (name, value, fallback) => value !== fallback && query.set(name, String(value));
    const build = shown.build;
    query.set("randomize-seed", String(shown.randomizeSeed));
    put("seed", shown.seed, 0);
    put("agents", build.agents, start.agents);
    put("cell-size", build.cellSize, start.cellSize);
    put("plain", build.setupMode ? 0 : 1, 0);
    put("knows-center", build.knowsCenter ? 1 : 0, 0);
    put("width", build.width, defaultPanel.width);
    put("height", build.height, defaultPanel.height);
    const step = shown.stepValues ? JSON.parse(shown.stepValues) : form.stepValuesNow();
    put("angle", step.angle, start.threshold);
    put("wiggle", step.wiggle, start.wiggle);
    put("mark", Number(step.mark), start.strength);
    put("evaporation", step.evaporation, form.startEvaporation());
    put("method", methodName(step.method), methodName(engine.methodAfterSetup(build.setupMode)));
    put("speed", speed.name(), null);
    query.set("steps", String(engine.stepCount()));
    return query.toString();
  }

  function update() {
    const { shown, embedded } = state;
    shown.due = false;
    $("copy_link").disabled = Boolean(shown.why);
    if (shown.why) {
      $("link_note").textContent =
        `No address can carry this world (${shown.why}); "download state" keeps it.`;
      if (location.search) history.replaceState(null, "", location.pathname + (embedded ? "?embed=1" : ""));
      $("full_page").href = location.pathname;
      return;
    }
    if ($("link_note").dataset.for !== location.search) $("link_note").textContent = "";
    const query = addressQuery();
    const address = `${location.pathname}?${embedded ? "embed=1&" : ""}${query}`;
    if (address !== location.pathname + location.search) history.replaceState(null, "", address);
    $("full_page").href = `${location.pathname}?${query}`;
  }

  $("copy_link").addEventListener("click", async () => {
    update();
    const note = $("link_note");
    note.dataset.for = location.search;
    try {
      await navigator.clipboard.writeText(location.href);
      note.textContent = "Link copied.";
    } catch {
      note.textContent = `The browser did not let the page copy; the address is ${location.href}`;
    }
  });

  return {
    update,
    // Before a new Setup: a fresh randomize seed unless the URL fixed it, the generator where it
    // is.
    reseed() {
      if (!state.seeds.fixed) state.seeds.value = drawnSeed();
      engine.setSeeds(engine.generatorState(), state.seeds.value);
    },
  };
}
