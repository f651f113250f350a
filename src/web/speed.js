// SPDX-License-Identifier: MIT
// The speed control: steps per second, from ten up to as fast as it goes. The page starts at the
// window's pace, its 1 ms timer's: a step for each millisecond of wall time. The address carries
// a speed other than that one (speed=300, speed=max).
const levels = [10, 30, 100, 300, 1000, 3000, 10000, 30000, null]; // null: as fast as it goes
export const windowPace = 1000;
const nameOf = (level) => (level === null ? "max" : String(level));
const names = levels.map(nameOf);

// "" when Text names a speed of the address, else why not.
export function checkSpeed(text) {
  if (names.includes(text)) return "";
  return `speed: expected ${names.slice(0, -1).join(", ")} (steps a second) or max, got '${text}'`;
}

export function createSpeed({ state, select }) {
  const words = (level) => (level === null ? "as fast as it goes" : `${level.toLocaleString()} steps/s`);
  for (const level of levels) select.append(new Option(words(level), nameOf(level)));
  select.value = nameOf(windowPace);
  select.addEventListener("change", () => (state.shown.due = true));
  return {
    // Steps per second, or null for as many as a frame has room for.
    stepsPerSecond: () => levels[names.indexOf(select.value)],
    // The speed's name for the address, or null at the window's pace.
    name: () => (select.value === nameOf(windowPace) ? null : select.value),
    choose(name) {
      select.value = name;
    },
  };
}
