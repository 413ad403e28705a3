// The page over a slow link, as Chromium emulates it (both ways, the cache off):
// when the window's likeness shows, when the first frame is drawn and what was
// downloaded before it, and when the music plays after a click on the likeness
// as soon as it shows. Figures only.
// Usage: node bench/slow-link.mjs URL [KBIT_PER_S] [LATENCY_MS]   (default 400, 400)
const puppeteerPath = '../tests/web/node_modules/puppeteer-core/lib/esm/puppeteer/puppeteer-core.js';
const {default: puppeteer} = await import(new URL(puppeteerPath, import.meta.url));

const [url, kbps = '400', latency = '400'] = process.argv.slice(2);
if (!url) {
  console.error('usage: node bench/slow-link.mjs URL [KBIT_PER_S] [LATENCY_MS]');
  process.exit(2);
}
const rate = (Number(kbps) * 1000) / 8;
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

const browser = await puppeteer.launch({
  browser: 'chrome',
  executablePath: '/usr/bin/chromium',
  headless: true,
  args: ['--headless=new', '--no-sandbox', '--disable-gpu', '--no-first-run', '--disable-background-networking'],
});
try {
  const page = await browser.newPage();
  await page.setViewport({width: 900, height: 560});
  await page.setCacheEnabled(false);
  await page.emulateNetworkConditions({download: rate, upload: rate, latency: Number(latency)});
  // The page's own hook: the first frame's time, sent without reading the page
  // (reading it would count as a press of its own).
  await page.evaluateOnNewDocument(`
    window.tessarineTestHooks = {frameDrawn() {
      if (!this.first) console.debug('bench first-frame ' + (this.first = performance.now()));
    }};
    const look = () => {
      const r = document.querySelector('.window.placeholder')?.getBoundingClientRect();
      if (!r || r.height < 100) return setTimeout(look, 20);
      console.debug('bench placeholder ' + JSON.stringify([performance.now(), r.x + r.width / 2, r.y + r.height / 2]));
    };
    setTimeout(look, 0);`);
  const seen = {};
  page.on('console', (message) => {
    const [tag, event, value] = message.text().split(' ');
    if (tag === 'bench' && !(event in seen)) seen[event] = JSON.parse(value);
  });
  page.goto(url, {waitUntil: 'load', timeout: 120_000}).catch(() => {});
  const until = async (probe, ms) => {
    for (const end = Date.now() + ms; Date.now() < end; await sleep(50)) {
      const value = await probe();
      if (value) return value;
    }
    return null;
  };
  const shown = await until(() => seen.placeholder, 60_000);
  if (!shown) throw new Error("the window's likeness never showed");
  const [shownAt, x, y] = shown;
  const clickedAt = Date.now();
  await page.mouse.click(x, y);
  const first = await until(() => seen['first-frame'], 60_000);
  if (!first) throw new Error('no first frame');
  const files = await page.evaluate(
    (at) =>
      performance
        .getEntriesByType('navigation')
        .concat(performance.getEntriesByType('resource'))
        .filter((e) => e.responseEnd <= at)
        .map((e) => [new URL(e.name).pathname.split('/').pop() || 'index.html', e.encodedBodySize, e.decodedBodySize]),
    first,
  );
  const sent = files.reduce((sum, [, bytes]) => sum + bytes, 0);
  console.log(
    `${url} at ${kbps} kbit/s, ${latency} ms: likeness at ${(shownAt / 1000).toFixed(1)} s, clicked; ` +
      `first frame at ${(first / 1000).toFixed(1)} s after ${sent} bytes on the wire`,
  );
  console.log(
    `  ${files.map(([name, wire, body]) => `${name} ${wire}${wire !== body ? ` (${body} unpacked)` : ''}`).join(', ')}`,
  );
  const playing = await until(() => page.evaluate(() => Module.audioStatus().playing), 300_000);
  console.log(
    playing
      ? `  music playing ${((Date.now() - clickedAt) / 1000).toFixed(1)} s after the click`
      : '  no music within 300 s of the click',
  );
} finally {
  await browser.close();
}
