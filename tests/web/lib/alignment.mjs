// What a recording of the page's music has lost or gained against a render of the
// same module: the recording is cut into short windows and each is found in the
// render by cross-correlation. While nothing goes wrong every window sits at the
// same lag; a window found later in the recording than the one before (its lag
// grew) means something was played twice or a gap was put in, one found earlier
// means music was skipped, and a quiet window where the render has sound is a
// silent stretch.

const WINDOW = 2205; // 50 ms at 44100 Hz
const MATCH = 0.7; // correlation at which a window is taken as found
const TOLERANCE = 2; // samples a lag may wander and still be the same lag

export function mono(stereo) {
  const out = new Float32Array(stereo.length >> 1);
  for (let i = 0; i < out.length; ++i) out[i] = (stereo[2 * i] + stereo[2 * i + 1]) / 65536;
  return out;
}

function energy(x, at, length) {
  let sum = 0;
  for (let i = at; i < at + length; ++i) sum += x[i] * x[i];
  return sum;
}

// Normalised correlation of rec[at..at+length) with ref at rec position - lag.
function correlation(rec, ref, at, lag, length) {
  const from = at - lag;
  if (from < 0 || from + length > ref.length || at + length > rec.length) return -1;
  let dot = 0;
  let eRef = 0;
  let eRec = 0;
  for (let i = 0; i < length; ++i) {
    const a = rec[at + i];
    const b = ref[from + i];
    dot += a * b;
    eRef += b * b;
    eRec += a * a;
  }
  return eRef > 0 && eRec > 0 ? dot / Math.sqrt(eRef * eRec) : 0;
}

function decimate(x, factor) {
  const out = new Float32Array(Math.floor(x.length / factor));
  for (let i = 0; i < out.length; ++i) {
    let sum = 0;
    for (let j = 0; j < factor; ++j) sum += x[i * factor + j];
    out[i] = sum / factor;
  }
  return out;
}

// The lag in [low, high] at which rec[at..at+length) best matches the render:
// searched on an eighth of the rate first, then to the sample around the best.
export function findLag(rec, ref, at, low, high, length, coarse = null) {
  let best = {lag: 0, score: -1};
  if (high - low > 64) {
    const factor = 8;
    const [rec8, ref8] = coarse || [decimate(rec, factor), decimate(ref, factor)];
    const at8 = Math.floor(at / factor);
    for (let lag = Math.floor(low / factor); lag <= Math.ceil(high / factor); ++lag) {
      const score = correlation(rec8, ref8, at8, lag, Math.floor(length / factor));
      if (score > best.score) best = {lag: lag * factor, score};
    }
    low = best.lag - 2 * factor;
    high = best.lag + 2 * factor;
    best = {lag: 0, score: -1};
  }
  for (let lag = low; lag <= high; ++lag) {
    const score = correlation(rec, ref, at, lag, length);
    if (score > best.score) best = {lag, score};
  }
  return best;
}

// rec and ref: mono at one rate, rec starting before the music's first sound
// (so that its lag, rec's position less ref's, is never negative). The first
// window heard is looked for anywhere up to its own position; each one after at
// the lag before it, and around it if it is not there. What happens in the first
// `settleSeconds` after the first sound (an output finding its latency) is
// listed apart, as `startup`, and the lag the music settled at is `firstLag`.
export function findGlitches(rec, ref, {searchSeconds = 1.5, rate = 44100, settleSeconds = 0} = {}) {
  const start = rec.findIndex((v) => Math.abs(v) > 0.002);
  if (start < 0) return {error: 'no sound in the recording', windows: 0};
  const coarse = [decimate(rec, 8), decimate(ref, 8)];
  const counts = {repeated: 0, skipped: 0, silent: 0, unmatched: 0};
  const stretches = [];
  const startup = [];
  const settled = start + settleSeconds * rate;
  const mark = (kind, at, more = {}) => {
    if (at < settled) {
      startup.push({kind, second: at / rate, ...more});
      return;
    }
    ++counts[kind];
    stretches.push({kind, second: at / rate, ...more});
  };
  let lag = null;
  let firstLag = null;
  let windows = 0;
  let inSilence = false;
  let inUnmatched = false;
  const scores = [];
  for (let at = start; at + WINDOW <= rec.length && (lag === null || at - lag + WINDOW <= ref.length); at += WINDOW) {
    ++windows;
    if (lag !== null && at < settled) firstLag = lag;
    const recEnergy = energy(rec, at, WINDOW);
    if (lag === null) {
      if (recEnergy < 1e-6 * WINDOW) continue;
      const found = findLag(rec, ref, at, -WINDOW, at, 2 * WINDOW, coarse);
      if (found.score >= MATCH) {
        lag = firstLag = found.lag;
      } else if (!inUnmatched) {
        mark('unmatched', at, {score: found.score});
      }
      inUnmatched = found.score < MATCH;
      continue;
    }
    const refEnergy = energy(ref, at - lag, WINDOW);
    if (refEnergy < 1e-6 * WINDOW) {
      // the music itself is quiet here: nothing to compare
      inSilence = inUnmatched = false;
      continue;
    }
    if (recEnergy < refEnergy * 1e-3) {
      if (!inSilence) mark('silent', at);
      inSilence = true;
      continue;
    }
    inSilence = false;
    let score = correlation(rec, ref, at, lag, WINDOW);
    if (score < MATCH) {
      const found = findLag(rec, ref, at, lag - searchSeconds * rate, lag + searchSeconds * rate, 2 * WINDOW, coarse);
      if (found.score >= MATCH && Math.abs(found.lag - lag) > TOLERANCE) {
        mark(found.lag > lag ? 'repeated' : 'skipped', at, {ms: (Math.abs(found.lag - lag) / rate) * 1000});
        lag = found.lag;
        score = found.score;
      } else if (found.score < MATCH && !inUnmatched) {
        mark('unmatched', at, {score: found.score});
      }
      inUnmatched = found.score < MATCH;
    } else {
      inUnmatched = false;
    }
    scores.push(score);
  }
  if (lag === null) return {error: 'no window of the recording is in the render', windows};
  // The median: a few glitches do not make the music another one.
  const score = scores.sort((a, b) => a - b)[scores.length >> 1] || 0;
  return {windows, counts, stretches, startup, score, firstLag, lastLag: lag};
}
