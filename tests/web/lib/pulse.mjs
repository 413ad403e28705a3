// A private PulseAudio sound server for the page's tests: a user daemon with a
// null sink on its own socket, nothing system-wide, and parec recording the sink's
// monitor from the start. Browsers reach it through PULSE_SERVER (Firefox keeps
// every AudioContext suspended without a sound server).
import {spawn} from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';

import {eventually, HANG} from './report.mjs';

export const RATE = 44100; // the null sink's rate, and so the recording's

export async function startPulse() {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'tessarine-pulse-'));
  fs.mkdirSync(path.join(dir, 'rt'));
  const socket = path.join(dir, 'sock');
  const env = {...process.env, XDG_RUNTIME_DIR: path.join(dir, 'rt'), HOME: dir};
  const daemon = spawn(
    'pulseaudio',
    [
      '-n',
      '--daemonize=no',
      '--exit-idle-time=-1',
      '--disallow-exit',
      '--use-pid-file=no',
      '--disable-shm=yes',
      '-L',
      'module-null-sink sink_name=nul',
      '-L',
      `module-native-protocol-unix auth-anonymous=1 socket=${socket}`,
    ],
    {env, stdio: ['ignore', 'ignore', 'pipe']},
  );
  let log = '';
  daemon.stderr.on('data', (data) => {
    log += data;
  });
  const server = `unix:${socket}`;
  let recorder = null;
  const stop = () => {
    recorder?.kill('SIGKILL');
    daemon.kill('SIGKILL'); // --disallow-exit: it ignores SIGTERM
    fs.rmSync(dir, {recursive: true, force: true});
  };
  process.on('exit', stop);
  // Stopped from outside (a timeout, Ctrl+C): the daemon must not outlive the test.
  for (const signal of ['SIGINT', 'SIGTERM', 'SIGHUP'])
    process.once(signal, () => process.exit(128 + os.constants.signals[signal]));
  if (!(await eventually(() => fs.existsSync(socket) || daemon.exitCode !== null, HANG)) || daemon.exitCode !== null) {
    stop();
    throw new Error(`PulseAudio did not start: ${log.trim().split('\n').slice(-3).join(' / ')}`);
  }

  const chunks = [];
  let bytes = 0;
  recorder = spawn(
    'parec',
    ['--device=nul.monitor', `--rate=${RATE}`, '--format=s16le', '--channels=2', '--raw', '--latency-msec=20'],
    {env: {...process.env, PULSE_SERVER: server}, stdio: ['ignore', 'pipe', 'pipe']},
  );
  recorder.stdout.on('data', (data) => {
    chunks.push(data);
    bytes += data.length;
  });
  if (!(await eventually(() => bytes > 0 || recorder.exitCode !== null, HANG)) || recorder.exitCode !== null) {
    stop();
    throw new Error('parec records nothing from the null sink');
  }
  return {
    server,
    // A place in the recording, in stereo frames.
    mark: () => Math.floor(bytes / 4),
    // Interleaved stereo samples recorded since `from` (a mark).
    since(from) {
      const all = Buffer.concat(chunks);
      chunks.splice(0, chunks.length, all);
      const end = Math.floor(all.length / 4) * 4;
      const copy = Uint8Array.prototype.slice.call(all, from * 4, end);
      return new Int16Array(copy.buffer, 0, copy.length >> 1);
    },
    stop,
  };
}

// The first non-zero sample, as a frame index, or -1.
export function firstSound(samples, threshold = 0) {
  for (let i = 0; i < samples.length; ++i) if (Math.abs(samples[i]) > threshold) return i >> 1;
  return -1;
}

// The last sample over the threshold, as a frame index, or -1.
export function lastSound(samples, threshold = 0) {
  for (let i = samples.length - 1; i >= 0; --i) if (Math.abs(samples[i]) > threshold) return i >> 1;
  return -1;
}
