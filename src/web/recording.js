// SPDX-License-Identifier: MIT
// "record" films the world as drawn (the browser's MediaRecorder on the canvas, WebM) until it is
// pressed again; the file is named by the step it ended at.
import { $, download } from "./dom.js";

const videoTypes = ["video/webm;codecs=vp9", "video/webm;codecs=vp8", "video/webm"];

export function createRecording({ engine, state, errors }) {
  const panel = $("ZeichenPanel");
  const button = $("record");

  function start() {
    let stream = null;
    try {
      const type = window.MediaRecorder && panel.captureStream &&
        videoTypes.find((candidate) => MediaRecorder.isTypeSupported(candidate));
      if (!type) throw new Error("this browser makes no WebM video of a canvas");
      stream = panel.captureStream();
      const recorder = new MediaRecorder(stream, { mimeType: type });
      const chunks = [];
      recorder.addEventListener("dataavailable", (event) => event.data.size && chunks.push(event.data));
      recorder.addEventListener("stop", () => {
        for (const track of stream.getTracks()) track.stop();
        if (recorder.failed) return;
        const step = recorder.endStep ?? engine.stepCount();
        download(new Blob(chunks, { type: "video/webm" }), `ambrevil-step-${step}.webm`);
      });
      recorder.addEventListener("error", (event) => {
        recorder.failed = true;
        errors.show(`cannot record: ${event.error?.message ?? "the recorder failed"}`);
        stop();
      });
      recorder.start(1000);
      state.recording.recorder = recorder;
    } catch (error) {
      for (const track of stream?.getTracks() ?? []) track.stop();
      errors.show(`cannot record: ${error?.message ?? error}`);
      return;
    }
    button.setAttribute("aria-pressed", "true");
    // The frame on show is the video's first, also when the world stands still.
    state.loop.changed = true;
  }

  // Ends a recording, if one runs, and saves it.
  function stop() {
    const recorder = state.recording.recorder;
    state.recording.recorder = null;
    button.setAttribute("aria-pressed", "false");
    if (recorder && recorder.state !== "inactive") {
      // Named by the step it stopped at: the recorder's last data comes later, while steps go on.
      recorder.endStep = engine.stepCount();
      recorder.stop();
    }
  }

  button.addEventListener("click", () => (state.recording.recorder ? stop() : start()));
  return { stop };
}
