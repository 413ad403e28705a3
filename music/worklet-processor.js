// The player around the sound library with libopenmpt (tessarine-worklet.wasm):
// in the page's audio worklet, the processor of an AudioWorkletNode; where the
// browser offers no worklet, the same player on the page's thread
// (audio-start.js). Each output gets a WebAssembly instance of its own, made
// here at once, synchronously, from the module the page compiled: a worklet's
// scope can fetch nothing.
//
// Messages from the page: {type: 'load', handle, bytes, flags, freq},
// {type: 'play', handle}, {type: 'free'}; the page's handles are mapped to this
// library's own. Messages to the page: 'ready' or 'failed' (with a message)
// once the instance is made, 'loaded' (ok) for each load, 'playing' for each play
// the library took, and with `record`, 'audio' with each 2048 frames rendered,
// as 16-bit interleaved stereo.

// A worklet's scope has neither `performance` nor `crypto`. The runtime may ask
// the time, and libopenmpt seeds the generator behind its random waveforms from
// the system's random device: a seed that needs no secrecy.
if (typeof globalThis.performance === 'undefined') globalThis.performance = {now: () => Date.now()};
if (typeof globalThis.crypto === 'undefined') {
  globalThis.crypto = {
    getRandomValues(array) {
      for (let i = 0; i < array.length; ++i) array[i] = Math.floor(Math.random() * 256);
      return array;
    },
  };
}

const kRecordFrames = 2048;

// `options`: {wasm, device, rate, record} as the page passes them; `contextRate`:
// the rate the output runs at; `post(message, transfer)` reaches the page.
class TessarinePlayer {
  constructor(options, contextRate, post) {
    const {wasm, device, rate, record} = options;
    this.post = post;
    this.handles = new Map();
    this.freed = false;
    try {
      const library = {
        contextRate,
        instantiateWasm(imports, done) {
          const instance = new WebAssembly.Instance(wasm, imports);
          done(instance, wasm);
          return instance.exports;
        },
      };
      TessarineWorklet(library);
      if (!library._TessarineWorkletRender) throw new Error('the sound library did not start');
      if (!library._TessarineWorkletInit(device, rate)) throw new Error('the sound library cannot open its output');
      this.library = library;
    } catch (error) {
      this.library = null;
      post({type: 'failed', message: String((error && error.message) || error)});
      return;
    }
    this.blockFrames = 0;
    this.block = 0;
    this.recorded = record ? new Int16Array(kRecordFrames * 2) : null;
    this.recordedFrames = 0;
    post({type: 'ready'});
  }

  received(message) {
    try {
      this.take(message);
    } catch (error) {
      this.library = null;
      this.post({type: 'failed', message: String((error && error.message) || error)});
    }
  }

  take(message) {
    const library = this.library;
    if (!library) return;
    if (message.type === 'load') {
      const bytes = new Uint8Array(message.bytes);
      const at = library._malloc(Math.max(1, bytes.length));
      let handle = 0;
      if (at) {
        library.HEAPU8.set(bytes, at);
        handle = library._TessarineWorkletLoad(at, bytes.length, message.flags, message.freq) >>> 0;
        library._free(at);
      }
      this.handles.set(message.handle, handle);
      this.post({type: 'loaded', handle: message.handle, ok: handle !== 0});
    } else if (message.type === 'play') {
      const handle = this.handles.get(message.handle);
      if (handle && library._TessarineWorkletPlay(handle)) {
        this.post({type: 'playing', handle: message.handle});
      }
    } else if (message.type === 'free') {
      library._TessarineWorkletFree();
      this.library = null;
      this.freed = true;
    }
  }

  // Fills the output's channels (Float32Arrays of one block); false once freed.
  render(channels) {
    if (this.freed) return false;
    const library = this.library;
    if (channels.length === 0) return true;
    const frames = channels[0].length;
    if (library && frames > this.blockFrames) {
      if (this.block) library._free(this.block);
      this.block = library._malloc(frames * 4);
      this.blockFrames = this.block ? frames : 0;
    }
    if (!library || !this.block) {
      for (const channel of channels) channel.fill(0);
      return true;
    }
    library._TessarineWorkletRender(this.block, frames);
    const samples = library.HEAP16.subarray(this.block >> 1, (this.block >> 1) + frames * 2);
    const left = channels[0];
    const right = channels[channels.length > 1 ? 1 : 0];
    for (let i = 0; i < frames; ++i) {
      left[i] = samples[2 * i] / 32768;
      right[i] = samples[2 * i + 1] / 32768;
    }
    if (this.recorded) this.record(samples, frames);
    return true;
  }

  record(samples, frames) {
    for (let done = 0; done < frames;) {
      const take = Math.min(frames - done, kRecordFrames - this.recordedFrames);
      this.recorded.set(samples.subarray(done * 2, (done + take) * 2), this.recordedFrames * 2);
      this.recordedFrames += take;
      done += take;
      if (this.recordedFrames === kRecordFrames) {
        this.post({type: 'audio', samples: this.recorded}, [this.recorded.buffer]);
        this.recorded = new Int16Array(kRecordFrames * 2);
        this.recordedFrames = 0;
      }
    }
  }
}

// Only a worklet's scope registers processors; on the page's thread this file
// just defines the player.
if (typeof registerProcessor === 'function') {
  class TessarineProcessor extends AudioWorkletProcessor {
    constructor(options) {
      super();
      // `sampleRate`: a global of the worklet's scope, the context's rate.
      this.player = new TessarinePlayer(options.processorOptions, sampleRate, (message, transfer) =>
        this.port.postMessage(message, transfer || []),
      );
      this.port.onmessage = (event) => this.player.received(event.data);
    }

    process(inputs, outputs) {
      return this.player.render(outputs[0]);
    }
  }

  registerProcessor('tessarine', TessarineProcessor);
}
