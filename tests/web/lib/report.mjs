// Named checks, printed as they happen and counted per browser, and the closing
// line each browser's run ends with: "web page (chromium): N passed, N failed (S s)".
// The same shape as testkit's (tests/common/testkit/report.py), record included:
// run by a runner that names a folder for records (TESSARINE_TEST_RECORDS), each
// suite leaves its JUnit XML file there, written from the start and kept up to
// date, with one more failure, "ran to its end", until finish().
import fs from 'node:fs';
import path from 'node:path';

// How long a test waits for what a quick machine does in a moment, sized for a
// slow, busy one; and how long something that should end at once may take.
export const DEADLINE = 30_000;
export const HANG = 15_000;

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
    const cases = finished ? this.cases
      : [...this.cases, {name: 'ran to its end', passed: false, seconds: 0, detail: 'the run ended before finish()'}];
    const seconds = (performance.now() - this.started) / 1000;
    const lines = cases.map((c) => `  <testcase name="${xml(c.name)}" classname="${xml(this.name)}" ` +
      `time="${c.seconds.toFixed(3)}"${c.passed ? '/>' : `><failure message="${xml(c.detail.slice(0, 4000))}"/></testcase>`}`);
    // Written aside and renamed, so a reader never meets half a file.
    fs.writeFileSync(`${this.record}.partial`, '<?xml version="1.0" encoding="UTF-8"?>\n' +
      `<testsuite name="${xml(this.name)}" tests="${cases.length}" failures="${cases.filter((c) => !c.passed).length}" ` +
      `skipped="0" time="${seconds.toFixed(3)}">\n${lines.map((l) => `${l}\n`).join('')}</testsuite>\n`);
    fs.renameSync(`${this.record}.partial`, this.record);
  }
}

// A new record's path in the runner's folder, named after the suite (a suite run
// twice gets -2, -3...), or null when no runner reads records.
function claimRecord(name) {
  const folder = process.env.TESSARINE_TEST_RECORDS;
  if (!folder) return null;
  fs.mkdirSync(folder, {recursive: true});
  const slug = name.toLowerCase().replace(/[^a-z0-9]+/g, '-').replace(/^-|-$/g, '') || 'suite';
  for (let n = 1; ; n++) {
    const file = path.join(folder, `${slug}${n > 1 ? `-${n}` : ''}.xml`);
    try {
      fs.closeSync(fs.openSync(file, 'wx'));
      return file;
    } catch (error) {
      if (error.code !== 'EEXIST') throw error;
    }
  }
}

// Text as an XML attribute holds it; characters XML cannot hold become '?'.
const xml = (text) => String(text).replace(/[^\t\n\r\x20-\ud7ff\ue000-\ufffd\u{10000}-\u{10ffff}]/gu, '?')
  .replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;').replace(/"/g, '&quot;')
  .replace(/\n/g, '&#10;').replace(/\t/g, '&#9;').replace(/\r/g, '&#13;');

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
