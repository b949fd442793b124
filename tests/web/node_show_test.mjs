// Each edition's wasm build under Node: the whole show headless on the virtual clock, to the
// same standard output, standard error and exit code as the native build; its help offers no
// option that writes files.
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
const wasm = (program, args) => run(process.execPath, [path.join(webBuild, 'bin', `${program}.js`), ...args]);
const native = (program, args) => run(path.join(build, 'bin', program), ['--headless', ...args]);

for (const program of ['demo-sb', 'demo-gus']) {
  for (const args of [['--time=12:00:00', '-card1'], ['--time=23:59:30', '-card1', '--key=70:esc'], ['-nobugs']]) {
    test(`${program} ${args.join(' ')} under Node ends as the native one does`, () => {
      const w = wasm(program, args), n = native(program, args);
      assert.equal(n.code, 0, n.err);
      assert.match(w.out, /\S/, 'no output');
      assert.deepEqual(w, n);
    });
  }

  test(`${program}'s help under Node offers no file captures`, () => {
    const w = wasm(program, ['--help']);
    assert.equal(w.code, 0);
    assert.match(w.out, /--key T:NAME/);
    assert.doesNotMatch(w.out, /--wav|--record|--snapshot/);
    assert.match(native(program, ['--help']).out, /--wav FILE[\s\S]*--record FILE/);
  });
}
