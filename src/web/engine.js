// SPDX-License-Identifier: MIT
// The world in the WebAssembly module (page_world.cpp, browser_png.cpp) as named methods: texts
// and bytes cross into and out of the module's memory here and nowhere else. A view this gives
// back (a picture, the series' values, a state's bytes) lies in the module's memory and holds
// only until the next call. What the module's memory (2 GB at most) has no room for is thrown
// as an Error that says so.

// The module, loaded and compiled; a promise of an Engine.
export async function loadEngine() {
  const { default: createAmbrevil } = await import("./ambrevil.js");
  return new Engine(await createAmbrevil());
}

export class Engine {
  #m;

  constructor(module) {
    this.#m = module;
    // The sniffing methods' numbers: the ones a setup chooses with and without setup mode.
    this.rouletteWheel = this.methodAfterSetup(false);
    this.hillClimbing = this.methodAfterSetup(true);
  }

  // ---- Texts and bytes across the boundary ----
  // Room for Bytes bytes in the module's memory, to be given back with _FreeBuffer.
  #allocate(bytes) {
    const buffer = this.#m._AllocateBuffer(bytes);
    if (!buffer) throw new Error(`${bytes.toLocaleString()} bytes: too large for the page's memory`);
    return buffer;
  }

  // Calls Fn with Text in the module's memory; gives back what Fn returns.
  #withText(text, fn) {
    const m = this.#m;
    const bytes = m.lengthBytesUTF8(text) + 1;
    const buffer = this.#allocate(bytes);
    try {
      m.stringToUTF8(text, buffer, bytes);
      return fn(buffer, bytes - 1);
    } finally {
      m._FreeBuffer(buffer);
    }
  }

  // Copies Bytes into the module's memory for the length of Fn(pointer, length).
  #withBytes(bytes, fn) {
    const m = this.#m;
    const buffer = this.#allocate(bytes.length);
    try {
      m.HEAPU8.set(bytes, buffer);
      return fn(buffer, bytes.length);
    } finally {
      m._FreeBuffer(buffer);
    }
  }

  // The text a call gave back (its length is the module's, so it may hold any byte).
  #text(pointer) {
    return this.#m.UTF8ToString(pointer, this.#m._ResultLength());
  }

  // The bytes of the text a call gave back, still in the module's memory.
  #resultBytes(pointer) {
    return this.#m.HEAPU8.subarray(pointer, pointer + this.#m._ResultLength());
  }

  #view(Type, pointer, count) {
    return new Type(this.#m.HEAPU8.buffer, pointer, count);
  }

  // ---- The settings' table ----
  // A setting as the window's control holds it: its range and its starting position (the
  // evaporation rate's in hundredths, as its scroll bar counts).
  windowSetting(name) {
    const m = this.#m;
    return this.#withText(name, (n) =>
      ({ min: m._WindowMin(n), max: m._WindowMax(n), start: m._WindowStart(n) }));
  }
  settingDefault(name) {
    return this.#withText(name, (n) => this.#text(this.#m._SettingDefault(n)));
  }
  // "" when Value is one the URL may give the setting Name, else why not.
  checkSetting(name, value) {
    return this.#withText(name, (n) => this.#withText(value, (v) => this.#text(this.#m._CheckSetting(n, v))));
  }
  isFlag(name) {
    return this.#withText(name, (n) => this.#m._SettingIsFlag(n)) === 1;
  }

  // ---- The world ----
  methodAfterSetup(setupMode) {
    return this.#m._MethodAfterSetup(setupMode ? 1 : 0);
  }
  // The generator's state Seed, and the randomize seed every setup reseeds from.
  setSeeds(seed, randomizeSeed) {
    this.#m._SetSeeds(seed, 1, randomizeSeed);
  }
  generatorState() {
    return this.#m._GeneratorState() >>> 0;
  }
  // A new world of Values ({ cellSize, agents, setupMode, knowsCenter, width, height }); "" or
  // why the values make none (the world is then as it was).
  setup(values, drawsLayers = true) {
    const { cellSize, agents, setupMode, knowsCenter, width, height } = values;
    return this.#text(this.#m._Setup(cellSize, agents, setupMode ? 1 : 0, knowsCenter ? 1 : 0, width, height,
      drawsLayers ? 1 : 0));
  }
  // The step values from then on, the evaporation rate as decimal text; "" or why they cannot
  // run a step (a rate that is no decimal: a message that begins with its quoted text).
  setStepValues({ angle, wiggle, mark, method, evaporation }) {
    return this.#withText(evaporation, (rate) =>
      this.#text(this.#m._SetStepValues(angle, wiggle, mark, method, rate)));
  }
  // The step values taken last, or those of the state opened last, by the address's names:
  // { angle, wiggle, mark, evaporation (its digits), method ("hill", "roulette", "none") }, or {}
  // while the rate on show is no plain decimal.
  stepValues() {
    return JSON.parse(this.#text(this.#m._StepValuesJson()));
  }
  steps(count) {
    this.#m._Steps(count);
  }
  // Steps that show nothing of the world until the next steps(): see behind().
  stepsAhead(count) {
    this.#m._StepsAhead(count);
  }
  behind() {
    return this.#m._Behind() === 1;
  }
  stepCount() {
    return this.#m._StepCount();
  }
  panelWidth() {
    return this.#m._PanelWidth();
  }
  panelHeight() {
    return this.#m._PanelHeight();
  }
  cellSize() {
    return this.#m._WorldCellSize();
  }
  columns() {
    return this.#m._ColumnCount();
  }
  rows() {
    return this.#m._RowCount();
  }
  agentCount() {
    return this.#m._WorldAgentCount();
  }
  searchingCount() {
    return this.#m._SearchingCount();
  }
  setupMode() {
    return this.#m._WorldSetupMode() === 1;
  }
  hash() {
    return this.#text(this.#m._Hash());
  }
  paint(x, y, left, right) {
    this.#m._Paint(x, y, left ? 1 : 0, right ? 1 : 0);
  }
  // The picture as the window shows it, RGBA bytes (a view); null for a world without layers.
  picture() {
    return this.#pixels(this.#m._Picture());
  }
  // A drawing layer as a state holds it (0 cells, 1 agents), RGBA bytes of its own; or null.
  layerPixels(layer) {
    return this.#pixels(this.#m._LayerPixels(layer))?.slice() ?? null;
  }
  #pixels(pointer) {
    const bytes = this.panelWidth() * this.panelHeight() * 4;
    return pointer ? this.#view(Uint8ClampedArray, pointer, bytes) : null;
  }

  // ---- Pictures and states ----
  // A picture the browser coded: its RGBA pixels and its PNG, for the state's writer or reader.
  offerPng(rgba, width, height, png) {
    const offered = this.#withBytes(rgba, (pixels) =>
      this.#withBytes(png, (bytes, length) => this.#m._OfferPng(width, height, pixels, bytes, length)));
    if (!offered) {
      throw new Error(`a picture of ${width} x ${height} pixels: too large for the page's memory`);
    }
  }
  forgetPngs() {
    this.#m._ForgetPngs();
  }
  // The world's state in the runner's format, as bytes (a view).
  stateJson() {
    const pointer = this.#m._StateJson();
    if (!pointer) throw new Error("the state is too large for the page's memory");
    return this.#resultBytes(pointer);
  }
  // What a state's bytes say before the world is read from them: { why } where they are
  // refused, else { why: "", pictures }, the PNG bytes of its pictures (none, or both layers')
  // for the browser to decode and offer before loadState.
  surveyState(bytes) {
    const why = this.#withBytes(bytes, (pointer, length) =>
      this.#text(this.#m._SurveyState(pointer, length)));
    if (why) return { why };
    const pictures = [0, 1].map((layer) => this.#resultBytes(this.#m._SurveyPng(layer)).slice());
    return { why, pictures: pictures.filter((png) => png.length > 0) };
  }
  // The world of a state's bytes in place of this one; "" or why not (the world is as it was).
  loadState(bytes) {
    return this.#withBytes(bytes, (pointer, length) => this.#text(this.#m._LoadState(pointer, length)));
  }

  // ---- The series ----
  seriesId() {
    return this.#m._SeriesId();
  }
  seriesRows() {
    return this.#m._SeriesRows();
  }
  seriesFrom() {
    return this.#m._SeriesFrom();
  }
  seriesFull() {
    return this.#m._SeriesFull() === 1;
  }
  // Rows From .. From + Count - 1, six numbers a row (a view).
  seriesValues(from, count) {
    return this.#view(Float64Array, this.#m._SeriesValues(from, count), count * 6);
  }
  // The same rows as the runner's CSV lines, the header before row 0 (bytes of their own).
  seriesCsv(from, count) {
    return this.#resultBytes(this.#m._SeriesCsv(from, count)).slice();
  }
}
