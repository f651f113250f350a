// SPDX-License-Identifier: MIT
// What the page says of the world as it runs: the step count, the hash once it stops, the steps
// per second while it runs, the world's and the plot's words for a screen reader, and the step's
// counts in a live region (when the world stops or changes while stopped, and at most once a
// second while it runs).
import { $ } from "./dom.js";

export function createReadouts({ engine, state, address, plot }) {
  const panel = $("ZeichenPanel");
  const stepsLabel = $("lbl_Steps");
  const embedSteps = $("embed_steps");

  function showStepCount() {
    stepsLabel.textContent = String(engine.stepCount() - 1);
    if (state.embedded) embedSteps.textContent = String(engine.stepCount());
  }

  // The world's text alternative: what is on show, in words.
  function describeWorld() {
    const kind = engine.setupMode() ? "with nests and a resource" : "plain";
    panel.setAttribute("aria-label",
      `The world: ${engine.columns()} by ${engine.rows()} cells, ${kind}, ` +
      `${engine.agentCount().toLocaleString()} agents; dark cells hold chemical.`);
  }

  function showCounts(now, stopped) {
    const { counts, loop } = state;
    if (stopped) {
      if (counts.stoppedShown && !loop.changed) return;
      counts.stoppedShown = true;
    } else {
      counts.stoppedShown = false;
      if (now - counts.at < 1000) return;
      counts.at = now;
    }
    const searching = engine.searchingCount();
    const carrying = engine.agentCount() - searching;
    $("world_counts").textContent =
      `Step ${engine.stepCount()}: ${searching.toLocaleString()} agents searching, ` +
      `${carrying.toLocaleString()} carrying${stopped ? "; stopped" : ""}.`;
    $("plot").setAttribute("aria-label", plot.describe());
  }

  // The readouts of the frame at Now; the world's change since the last frame is then shown.
  function show(now) {
    const { loop, rate } = state;
    const stopped = !loop.running;
    // Set only when it changes: an attribute set in every frame, even to its value, costs the
    // frame a style pass.
    const pressed = String(!stopped);
    if ($("B_stop").getAttribute("aria-pressed") !== pressed) {
      $("B_stop").setAttribute("aria-pressed", pressed);
    }
    showCounts(now, stopped);
    if (stopped) {
      if (loop.changed || !loop.hashShown || state.shown.due) address.update();
      if (loop.changed || !loop.hashShown) $("hash").textContent = engine.hash();
      loop.hashShown = true;
      $("rate").textContent = "";
      if (state.embedded) embedSteps.textContent = String(engine.stepCount());
      rate.since = now;
      rate.steps = 0;
    } else {
      if (loop.hashShown) $("hash").textContent = "";
      loop.hashShown = false;
      if (now - rate.since >= 500) {
        $("rate").textContent = Math.round((rate.steps * 1000) / (now - rate.since)).toLocaleString();
        rate.since = now;
        rate.steps = 0;
      }
    }
    loop.changed = false;
  }

  return { showStepCount, describeWorld, show };
}
