// SPDX-License-Identifier: MIT
// The window's controls in the page: the spinners, the scroll bars and their value labels, the
// check boxes and the methods, with the window's ranges and starting positions from the app
// layer's table. They hold the values the next setup and the next steps take.
import {
  ScrollBar,
  UpDown,
  decimalSeparator,
  invalidIntegerMessage,
  invalidRealMessage,
  labelTextToDecimal,
  realToText,
  textToInt,
} from "./controls.js";
import { $ } from "./dom.js";

// The cell-size field's own limits, which the window keeps beside its spinner's range.
const largestCellSizeText = 10;
const smallestCellSizeText = 1;

// The value labels, written as the window writes them.
const degrees = (position) => `${position} \u00B0`;

export function createForm({ engine, state, errors }) {
  const settings = Object.fromEntries(["agents", "cell-size", "angle", "wiggle", "mark", "evaporation"]
    .map((name) => [name, engine.windowSetting(name)]));
  const start = {
    agents: settings.agents.start,
    cellSize: settings["cell-size"].start,
    threshold: settings.angle.start,
    wiggle: settings.wiggle.start,
    strength: settings.mark.start,
    evaporation: settings.evaporation.start,
  };
  const defaultPanel = {
    width: Number(engine.settingDefault("width")),
    height: Number(engine.settingDefault("height")),
  };

  const labels = {
    B: $("Lbl_B"), wiggle: $("Lbl_wiggle"), strength: $("Lbl_strenght"), evapo: $("Lbl_evapo"),
  };
  const setupMode = $("CB_setupMode");
  const knowsCenter = $("CB_mCent");
  const rbRoulette = $("rb_rulette");
  const rbHill = $("rb_hill");
  const editSize = $("Edit_size");
  const spinnerButtons = (id) => $(id).querySelectorAll("button");
  const agentsSpinner = new UpDown($("Edit_anzAg"), ...spinnerButtons("UpD_nrAgs"), {
    ...settings.agents, increment: 20, position: start.agents, thousands: true,
  });
  const cellSizeSpinner = new UpDown(editSize, ...spinnerButtons("UpD_cellSc"), {
    ...settings["cell-size"], increment: 1, position: start.cellSize, thousands: false,
  });
  const bar = (id, name) => new ScrollBar($(id), { ...settings[name], position: settings[name].start });
  const bars = {
    thresh: bar("TrB_thresh", "angle"),
    wiggle: bar("SB_wiggle", "wiggle"),
    strength: bar("SB_strenght", "mark"),
    evapo: bar("SB_evapo", "evaporation"),
  };

  // A value label's text, which its scroll bar gives a screen reader too.
  const showValue = (scrollBar, label, value) => {
    label.textContent = value;
    scrollBar.describe(value);
    state.shown.due = true;
  };
  const showLabel = {
    thresh: () => showValue(bars.thresh, labels.B, degrees(bars.thresh.value)),
    wiggle: () => showValue(bars.wiggle, labels.wiggle, degrees(bars.wiggle.value)),
    strength: () => showValue(bars.strength, labels.strength, String(bars.strength.value)),
    evapo: () => showValue(bars.evapo, labels.evapo, realToText(bars.evapo.value / 100)),
  };
  for (const [name, scrollBar] of Object.entries(bars)) scrollBar.onChange = showLabel[name];

  // The cell-size field keeps a whole number from 1 to 10. Unlike the window, which checks each
  // keystroke, the page checks the text once it is committed: on Enter, on leaving the field and
  // on the spinner's arrows, so that a box never interrupts typing ("4." on the way to "4.5").
  let checkedText = editSize.value;
  function editSizeChange() {
    checkedText = editSize.value;
    let size = textToInt(editSize.value);
    if (size === null) return errors.show(invalidIntegerMessage(editSize.value));
    if (size > largestCellSizeText) cellSizeSpinner.setText(String(largestCellSizeText));
    size = textToInt(editSize.value);
    if (size === null) return errors.show(invalidIntegerMessage(editSize.value));
    if (size < smallestCellSizeText) cellSizeSpinner.setText(String(smallestCellSizeText));
  }
  cellSizeSpinner.onChange = editSizeChange;
  // Enter and leaving the field may both commit one text: it is checked once.
  const commitSize = () => editSize.value !== checkedText && editSizeChange();
  editSize.addEventListener("change", commitSize);
  editSize.addEventListener("keydown", (event) => {
    if (event.key !== "Enter") return;
    // Its key press would go on to the box's OK button and close the box at once.
    event.preventDefault();
    commitSize();
  });

  for (const radio of [rbRoulette, rbHill]) radio.addEventListener("change", () => (state.shown.due = true));

  function sniffMethod() {
    if (rbRoulette.checked) return engine.rouletteWheel;
    if (rbHill.checked) return engine.hillClimbing;
    return 0;
  }

  // Alt+S and Alt+N, by key position (Alt with a letter gives other characters on some systems).
  document.addEventListener("keydown", (event) => {
    if (!event.altKey || event.ctrlKey || event.metaKey || errors.open) return;
    const button = { KeyS: "B_stop", KeyN: "B_oneStep" }[event.code];
    if (!button) return;
    event.preventDefault();
    $(button).click();
  });

  $("B_reset").addEventListener("click", () => {
    agentsSpinner.setPosition(start.agents);
    cellSizeSpinner.setPosition(start.cellSize);
    setupMode.checked = true;
    knowsCenter.checked = false;
    rbHill.checked = true;
    bars.thresh.setValue(start.threshold);
    bars.wiggle.setValue(start.wiggle);
    bars.strength.setValue(start.strength);
    bars.evapo.setValue(start.evaporation);
  });

  return {
    start,
    defaultPanel,

    // The build values as the controls hold them now, for a panel of Width x Height pixels.
    setupValues: (width, height) => ({
      cellSize: cellSizeSpinner.position(),
      agents: agentsSpinner.position(),
      setupMode: setupMode.checked,
      knowsCenter: knowsCenter.checked,
      width,
      height,
    }),

    // The method a setup leaves chosen, chosen in the controls.
    showSetupMethod(setupModeOn) {
      rbHill.checked = true;
      if (engine.methodAfterSetup(setupModeOn) === engine.rouletteWheel) rbRoulette.checked = true;
    },

    // The step values for the module: the thresholds and the method from the controls, the mark
    // strength and the evaporation rate from their labels' texts, which is what the window's step
    // reads; { values } or { why } when a text does not parse.
    stepValues() {
      const rateText = labels.evapo.textContent;
      const evaporation = labelTextToDecimal(rateText);
      if (evaporation === null) return { why: invalidRealMessage(rateText) };
      const mark = textToInt(labels.strength.textContent);
      if (mark === null) return { why: invalidIntegerMessage(labels.strength.textContent) };
      return {
        values: {
          angle: bars.thresh.value, wiggle: bars.wiggle.value, mark, method: sniffMethod(), evaporation,
        },
        rateText,
      };
    },
    // A message for a rate the module refused for not being decimal text, in the label's words.
    invalidRate: (rateText) => invalidRealMessage(rateText),

    // The step values on show, as the address compares and writes them.
    stepValuesNow: () => ({
      angle: bars.thresh.value,
      wiggle: bars.wiggle.value,
      mark: labels.strength.textContent,
      evaporation: labelTextToDecimal(labels.evapo.textContent),
      method: sniffMethod(),
    }),
    startEvaporation: () => labelTextToDecimal(realToText(start.evaporation / 100)),

    // The thumbs' places follow their troughs' widths.
    showBars() {
      for (const scrollBar of Object.values(bars)) scrollBar.show();
    },

    // The build values of a URL world shown in their controls, as far as the controls can hold
    // them.
    showBuildValues(values) {
      if (values.has("agents")) {
        agentsSpinner.setPosition(Number(values.get("agents")));
        agentsSpinner.field.value = agentsSpinner.format(Number(values.get("agents")));
      }
      if (values.has("cell-size")) cellSizeSpinner.setPosition(Number(values.get("cell-size")));
      if (values.has("plain")) setupMode.checked = !values.get("plain");
      if (values.has("knows-center")) knowsCenter.checked = values.get("knows-center");
    },

    // The step values of a URL in their controls: the scroll bars at their positions; a mark or
    // a rate the bar cannot hold stands in its label's text, which is what the step reads. The
    // labels are written first as the bars' positions give them.
    showStepValues(values) {
      for (const show of Object.values(showLabel)) show();
      if (values.has("angle")) bars.thresh.setValue(Number(values.get("angle")));
      if (values.has("wiggle")) bars.wiggle.setValue(Number(values.get("wiggle")));
      if (values.has("mark")) {
        bars.strength.setValue(Number(values.get("mark")));
        showValue(bars.strength, labels.strength, String(Number(values.get("mark"))));
      }
      if (values.has("evaporation")) {
        const rate = values.get("evaporation");
        const [whole, fraction = ""] = rate.split(".");
        const hundredths = Number(whole + fraction.slice(0, 2).padEnd(2, "0"));
        if (/^0*$/.test(fraction.slice(2))) {
          bars.evapo.setValue(hundredths);
          showLabel.evapo();
        } else {
          bars.evapo.setValue(Math.round(Number(rate) * 100));
          showValue(bars.evapo, labels.evapo, rate.replace(".", decimalSeparator));
        }
      }
      if (values.has("method")) {
        const method = values.get("method");
        rbHill.checked = method === "hill";
        rbRoulette.checked = method === "roulette";
      }
    },
  };
}
