// Named checks, printed as they happen and counted per browser, and the closing
// line each browser's run ends with: "web page (chromium): N passed, N failed (S s)".
// The same shape as testkit's (tests/common/testkit/report.py), record included:
// run by a runner that names a folder for records (TESSARINE_TEST_RECORDS), each
// suite leaves its JUnit XML file there, written from the start and kept up to
// date, with one more failure, "ran to its end", until finish(). testkit's
// records.py writes it, as it writes every suite's.
import {execFileSync} from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import {fileURLToPath} from 'node:url';

const testkit = path.join(path.dirname(fileURLToPath(import.meta.url)), '..', '..', 'common', 'testkit');
const python = '/usr/bin/python3';
const records = path.join(testkit, 'records.py');

// How long a test waits for what a quick machine does in a moment, sized for a
// slow, busy one; and how long something that should end at once may take: the
// Python kit's, in milliseconds.
const deadlines = JSON.parse(fs.readFileSync(path.join(testkit, 'deadlines.json'), 'utf8'));
export const DEADLINE = deadlines.DEADLINE * 1000;
export const HANG = deadlines.HANG * 1000;

export class Suite {
  constructor(name) {
    this.name = name;
    this.started = performance.now();
    this.last = this.started;
    this.passed = 0;
    this.failed = [];
    this.cases = [];
    this.record = claimRecord(name);
    this.writeRecord(false);
  }

  check(name, condition, detail = '') {
    console.log(`${condition ? 'PASS' : 'FAIL'} ${name}${detail ? `: ${detail}` : ''}`);
    if (condition) this.passed += 1;
    else this.failed.push(name);
    const now = performance.now();
    this.cases.push({name, passed: Boolean(condition), seconds: (now - this.last) / 1000, detail: String(detail)});
    this.last = now;
    this.writeRecord(false);
    return Boolean(condition);
  }

  // A check the rest of a case cannot do without: a failure ends the case.
  require(name, condition, detail = '') {
    if (!this.check(name, condition, detail)) throw new Stopped(name);
  }

  figure(text) {
    console.log(`   ${text}`);
  }

  finish() {
    if (this.failed.length) console.log(`failed: ${this.failed.join('; ')}`);
    const seconds = ((performance.now() - this.started) / 1000).toFixed(0);
    console.log(`${this.name}: ${this.passed} passed, ${this.failed.length} failed (${seconds} s)`);
    this.writeRecord(true);
    return this.failed.length === 0;
  }

  writeRecord(finished) {
    if (!this.record) return;
    // One case a line, as records.py reads them: its fields apart by tabs, so none holds one.
    const field = (text) => String(text).replace(/[\t\n]/g, ' ');
    const lines = this.cases.map((c) =>
      [c.passed ? 'pass' : 'fail', c.seconds.toFixed(3), field(c.name), field(c.detail)].join('\t'),
    );
    const seconds = ((performance.now() - this.started) / 1000).toFixed(3);
    const unfinished = finished ? [] : ['the run ended before finish()'];
    execFileSync(python, [records, 'write', this.record, this.name, seconds, ...unfinished], {
      input: lines.map((line) => `${line}\n`).join(''),
      stdio: ['pipe', 'inherit', 'inherit'],
    });
  }
}

// A new record's path in the runner's folder, named after the suite (a suite run
// twice gets -2, -3...), or null when no runner reads records.
function claimRecord(name) {
  const folder = process.env.TESSARINE_TEST_RECORDS;
  if (!folder) return null;
  return execFileSync(python, [records, 'claim', folder, name], {encoding: 'utf8'}).trim();
}

export class Stopped extends Error {}

export const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// The one way the page tests wait: the first truthy value of `condition()` (which
// may be async), polled until `deadline` ms have passed, then null. The deadline
// is sized for a slow, busy machine: it means a hang, never a speed.
export async function eventually(condition, deadline = DEADLINE, interval = 50) {
  const end = performance.now() + deadline;
  for (;;) {
    const value = await condition();
    if (value) return value;
    if (performance.now() > end) return null;
    await sleep(interval);
  }
}
