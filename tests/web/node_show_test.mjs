// The wasm build under Node: the whole show headless on the virtual clock, to the same end
// screen and exit code as the native build.
// Usage: node --test tests/web/node_show_test.mjs   (ZEPHOR_BUILD, ZEPHOR_WEB_BUILD: the two trees)
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import path from 'node:path';

const build = path.resolve(process.env.ZEPHOR_BUILD || 'build');
const webBuild = path.resolve(process.env.ZEPHOR_WEB_BUILD || 'build-web');
const data = path.join(build, 'data');

function run(command, args) {
  const r = spawnSync(command, args, { cwd: data, encoding: 'utf8', timeout: 120000 });
  return { code: r.status, out: r.stdout, err: r.stderr };
}

test('the whole show under Node ends as the native one does', () => {
  const args = ['--time=12:00:00', '-card1'];
  const wasm = run(process.execPath, [path.join(webBuild, 'bin', 'demo-sb.js'), ...args]);
  const native = run(path.join(build, 'bin', 'demo-sb'), ['--headless', ...args]);
  assert.equal(wasm.code, 0, wasm.err);
  assert.equal(native.code, 0, native.err);
  assert.match(wasm.out, /\S/, 'the end screen');
  assert.equal(wasm.out, native.out);
  assert.equal(wasm.err, native.err);
});
