// SPDX-License-Identifier: MIT
// Painting on the world: a press sets its button's flag, a move with a flag set paints the cell
// under the pointer, any release clears both. Pointer events, so that a finger paints as the left
// button.
import { cannotCarry } from "./address.js";

export function wirePainting({ engine, state, world }) {
  const { loop } = state;
  const panel = world.panel;

  function paintAt(event) {
    world.settle();
    const rect = panel.getBoundingClientRect();
    const events = event.getCoalescedEvents?.() ?? [];
    for (const e of events.length ? events : [event]) {
      // The panel may be shown scaled (the finger layout): back to the world's pixels.
      const x = Math.floor(((e.clientX - rect.left) * panel.width) / rect.width);
      const y = Math.floor(((e.clientY - rect.top) * panel.height) / rect.height);
      engine.paint(x, y, loop.left, loop.right);
    }
    cannotCarry(state, "it was painted on");
    loop.changed = true;
  }
  const pressButton = (button) => {
    if (button === 0) loop.left = true;
    else if (button === 2) loop.right = true;
  };
  panel.addEventListener("pointerdown", (event) => {
    pressButton(event.button);
    event.preventDefault();
    // Moves outside the panel keep coming to it while a button is held, as with a captured mouse
    // (PaintCell ignores them); a pointer that is no longer down cannot be captured.
    try {
      panel.setPointerCapture(event.pointerId);
    } catch {}
  });
  panel.addEventListener("pointermove", (event) => {
    // A second button pressed or released during a drag comes as a move with that button.
    if (event.button >= 0) {
      if (event.buttons & (event.button === 2 ? 2 : event.button === 1 ? 4 : 1)) pressButton(event.button);
      else loop.left = loop.right = false;
    }
    if ((loop.left || loop.right) && !loop.held) paintAt(event);
  });
  const release = () => (loop.left = loop.right = false);
  panel.addEventListener("pointerup", release);
  panel.addEventListener("pointercancel", release);
  panel.addEventListener("lostpointercapture", release);
  panel.addEventListener("contextmenu", (event) => event.preventDefault());
}
