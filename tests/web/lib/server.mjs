// The page's own web server for its tests, on 127.0.0.1: serves a folder as a
// plain static host does (nothing compressed) and counts the requests for each
// file and the bytes it sends of it; a file can be replaced by a case's own
// answer (missing, other bytes, a huge stream, held back until the test lets it
// go, an answer that waits).
import fs from 'node:fs';
import http from 'node:http';
import path from 'node:path';

const TYPES = {
  '.html': 'text/html; charset=utf-8',
  '.css': 'text/css',
  '.js': 'text/javascript',
  '.wasm': 'application/wasm',
  '.ico': 'image/x-icon',
  '.xm': 'application/octet-stream',
};

// Answers a case can give instead of a file:
//   {status: 404}                      missing
//   {body: Buffer}                     these bytes
//   {size: N, length: bool}            N zero bytes, streamed as the reader takes them,
//                                      with or without a Content-Length
//   {body: Buffer, holdFrom: K}        the first K bytes at once, the rest when `release()` is called
//   {delay: ms}                        an empty answer after `ms`
// `headers`: sent with every answer; `types`: {'.ext': 'type'} replacing the usual ones;
// `inject`: a script (Buffer) every HTML page loads first, as tessarine-test-hooks.js;
// `link`: bytes per second that the files' bodies share, as over one slow link
// (in pieces of 4 KiB, each sent when the link has carried the ones before it).
const INJECTED = 'tessarine-test-hooks.js';
const PIECE = 4096;
export async function serve(folder, answers = {}, {headers = {}, types = {}, inject = null, link = 0} = {}) {
  folder = path.resolve(folder);
  let linkFree = 0;
  const paced = async (name, response, body) => {
    for (let at = 0; at < body.length && !response.destroyed; at += PIECE) {
      const piece = body.subarray(at, at + PIECE);
      linkFree = Math.max(performance.now(), linkFree) + (piece.length / link) * 1000;
      // The link's own time for the piece: what is modelled, not a wait for an event.
      await new Promise((resolve) => setTimeout(resolve, linkFree - performance.now()));
      response.write(piece);
      count(name, piece.length);
    }
    response.end();
  };
  if (inject) answers = {[INJECTED]: {body: inject}, ...answers};
  const sent = new Map();
  const requests = new Map();
  const held = [];
  const count = (name, bytes) => sent.set(name, (sent.get(name) || 0) + bytes);
  const server = http.createServer(async (request, response) => {
    const name = decodeURIComponent(new URL(request.url, 'http://x').pathname).replace(/^\/+/, '') || 'index.html';
    requests.set(name, (requests.get(name) || 0) + 1);
    const answer = answers[name];
    const type = types[path.extname(name)] || TYPES[path.extname(name)] || 'application/octet-stream';
    response.on('error', () => {});
    for (const [key, value] of Object.entries(headers)) response.setHeader(key, value);
    if (answer?.status) {
      response.writeHead(answer.status, {'Content-Type': 'text/plain'}).end('not here');
      return;
    }
    if (answer?.delay !== undefined) {
      setTimeout(
        () => response.writeHead(200, {'Content-Type': 'text/plain', 'Cache-Control': 'no-store'}).end(),
        answer.delay,
      );
      return;
    }
    if (answer?.size !== undefined) {
      response.writeHead(200, {'Content-Type': type, ...(answer.length ? {'Content-Length': answer.size} : {})});
      const chunk = Buffer.alloc(64 << 10);
      let left = answer.size;
      let closed = false;
      let wake = () => {};
      response.on('close', () => {
        closed = true;
        wake();
      });
      response.on('drain', () => wake());
      while (left > 0 && !closed) {
        const piece = chunk.subarray(0, Math.min(left, chunk.length));
        left -= piece.length;
        count(name, piece.length);
        if (!response.write(piece))
          await new Promise((resolve) => {
            wake = resolve;
          });
      }
      if (!closed) response.end();
      return;
    }
    let body = answer?.body;
    if (!body) {
      const file = path.join(folder, name);
      if (!file.startsWith(folder + path.sep) || !fs.existsSync(file) || !fs.statSync(file).isFile()) {
        response.writeHead(404, {'Content-Type': 'text/plain'}).end('not here');
        return;
      }
      body = fs.readFileSync(file);
    }
    if (inject && name.endsWith('.html')) {
      body = Buffer.from(body.toString('utf8').replace(/<head>/i, `$&<script src="${INJECTED}"></script>`));
    }
    response.writeHead(200, {'Content-Type': type, 'Content-Length': body.length, 'Cache-Control': 'no-store'});
    if (answer?.holdFrom !== undefined) {
      const first = body.subarray(0, answer.holdFrom);
      response.write(first);
      count(name, first.length);
      await new Promise((resolve) => held.push(resolve));
      body = body.subarray(answer.holdFrom);
    }
    if (link) return paced(name, response, body);
    count(name, body.length);
    response.end(body);
  });
  // Connections kept alive would hold close() up.
  const sockets = new Set();
  server.on('connection', (socket) => {
    sockets.add(socket);
    socket.on('close', () => sockets.delete(socket));
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  return {
    url: `http://127.0.0.1:${server.address().port}/`,
    sent: (name) => sent.get(name) || 0,
    // {file: [requests, bytes sent]} so far.
    counts: () => Object.fromEntries([...requests].map(([name, n]) => [name, [n, sent.get(name) || 0]])),
    // Lets every held answer go on, and those held later at once.
    release() {
      answers = Object.fromEntries(Object.entries(answers).map(([k, v]) => [k, {...v, holdFrom: undefined}]));
      for (const resolve of held.splice(0)) resolve();
    },
    close() {
      this.release();
      for (const socket of sockets) socket.destroy();
      return new Promise((resolve) => server.close(resolve));
    },
  };
}
