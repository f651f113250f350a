// SPDX-License-Identifier: MIT
// The plot under the world, fed from the series: the module keeps the rows of every step since
// the world was set up or opened; the plot (plot.js) takes the new ones each frame and is drawn
// when they came, at most ten times a second while the world runs and once a second in a
// fast-forward (a drawing takes a few milliseconds from the steps), so that the world keeps the
// display's rate.
import { $ } from "./dom.js";

export const plotPeriod = { running: 100, forward: 1000, progress: 250 }; // milliseconds between drawings
export const kSeriesPiece = 65536; // rows a call hands over

export function createSeriesFeed({ engine, state, plot }) {
  // Feeds the plot the new rows, and draws it when due; whether it drew.
  return function show(now) {
    const { series, forward, loop } = state;
    const id = engine.seriesId();
    if (id !== series.id) {
      series.id = id;
      series.fed = 0;
      plot.reset(engine.seriesFrom());
    }
    const rows = engine.seriesRows();
    while (series.fed < rows) {
      const count = Math.min(rows - series.fed, kSeriesPiece);
      plot.add(engine.seriesValues(series.fed, count), count);
      series.fed += count;
    }
    let drew = false;
    const period = forward.active ? plotPeriod.forward : loop.running ? plotPeriod.running : 0;
    if (plot.dirty && now - series.drawn >= period) {
      plot.draw();
      series.drawn = now;
      drew = true;
    }
    const full = engine.seriesFull();
    if (full !== series.full) {
      series.full = full;
      $("series_note").textContent = full
        ? `The series holds ${rows.toLocaleString()} steps, as many as the page keeps; later steps ` +
          "are not in it."
        : "";
    }
    return drew;
  };
}
