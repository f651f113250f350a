// SPDX-License-Identifier: MIT
// What the page holds beside the world, in one object that the page's modules are handed: the
// loop's flags, what the address says of the world on show, the pace of the steps, and the
// readouts', the plot's, the files' and the recording's bookkeeping.
export function createPageState({ embedded }) {
  return {
    embedded, // embed=1: the world as wide as its frame, a bar below it
    loop: {
      running: true, // the window's timer
      stopAt: null, // a step count to stop at (the URL's steps)
      stepErrorPending: false, // a step's error waits or is shown; steps are held
      left: false, // the drawing panel's button flags
      right: false,
      changed: true, // the world changed since it was last drawn
      hashShown: false,
      held: false, // the world is being saved: no step or painting until it is done
    },
    // The address's seeds: a URL's randomize seed is kept by every new Setup.
    seeds: {
      fixed: false,
      value: 0, // the randomize seed of the next setup
    },
    // The world on show, as the address names it.
    shown: {
      seed: 0, // the generator's state before the world's setup
      randomizeSeed: 0,
      build: null, // the setup's values
      stepValues: null, // the step values the world's steps ran with (null before its first step)
      why: "", // why no address can carry the world, or ""
      due: true, // something the address holds may have changed
    },
    // The steps' pace, smoothed: what a step takes, the frame's period, the drawing's time.
    pace: {
      secondsPerStep: 0.001,
      frameTime: 1000 / 60, // milliseconds
      lastFrame: null,
      drawTime: 1, // milliseconds
      owed: 0, // the fraction of a step the speed owes the next frame
    },
    rate: { since: performance.now(), steps: 0 }, // the steps per second on show
    counts: { at: -Infinity, stoppedShown: false }, // the live region's last words
    series: { id: -1, fed: 0, drawn: -Infinity, full: false }, // the rows the plot has
    forward: { active: false, from: 0, shown: -Infinity }, // a fast-forward to the URL's steps
    files: { busy: false }, // a save or an open in hand
    recording: { recorder: null },
  };
}
