// SPDX-License-Identifier: MIT
// The plot of the per-step series under the world, drawn on a canvas: three strips over the same
// steps, each with its own scale, since the columns differ by orders of magnitude: the agents
// searching and carrying; the agents that found the resource or returned home in a step; the dark
// cells, with the total chemical on a scale of its own at the right. The rows stay whole in the
// module; the plot keeps each column's least and greatest value over runs of steps, at most
// kBuckets runs, doubling their length when full, so that a million steps draw as fast as a
// hundred.

// The columns in the order the module gives them (the runner's CSV order after the step).
export const columns = [
  { label: "searching", color: "#1f5fbf", strip: 0 },
  { label: "carrying", color: "#c0392b", strip: 0 },
  { label: "found resource", color: "#1e8449", strip: 1 },
  { label: "returned home", color: "#8e44ad", strip: 1 },
  { label: "total chemical", color: "#b9770e", strip: 2, right: true },
  { label: "dark cells", color: "#3d3d3d", strip: 2 },
];
const strips = ["agents", "per step", "cells"];
const kBuckets = 2048;
const width = columns.length;

// The nearest of 1, 2, 5 times a power of ten at or above Value: the top of a scale.
function scaleTop(value) {
  if (!(value > 0)) return 1;
  const power = 10 ** Math.floor(Math.log10(value));
  for (const step of [1, 2, 5, 10]) if (step * power >= value) return step * power;
  return 10 * power;
}
const number = (value) => value.toLocaleString("en-US");

export class SeriesPlot {
  constructor(canvas, legend) {
    this.canvas = canvas;
    this.context = canvas.getContext("2d");
    this.low = new Float64Array(kBuckets * width);
    this.high = new Float64Array(kBuckets * width);
    this.last = new Float64Array(width);
    this.reset(0);
    for (const column of columns) {
      const item = document.createElement("li");
      const swatch = document.createElement("span");
      swatch.className = "swatch";
      swatch.style.background = column.color;
      item.append(swatch, column.right ? `${column.label} (right scale)` : column.label);
      legend.append(item);
    }
    new ResizeObserver(() => this.draw(true)).observe(canvas);
  }

  // A new series, whose first row is step From + 1's.
  reset(from) {
    this.from = from;
    this.rows = 0;
    this.span = 1; // steps per bucket
    this.buckets = 0;
    this.dirty = true;
  }

  // Adds Count rows of Values (six numbers a row, the columns' order).
  add(values, count) {
    const { low, high } = this;
    for (let row = 0; row < count; ++row) {
      let bucket = Math.floor(this.rows / this.span);
      if (bucket >= kBuckets) {
        this.halve();
        bucket = Math.floor(this.rows / this.span);
      }
      const at = bucket * width;
      const first = bucket === this.buckets;
      if (first) this.buckets += 1;
      for (let c = 0; c < width; ++c) {
        const value = values[row * width + c];
        if (first || value < low[at + c]) low[at + c] = value;
        if (first || value > high[at + c]) high[at + c] = value;
      }
      this.rows += 1;
    }
    if (count > 0) {
      this.last.set(values.subarray((count - 1) * width, count * width));
      this.dirty = true;
    }
  }

  // Pairs of buckets become one, twice as long.
  halve() {
    const { low, high } = this;
    const kept = Math.ceil(this.buckets / 2);
    for (let b = 0; b < kept; ++b) {
      const a = 2 * b * width;
      const z = a + width;
      const to = b * width;
      for (let c = 0; c < width; ++c) {
        const pair = 2 * b + 1 < this.buckets;
        low[to + c] = pair ? Math.min(low[a + c], low[z + c]) : low[a + c];
        high[to + c] = pair ? Math.max(high[a + c], high[z + c]) : high[a + c];
      }
    }
    this.buckets = kept;
    this.span *= 2;
  }

  // The last row in words: the plot's text alternative.
  describe() {
    if (this.rows === 0) return "Plot of the counts of each step: no steps yet.";
    const last = this.from + this.rows;
    const values = columns.map((column, c) => `${column.label} ${number(this.last[c])}`).join(", ");
    return `Plot of the counts of each step, steps ${number(this.from + 1)} to ${number(last)}; ` +
      `at step ${number(last)}: ${values}.`;
  }

  // Draws the plot if rows came since it was last drawn, or when Always.
  draw(always = false) {
    if (!this.dirty && !always) return;
    this.dirty = false;
    const canvas = this.canvas;
    const ratio = window.devicePixelRatio || 1;
    const cssWidth = canvas.clientWidth;
    const cssHeight = canvas.clientHeight;
    if (cssWidth === 0 || cssHeight === 0) return;
    const pixelWidth = Math.round(cssWidth * ratio);
    const pixelHeight = Math.round(cssHeight * ratio);
    if (canvas.width !== pixelWidth || canvas.height !== pixelHeight) {
      canvas.width = pixelWidth;
      canvas.height = pixelHeight;
    }
    const g = this.context;
    g.setTransform(ratio, 0, 0, ratio, 0, 0);
    g.clearRect(0, 0, cssWidth, cssHeight);
    g.font = "10px sans-serif";
    g.textBaseline = "middle";
    const bottom = cssHeight - 14;
    const gap = 8;
    const stripHeight = (bottom - 2 - gap * (strips.length - 1)) / strips.length;
    const steps = Math.max(this.rows, 1);

    // Each scale's top: the greatest value it shows.
    const tops = strips.map(() => ({ left: 0, right: 0 }));
    for (let b = 0; b < this.buckets; ++b)
      for (let c = 0; c < width; ++c) {
        const side = columns[c].right ? "right" : "left";
        const top = tops[columns[c].strip];
        top[side] = Math.max(top[side], this.high[b * width + c]);
      }

    // The margins fit the scales' widest numbers: the total chemical of a long run reaches
    // billions, which a fixed margin cut off at the canvas's edge. On the left the strip's name
    // stands beside its numbers.
    const scales = tops.map((top) => ({ left: scaleTop(top.left), right: scaleTop(top.right) }));
    const widest = (side, shown) => Math.max(0, ...scales.map((scale, s) =>
      shown(s) ? g.measureText(number(scale[side])).width : 0));
    const hasRight = (s) => columns.some((column) => column.strip === s && column.right);
    const left = Math.max(52, Math.ceil(widest("left", () => true)) + 20);
    const right = cssWidth - Math.max(56, Math.ceil(widest("right", hasRight)) + 8);
    const plotWidth = Math.max(right - left, 1);

    strips.forEach((name, s) => {
      const top = 2 + s * (stripHeight + gap);
      const scale = scales[s];
      g.strokeStyle = "#c8c8c8";
      g.lineWidth = 1;
      g.strokeRect(left + 0.5, Math.round(top) + 0.5, plotWidth, Math.round(stripHeight));
      g.fillStyle = "#000";
      g.textAlign = "right";
      g.fillText(number(scale.left), left - 4, top + 4);
      g.fillText("0", left - 4, top + stripHeight - 4);
      g.save();
      g.translate(10, top + stripHeight / 2);
      g.rotate(-Math.PI / 2);
      g.textAlign = "center";
      g.fillText(name, 0, 0);
      g.restore();
      if (hasRight(s)) {
        g.textAlign = "left";
        g.fillText(number(scale.right), right + 4, top + 4);
        g.fillText("0", right + 4, top + stripHeight - 4);
      }
      columns.forEach((column, c) => {
        if (column.strip !== s || this.buckets === 0) return;
        const y = (value) => top + stripHeight - (value / scale[column.right ? "right" : "left"]) * stripHeight;
        g.strokeStyle = column.color;
        g.lineWidth = 1.25;
        g.beginPath();
        // The buckets that fall in one column of device pixels make one stroke there, from their
        // least to their greatest value; the path has at most two points a pixel.
        let pixel = -1;
        let low = 0;
        let high = 0;
        let started = false;
        const put = () => {
          const x = pixel / ratio;
          if (started) g.lineTo(x, y(high));
          else g.moveTo(x, y(high));
          started = true;
          if (low !== high) g.lineTo(x, y(low));
        };
        for (let b = 0; b < this.buckets; ++b) {
          // A bucket stands at the x of its last step.
          const end = Math.min((b + 1) * this.span, this.rows);
          const at = Math.round((left + (end / steps) * plotWidth) * ratio);
          const bucketLow = this.low[b * width + c];
          const bucketHigh = this.high[b * width + c];
          if (at !== pixel) {
            if (pixel >= 0) put();
            pixel = at;
            low = bucketLow;
            high = bucketHigh;
          } else {
            low = Math.min(low, bucketLow);
            high = Math.max(high, bucketHigh);
          }
        }
        if (pixel >= 0) put();
        g.stroke();
      });
    });

    g.fillStyle = "#000";
    g.textBaseline = "alphabetic";
    g.textAlign = "left";
    g.fillText(`step ${number(this.from)}`, left, cssHeight - 2);
    g.textAlign = "right";
    g.fillText(`step ${number(this.from + this.rows)}`, right, cssHeight - 2);
  }
}
