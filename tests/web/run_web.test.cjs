// tools/run-web as a server that careless or hostile clients cannot stop:
// a request whose target is no URL gets 400 and the next one is served; a
// page that is missing or no file is refused before it serves anything.
'use strict';

const assert = require('node:assert/strict');
const { spawn, spawnSync } = require('node:child_process');
const fs = require('node:fs');
const net = require('node:net');
const os = require('node:os');
const path = require('node:path');
const { test, before, after } = require('node:test');

const runWeb = path.join(__dirname, '..', '..', 'tools', 'run-web');
const kPage = '<!doctype html><title>ZYK</title>\n';

let folder;
before(() => {
  folder = fs.mkdtempSync(path.join(os.tmpdir(), 'zyk-run-web-'));
  fs.writeFileSync(path.join(folder, 'zyk.html'), kPage);
});
after(() => { fs.rmSync(folder, { recursive: true, force: true }); });

// run-web on a port of its own; resolves with the server and its port once
// it has printed its address.
function serve(page) {
  const server = spawn(runWeb, ['--port', '0', page], { stdio: ['ignore', 'pipe', 'pipe'] });
  let out = '', err = '';
  server.stderr.on('data', (chunk) => { err += chunk; });
  return new Promise((resolve, reject) => {
    server.stdout.on('data', (chunk) => {
      out += chunk;
      const line = out.match(/^http:\/\/127\.0\.0\.1:(\d+)\/zyk\.html\n/);
      if (line) resolve({ server, port: Number(line[1]), stderr: () => err });
    });
    server.on('exit', (code) => reject(new Error(`run-web ended with ${code}: ${out}${err}`)));
  });
}

// Sends one raw HTTP/1.1 request line and resolves with the whole answer.
function ask(port, requestLine) {
  return new Promise((resolve, reject) => {
    const socket = net.connect(port, '127.0.0.1', () => {
      socket.write(`${requestLine}\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n`);
    });
    let answer = '';
    socket.on('data', (chunk) => { answer += chunk; });
    socket.on('end', () => resolve(answer));
    socket.on('error', reject);
  });
}

const kTargets = [
  // request line, status line it gets
  { line: 'GET //[ HTTP/1.1', status: 'HTTP/1.1 400 Bad Request' },
  { line: 'GET http://a:99999/ HTTP/1.1', status: 'HTTP/1.1 400 Bad Request' },
  { line: 'GET http://[::1 HTTP/1.1', status: 'HTTP/1.1 400 Bad Request' },
  { line: 'GET /elsewhere.html HTTP/1.1', status: 'HTTP/1.1 404 Not Found' },
  { line: 'POST /zyk.html HTTP/1.1', status: 'HTTP/1.1 405 Method Not Allowed' },
  { line: 'GET /zyk.html HTTP/1.1', status: 'HTTP/1.1 200 OK' },
];

test('a request whose target is no URL gets 400, and the server serves on', async () => {
  const { server, port, stderr } = await serve(path.join(folder, 'zyk.html'));
  try {
    for (const { line, status } of kTargets) {
      const answer = await ask(port, line);
      assert.equal(answer.split('\r\n')[0], status, `${line}: ${answer}`);
      assert.equal(server.exitCode, null, `run-web ended after ${line}: ${stderr()}`);
    }
    assert.ok((await ask(port, 'GET / HTTP/1.1')).endsWith(kPage));
    assert.equal(stderr(), '');
  } finally {
    server.kill();
  }
});

test('a page that is missing or no file is refused at start', () => {
  for (const page of [path.join(folder, 'none.html'), folder, '/dev/null']) {
    const run = spawnSync(runWeb, ['--port', '0', page], { encoding: 'utf8', timeout: 30000 });
    assert.equal(run.status, 1, `${page}: ${run.stdout}${run.stderr}`);
    assert.equal(run.stdout, '', page);
    assert.match(run.stderr, /^run-web: [^\n]+\n$/, page);
    assert.ok(run.stderr.includes(page), run.stderr);
  }
});
