// SPDX-License-Identifier: MIT
// The window's standard controls for the page: the number texts of its fields and labels, the
// up-down spinner bound to an edit field, the horizontal scroll bar, and the error box. Each
// behaves as the window's own does; the page wires them to the world in page.js.

// The locale's decimal and thousands separators, as the window takes them from the system.
const parts = new Intl.NumberFormat(undefined, { useGrouping: true }).formatToParts(12345.5);
export const decimalSeparator = parts.find((p) => p.type === "decimal")?.value ?? ".";
export const groupSeparator = parts.find((p) => p.type === "group")?.value ?? ",";

// The integer in Text as the window's conversion reads it: leading blanks, an optional sign, and
// decimal digits or ($, x, 0x) hexadecimal digits; trailing blanks and the empty text fail. Gives
// null when Text is not one.
export function textToInt(text) {
  let i = 0;
  const n = text.length;
  while (i < n && text[i] === " ") ++i;
  let negative = false;
  if (i < n && (text[i] === "+" || text[i] === "-")) {
    negative = text[i] === "-";
    ++i;
  }
  let hex = false;
  if (i < n && (text[i] === "$" || text[i] === "x" || text[i] === "X")) {
    hex = true;
    ++i;
  } else if (i + 1 < n && text[i] === "0" && (text[i + 1] === "x" || text[i + 1] === "X")) {
    hex = true;
    i += 2;
  }
  if (i >= n) return null;
  const base = hex ? 16 : 10;
  // Decimal stays within the signed range; hexadecimal may use all 32 bits ($FFFFFFFF is -1).
  const limit = hex ? 0xffffffff : negative ? 0x80000000 : 0x7fffffff;
  let value = 0;
  for (; i < n; ++i) {
    const digit = parseInt(text[i], 16);
    if (Number.isNaN(digit) || digit >= base) return null;
    value = value * base + digit;
    if (value > limit) return null;
  }
  return negative ? -value | 0 : value | 0;
}

// The label text of a real: up to 15 significant digits, no trailing zeros, the locale's
// decimal separator.
export function realToText(value) {
  return String(Number(value.toPrecision(15))).replace(".", decimalSeparator);
}

// The decimal text of a label with the locale's separator, as plain ASCII with a full stop for
// the core's reader; null when it holds anything but digits, signs, exponents and the separator.
export function labelTextToDecimal(text) {
  let out = "";
  const trimmed = text.trim();
  for (let i = 0; i < trimmed.length; ++i) {
    if (trimmed.startsWith(decimalSeparator, i)) {
      out += ".";
      i += decimalSeparator.length - 1;
    } else if (/[0-9+\-eE]/.test(trimmed[i])) {
      out += trimmed[i];
    } else {
      return null;
    }
  }
  return out;
}

export const invalidIntegerMessage = (text) => `'${text}' is not a valid integer value.`;
export const invalidRealMessage = (text) => `'${text}' is not a valid floating point value.`;

// The whole number in Text written with or without the locale's thousands separators, or null.
function localeTextToInt(text) {
  const plain = groupSeparator ? text.split(groupSeparator).join("") : text;
  if (!/^[+-]?[0-9]+$/.test(plain)) return null;
  if (groupSeparator && text.includes(groupSeparator)) {
    // Separators only between groups of three digits.
    const digits = text.replace(/^[+-]/, "");
    const groups = digits.split(groupSeparator);
    if (groups[0].length === 0 || groups[0].length > 3) return null;
    if (groups.slice(1).some((g) => g.length !== 3)) return null;
  }
  const value = Number(plain);
  return Number.isSafeInteger(value) && Math.abs(value) <= 0x7fffffff ? value : null;
}

// An up-down spinner bound to an edit field: its arrows step a position through a range without
// wrapping and write it into the field; the field's text is taken as the position whenever the
// position is read, if it is a whole number in the range, else the last position stands. The up
// and down keys in the field step it too.
export class UpDown {
  constructor(field, up, down, { min, max, increment, position, thousands }) {
    Object.assign(this, { field, min, max, increment, thousands });
    this.current = Math.min(Math.max(position, min), max);
    this.onChange = () => {};
    const press = (direction) => (event) => {
      event.preventDefault();
      this.step(direction);
    };
    up.addEventListener("click", press(+1));
    down.addEventListener("click", press(-1));
    field.addEventListener("keydown", (event) => {
      if (event.key === "ArrowUp" || event.key === "ArrowDown") {
        event.preventDefault();
        this.step(event.key === "ArrowUp" ? +1 : -1);
      }
    });
  }

  format(value) {
    return this.thousands ? value.toLocaleString() : String(value);
  }

  position() {
    const value = localeTextToInt(this.field.value);
    if (value !== null && value >= this.min && value <= this.max) this.current = value;
    return this.current;
  }

  setPosition(value) {
    this.current = Math.min(Math.max(value, this.min), this.max);
    this.setText(this.format(this.current));
  }

  // Writes Text into the field as the program does: the field's change handler runs.
  setText(text) {
    this.field.value = text;
    this.onChange();
  }

  step(direction) {
    const from = this.position();
    const to = Math.min(Math.max(from + direction * this.increment, this.min), this.max);
    if (to !== from) this.setPosition(to);
  }
}

// A horizontal scroll bar: arrows step by 1, the trough by 5 toward the pointer, the thumb
// drags, and the keys step it when it has the focus. onChange runs whenever the position
// changes, whether the user or the program moved it; setting the same position fires nothing.
// To a screen reader it is a slider, whose value the page words as its label shows it.
export class ScrollBar {
  constructor(element, { min, max, position, small = 1, large = 5 }) {
    Object.assign(this, { element, min, max, small, large });
    this.value = position;
    this.onChange = () => {};
    element.classList.add("scrollbar");
    element.tabIndex = 0;
    element.setAttribute("role", "slider");
    element.setAttribute("aria-orientation", "horizontal");
    element.setAttribute("aria-valuemin", String(min));
    element.setAttribute("aria-valuemax", String(max));
    const make = (cls) => {
      const part = document.createElement("div");
      part.className = cls;
      element.append(part);
      return part;
    };
    this.left = make("sb-arrow sb-left");
    this.trough = make("sb-trough");
    this.thumb = document.createElement("div");
    this.thumb.className = "sb-thumb";
    this.trough.append(this.thumb);
    this.right = make("sb-arrow sb-right");
    this.repeatWhileHeld(this.left, () => this.setValue(this.value - this.small));
    this.repeatWhileHeld(this.right, () => this.setValue(this.value + this.small));
    this.repeatWhileHeld(this.trough, (event) => {
      const thumb = this.thumb.getBoundingClientRect();
      if (event.clientX < thumb.left) this.setValue(Math.max(this.value - this.large, this.at(event)));
      else if (event.clientX >= thumb.right)
        this.setValue(Math.min(this.value + this.large, this.at(event)));
    });
    this.thumb.addEventListener("pointerdown", (event) => this.drag(event));
    element.addEventListener("keydown", (event) => {
      const moves = {
        ArrowLeft: -this.small,
        ArrowUp: -this.small,
        ArrowRight: this.small,
        ArrowDown: this.small,
        PageUp: -this.large,
        PageDown: this.large,
      };
      if (event.key in moves) this.setValue(this.value + moves[event.key]);
      else if (event.key === "Home") this.setValue(this.min);
      else if (event.key === "End") this.setValue(this.max);
      else return;
      event.preventDefault();
    });
    this.show();
  }

  setValue(value) {
    const next = Math.min(Math.max(Math.round(value), this.min), this.max);
    if (next === this.value) return;
    this.value = next;
    this.show();
    this.onChange();
  }

  // The position under the pointer's x in the trough.
  at(event) {
    const trough = this.trough.getBoundingClientRect();
    const room = trough.width - this.thumb.offsetWidth;
    const x = event.clientX - trough.left - this.thumb.offsetWidth / 2;
    return this.min + (room > 0 ? (x / room) * (this.max - this.min) : 0);
  }

  show() {
    const room = this.trough.clientWidth - this.thumb.offsetWidth;
    const share = this.max > this.min ? (this.value - this.min) / (this.max - this.min) : 0;
    this.thumb.style.left = `${Math.round(share * Math.max(room, 0))}px`;
    this.element.setAttribute("aria-valuenow", String(this.value));
  }

  // The value as a screen reader says it: the text its label shows ("0.5", "45 °").
  describe(text) {
    this.element.setAttribute("aria-valuetext", text);
  }

  // Runs Action at the press, and again and again while the button is held.
  repeatWhileHeld(part, action) {
    part.addEventListener("pointerdown", (event) => {
      if (event.button !== 0 || event.target === this.thumb) return;
      event.preventDefault();
      this.element.focus();
      action(event);
      let timer = setTimeout(function again() {
        action(event);
        timer = setTimeout(again, 50);
      }, 400);
      const stop = () => {
        clearTimeout(timer);
        window.removeEventListener("pointerup", stop);
        window.removeEventListener("pointercancel", stop);
      };
      window.addEventListener("pointerup", stop);
      window.addEventListener("pointercancel", stop);
    });
  }

  drag(event) {
    if (event.button !== 0) return;
    event.preventDefault();
    event.stopPropagation();
    this.element.focus();
    this.thumb.setPointerCapture(event.pointerId);
    const move = (e) => this.setValue(this.at(e));
    const end = () => {
      this.thumb.removeEventListener("pointermove", move);
      this.thumb.removeEventListener("pointerup", end);
      this.thumb.removeEventListener("pointercancel", end);
    };
    this.thumb.addEventListener("pointermove", move);
    this.thumb.addEventListener("pointerup", end);
    this.thumb.addEventListener("pointercancel", end);
  }
}

// The error box: one message at a time, modal, with an OK button; messages raised while one is
// open wait their turn. onIdle runs when the last one has been closed.
export class ErrorBox {
  constructor(dialog, text, ok) {
    Object.assign(this, { dialog, text });
    this.pending = [];
    this.onIdle = () => {};
    ok.addEventListener("click", () => dialog.close());
    dialog.addEventListener("close", () => this.next());
  }

  show(message) {
    this.pending.push(message);
    if (!this.dialog.open) this.next();
  }

  next() {
    const message = this.pending.shift();
    if (message === undefined) {
      this.onIdle();
      return;
    }
    this.text.textContent = message;
    this.dialog.showModal();
  }

  get open() {
    return this.dialog.open;
  }
}
