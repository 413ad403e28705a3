// A small W3C WebDriver client over fetch, enough to drive WebKit's MiniBrowser
// through Debian's WebKitWebDriver on a private X display (Xvfb): one session,
// navigation, scripts (in the page or one of its frames), pointer and key
// actions, a held key's repeats, a screenshot. The page tests
// wrap it in the few calls of puppeteer's page they use (see page.test.mjs).
import {spawn} from 'node:child_process';
import net from 'node:net';

import {eventually, HANG} from './report.mjs';

const ELEMENT = 'element-6066-11e4-a52e-4f735466cecf';
// WebDriver's code points for the keys the tests press by name.
const KEYS = {Enter: '\uE007', Escape: '\uE00C', Tab: '\uE004', Backspace: '\uE003'};

export class WebDriverError extends Error {}

const freePort = () =>
  new Promise((resolve, reject) => {
    const server = net.createServer();
    server.on('error', reject);
    server.listen(0, '127.0.0.1', () => {
      const {port} = server.address();
      server.close(() => resolve(port));
    });
  });

// A private X display: {display, stop()}.
export async function startXvfb() {
  const xvfb = spawn('Xvfb', ['-displayfd', '3', '-screen', '0', '1280x1024x24', '-nolisten', 'tcp'], {
    stdio: ['ignore', 'ignore', 'pipe', 'pipe'],
  });
  let number = '';
  let log = '';
  xvfb.stdio[3].on('data', (data) => {
    number += data;
  });
  xvfb.stderr.on('data', (data) => {
    log += data;
  });
  const stop = () => xvfb.kill('SIGKILL');
  process.on('exit', stop);
  if (!(await eventually(() => /\n/.test(number) || xvfb.exitCode !== null, HANG)) || xvfb.exitCode !== null) {
    stop();
    throw new Error(`Xvfb did not start: ${log.trim().split('\n').slice(-2).join(' / ')}`);
  }
  return {display: `:${number.trim()}`, stop};
}

// WebKitWebDriver on a free port with `env` added to ours: {session(capabilities), stop()}.
export async function startDriver(binary, env) {
  const port = await freePort();
  const driver = spawn(binary, [`--port=${port}`], {
    env: {...process.env, ...env},
    stdio: ['ignore', 'ignore', 'pipe'],
  });
  let log = '';
  driver.stderr.on('data', (data) => {
    log = (log + data).slice(-4000);
  });
  const base = `http://127.0.0.1:${port}`;
  const stop = () => driver.kill('SIGKILL');
  process.on('exit', stop);
  const up = await eventually(
    () =>
      driver.exitCode !== null ||
      fetch(`${base}/status`).then(
        (r) => r.ok,
        () => false,
      ),
    HANG,
  );
  if (!up || driver.exitCode !== null) {
    stop();
    throw new Error(`${binary} did not start: ${log.trim().split('\n').slice(-2).join(' / ')}`);
  }
  return {
    async session(capabilities) {
      const value = await request('POST', `${base}/session`, {capabilities: {alwaysMatch: capabilities}});
      return new Session(`${base}/session/${value.sessionId}`, value.capabilities);
    },
    stop,
    log: () => log,
  };
}

async function request(method, url, body) {
  const response = await fetch(url, {
    method,
    headers: {'Content-Type': 'application/json; charset=utf-8'},
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  const {value} = await response.json();
  if (!response.ok || value?.error) throw new WebDriverError(`${value?.error}: ${value?.message}`);
  return value;
}

export class Session {
  constructor(url, capabilities) {
    this.url = url;
    this.capabilities = capabilities;
    // The keys held down by keyDown, and how many sources have repeated them.
    this.held = new Set();
    this.repeats = 0;
  }

  command(method, path, body) {
    return request(method, `${this.url}${path}`, body);
  }

  navigate(url) {
    return this.command('POST', '/url', {url});
  }

  title() {
    return this.command('GET', '/title');
  }

  setWindowRect(rect) {
    return this.command('POST', '/window/rect', rect);
  }

  // `fn` (a function or an expression's source) run in the page with `args`; its
  // value, awaited where it is a promise.
  async execute(fn, ...args) {
    const call = typeof fn === 'function' ? `(${fn})` : '((code) => (0, eval)(code))';
    const callArgs = typeof fn === 'function' ? args : [fn];
    const script = `const done = arguments[arguments.length - 1];
      Promise.resolve().then(() => ${call}(...Array.prototype.slice.call(arguments, 0, -1)))
        .then((value) => done({value}), (error) => done({error: String(error && error.stack || error)}));`;
    const result = await this.command('POST', '/execute/async', {script, args: callArgs});
    if (result && 'error' in result) throw new WebDriverError(result.error);
    return result?.value;
  }

  actions(actions) {
    return this.command('POST', '/actions', {actions});
  }

  pointer(...steps) {
    return this.actions([{type: 'pointer', id: 'mouse', parameters: {pointerType: 'mouse'}, actions: steps}]);
  }

  // Key steps, each [type, key]: keyDown or keyUp, a key by its puppeteer name or its character.
  keys(...steps) {
    return this.actions([
      {type: 'key', id: 'keyboard', actions: steps.map(([type, key]) => ({type, value: KEYS[key] || key}))},
    ]);
  }

  // A key goes down and stays down until keyUp; pressed again meanwhile, it
  // repeats, as a held key does. WebKit's driver drops a second keyDown of a key
  // its source already holds, but reports the key pressed from another source
  // while it is down as a repeat: so each repeat comes from a source of its own,
  // which stays down (releasing it would send a second keyup).
  keyDown(key) {
    const source = this.held.has(key) ? `repeat-${++this.repeats}` : 'keyboard';
    this.held.add(key);
    return this.actions([{type: 'key', id: source, actions: [{type: 'keyDown', value: KEYS[key] || key}]}]);
  }

  keyUp(key) {
    this.held.delete(key);
    return this.keys(['keyUp', key]);
  }

  async element(selector) {
    return (await this.command('POST', '/element', {using: 'css selector', value: selector}))[ELEMENT];
  }

  async click(selector) {
    return this.command('POST', `/element/${await this.element(selector)}/click`, {});
  }

  // `fn` run as execute runs it, in the document of the frame `selector` finds in
  // the top one; scripts run in the top document again afterwards.
  async executeInFrame(selector, fn, ...args) {
    await this.command('POST', '/frame', {id: null});
    await this.command('POST', '/frame', {id: {[ELEMENT]: await this.element(selector)}});
    try {
      return await this.execute(fn, ...args);
    } finally {
      await this.command('POST', '/frame', {id: null});
    }
  }

  async screenshot() {
    return Buffer.from(await this.command('GET', '/screenshot'), 'base64');
  }

  quit() {
    return this.command('DELETE', '');
  }
}
