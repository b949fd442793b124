// The wasm build's 128-bit paths give what the scalar code gives: simd/simd_paths_check.cpp built
// with the web build's flags and run under Node.
// Usage: node --test tests/web/simd_paths_test.mjs   (ZEPHOR_WEB_BUILD: the web tree, for libopenmpt)
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));
const source = path.resolve(here, '../../src');
const webBuild = path.resolve(process.env.ZEPHOR_WEB_BUILD || 'build-web');

test('the wasm SIMD paths give the scalar results', () => {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'zephor-simd-'));
  try {
    const out = path.join(dir, 'check.js');
    const env = { ...process.env, NODE_PATH: process.env.NODE_PATH || '/usr/share/nodejs' };
    const build = spawnSync('em++', ['-std=c++20', '-O3', '-msimd128', '-fexceptions', `-I${source}`,
      `-I${path.join(webBuild, 'libopenmpt', 'node', 'prefix', 'include')}`, path.join(here, 'simd', 'simd_paths_check.cpp'),
      '-o', out, '-sERROR_ON_UNDEFINED_SYMBOLS=0', '-sWASM_ASYNC_COMPILATION=0', '-sALLOW_MEMORY_GROWTH=1'],
    { encoding: 'utf8', env, timeout: 300000 });
    assert.equal(build.status, 0, build.stderr);
    const run = spawnSync(process.execPath, [out], { encoding: 'utf8', timeout: 120000 });
    assert.equal(run.status, 0, run.stdout + run.stderr);
    assert.match(run.stdout, /^all equal$/m);
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
});
