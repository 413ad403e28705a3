// Named checks, printed as they happen and counted per browser, and the closing
// line each browser's run ends with: "web page (chromium): N passed, N failed (S s)".
// The same shape as testkit's, so scripts/checks.sh's add_counts reads it.

// How long a test waits for what a quick machine does in a moment, sized for a
// slow, busy one; and how long something that should end at once may take.
export const DEADLINE = 30_000;
export const HANG = 15_000;

export class Suite {
  constructor(name) {
    this.name = name;
    this.started = performance.now();
    this.passed = 0;
    this.failed = [];
  }

  check(name, condition, detail = '') {
    console.log(`${condition ? 'PASS' : 'FAIL'} ${name}${detail ? `: ${detail}` : ''}`);
    if (condition) this.passed += 1;
    else this.failed.push(name);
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
    return this.failed.length === 0;
  }
}

export class Stopped extends Error {}

export const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// The first truthy value of `probe()` (which may be async), or null at the deadline.
export async function waitFor(probe, timeout = DEADLINE, interval = 50) {
  const end = performance.now() + timeout;
  for (;;) {
    const value = await probe();
    if (value) return value;
    if (performance.now() > end) return null;
    await sleep(interval);
  }
}
