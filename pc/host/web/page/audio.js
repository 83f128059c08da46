// The sound's last step, on the audio thread: blocks of samples posted by
// the program's side are played in order. Playing starts once a little is
// queued and starts over after running dry, so a late block is a gap, not
// a stutter.
class KrlSound extends AudioWorkletProcessor {
  constructor() {
    super();
    this.queue = [];
    this.at = 0;
    this.queued = 0;
    this.playing = false;
    // What was played, kept when the page asks (its tests compare it).
    this.kept = null;
    this.port.onmessage = (e) => {
      if (e.data === 'keep') {
        this.kept = [];
      } else if (e.data === 'kept') {
        const all = new Float32Array(this.kept.reduce((n, b) => n + b.length, 0));
        let at = 0;
        for (const b of this.kept) {
          all.set(b, at);
          at += b.length;
        }
        this.port.postMessage(all, [all.buffer]);
      } else {
        this.queue.push(e.data);
        this.queued += e.data.length;
      }
    };
  }
  process(inputs, outputs) {
    const out = outputs[0][0];
    if (!this.playing && this.queued >= 2048) this.playing = true;
    let i = 0;
    while (this.playing && i < out.length) {
      if (this.queue.length === 0) {
        this.playing = false;
        break;
      }
      const block = this.queue[0];
      const n = Math.min(out.length - i, block.length - this.at);
      out.set(block.subarray(this.at, this.at + n), i);
      if (this.kept) this.kept.push(block.slice(this.at, this.at + n));
      i += n;
      this.at += n;
      this.queued -= n;
      if (this.at === block.length) {
        this.queue.shift();
        this.at = 0;
      }
    }
    out.fill(0, i);
    return true;
  }
}
registerProcessor('krl-sound', KrlSound);
