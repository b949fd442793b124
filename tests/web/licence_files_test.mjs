// The page's folder carries the licences that go with it: ours as LICENSE.txt, and in
// THIRD-PARTY-NOTICES.txt the notice of each other project's part its wasm files hold
// (libopenmpt's BSD-3-Clause terms, Emscripten's run-time and musl).
// Usage: node --test tests/web/licence_files_test.mjs   (ZEPHOR_BUILD: the native tree, whose web/ is the page)
import { test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const source = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
const page = path.join(path.resolve(process.env.ZEPHOR_BUILD || 'build'), 'web');
const read = (f) => fs.readFileSync(path.join(page, f), 'utf8');

test('the page carries our licence as it is in the tree', () => {
  assert.equal(read('LICENSE.txt'), fs.readFileSync(path.join(source, 'LICENSE'), 'utf8'));
});

test('the page carries the notices of what its wasm files hold', () => {
  const notices = read('THIRD-PARTY-NOTICES.txt');
  for (const [what, text] of [
    ['the wasm files it speaks of', /demo-gus\.wasm[\s\S]*libopenmpt \d+\.\d+\.\d+, linked statically/],
    ["libopenmpt's copyright", /Copyright \(c\) 2004-\d{4}, OpenMPT Project Developers and Contributors/],
    ["libopenmpt's terms for binaries", /Redistributions in binary form must reproduce the above copyright/],
    ["Emscripten's licence", /Emscripten/],
    ["musl's licence", /musl as a whole is licensed under the following standard MIT license/],
  ]) assert.match(notices, text, `no ${what}`);
  for (const f of ['demo-sb.wasm', 'demo-gus.wasm']) assert.ok(fs.existsSync(path.join(page, f)), `${f} is not in the page`);
});
