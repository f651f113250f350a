// SPDX-License-Identifier: MIT
// Starts the page: its modules (page.js and what it imports) and the WebAssembly module, asked
// for at once. A page without an origin of its own, in a frame sandboxed without
// allow-same-origin, may load neither (a module is fetched under its origin's rules): it says so
// in the frame rather than stand dead. This is a plain script, which such a page does load.
(() => {
  const modules = ["page.js", "engine.js", "ambrevil.js", "state.js", "dom.js", "controls.js",
    "form.js", "speed.js", "address.js", "readouts.js", "recording.js", "world.js", "paint.js",
    "files.js", "series.js", "plot.js", "loop.js"];
  if (self.origin === "null") {
    document.documentElement.classList.add("no-origin");
    addEventListener("DOMContentLoaded", () => {
      const note = document.createElement("p");
      note.id = "no_origin";
      const link = document.createElement("a");
      link.href = location.href;
      link.target = "_blank";
      link.textContent = "a page of its own";
      note.append("Ambrevil cannot run in this frame: the frame is sandboxed without ",
        "allow-same-origin, and a page without an origin of its own may load none of its ",
        "scripts. Open it in ", link, ".");
      document.body.prepend(note);
    });
    return;
  }
  const add = (tag, attributes) =>
    document.head.append(Object.assign(document.createElement(tag), attributes));
  for (const module of modules) add("link", { rel: "modulepreload", href: module });
  add("link", {
    rel: "preload", href: "ambrevil.wasm", as: "fetch", type: "application/wasm", crossOrigin: "anonymous",
  });
  add("script", { type: "module", src: "page.js" });
})();
