// SPDX-License-Identifier: MIT
// The animation loop and the fast-forward. While running, each frame runs the steps that the
// speed owes it since the last frame (at the window's pace a step for each millisecond), at most
// as many as fit in three quarters of the frame's time less what drawing takes, by the time the
// last ones took: a world too large for its speed runs as fast as it goes, and owes nothing
// after; as fast as it goes is that many every frame. Nothing steps while the page is hidden.
//
// An address's steps=N is reached at the engine's speed: nothing is drawn on the way, the steps
// run ahead in slices of about two frames with the page free between them (a message to itself,
// not a timer, so no slice waits), the last one showing the world, and a progress bar counts
// them; start / stop ends it. Its progress and step count are shown four times a second: each
// change shown costs the frame a commit, which a slice then waits for.
import { $ } from "./dom.js";
import { plotPeriod } from "./series.js";

const sliceMs = 32;

export function createLoop({ engine, state, world, readouts, showSeries, speed }) {
  const { loop, pace, forward } = state;
  const progress = $("progress");

  // The one estimate of a step's time: Count steps run (Ahead or not), timed; how many ran.
  function timedSteps(count, ahead) {
    const begun = performance.now();
    const ran = world.runSteps(count, ahead);
    if (ran > 0) {
      const each = (performance.now() - begun) / 1000 / ran;
      pace.secondsPerStep += (ran >= 4 ? 0.5 : 0.2) * (each - pace.secondsPerStep);
      state.rate.steps += ran;
    }
    return ran;
  }
  const stepsIn = (milliseconds) => Math.max(1, Math.floor(milliseconds / 1000 / pace.secondsPerStep));

  // Stops at the URL's steps once they are reached; whether it stopped.
  function stopAtEnd() {
    if (loop.stopAt === null || engine.stepCount() < loop.stopAt) return false;
    loop.running = false;
    loop.stopAt = null;
    return true;
  }

  // The steps of the frame that comes Elapsed milliseconds after the last one.
  function stepsDue(elapsed) {
    const fit = stepsIn(Math.max(pace.frameTime * 0.75 - pace.drawTime, 2));
    const perSecond = speed.stepsPerSecond();
    if (perSecond === null) return fit;
    const owed = pace.owed + (elapsed * perSecond) / 1000;
    const count = Math.min(Math.floor(owed), fit);
    pace.owed = owed - count < 1 ? owed - count : 0; // what a frame had no room for is not owed
    return count;
  }

  function frame(now) {
    requestAnimationFrame(frame);
    const elapsed = pace.lastFrame === null ? 0 : Math.min(now - pace.lastFrame, 100);
    if (pace.lastFrame !== null) pace.frameTime += 0.1 * (elapsed - pace.frameTime);
    pace.lastFrame = now;
    const stepping = loop.running && !loop.held && !document.hidden && !loop.stepErrorPending;
    if (stepping && !forward.active) {
      let count = stepsDue(elapsed);
      if (loop.stopAt !== null) count = Math.min(count, loop.stopAt - engine.stepCount());
      timedSteps(count, false);
      stopAtEnd();
    } else {
      pace.owed = 0;
    }
    const begun = performance.now();
    let drew = false;
    if (loop.changed && !forward.active) {
      world.draw();
      drew = true;
      if (!performance.getEntriesByName("first-world").length) performance.mark("first-world");
    }
    if (showSeries(now)) drew = true;
    if (forward.active && now - forward.shown >= plotPeriod.progress) {
      forward.shown = now;
      progress.value = engine.stepCount() - forward.from;
      readouts.showStepCount();
    }
    if (drew) pace.drawTime += 0.2 * (performance.now() - begun - pace.drawTime);
    readouts.show(now);
  }

  const slices = new MessageChannel();
  function startForward() {
    forward.active = true;
    forward.shown = -Infinity;
    forward.from = engine.stepCount();
    progress.max = loop.stopAt - forward.from;
    progress.value = 0;
    $("forward").hidden = false;
    slices.port2.postMessage(null);
  }

  function endForward() {
    world.settle();
    forward.active = false;
    readouts.showStepCount();
    $("forward").hidden = true;
    loop.changed = true;
  }

  slices.port1.onmessage = () => {
    if (!forward.active) return;
    if (!loop.running || loop.stopAt === null || loop.stepErrorPending || loop.held) {
      if (loop.held) slices.port2.postMessage(null); // a save waits; go on after it
      else endForward();
      return;
    }
    // One call per slice: as many steps as the last ones say fit in it.
    const count = stepsIn(sliceMs);
    const left = loop.stopAt - engine.stepCount();
    timedSteps(Math.min(count, left), count < left);
    if (stopAtEnd()) endForward();
    else slices.port2.postMessage(null);
  };

  $("B_stop").addEventListener("click", () => {
    loop.running = !loop.running;
    loop.stopAt = null;
    if (forward.active) endForward(); // the hash is shown from the next frame on
  });

  return {
    // The frames from now on, and the fast-forward to a URL's steps if it asked for them.
    begin() {
      if (loop.running && loop.stopAt !== null) startForward();
      requestAnimationFrame(frame);
    },
  };
}
