// ESLint's checks of the page's JavaScript and of the web tests, run by `make lint` from the
// project's top folder with this file as its configuration (the packages are tests/web's).
import js from '@eslint/js';
import globals from 'globals';

export default [
  js.configs.recommended,
  {
    files: ['src/web/**/*.js'],
    languageOptions: { ecmaVersion: 2022, sourceType: 'module', globals: globals.browser },
  },
  // The machine's worker is a classic script; the sound output an AudioWorklet module.
  {
    files: ['src/web/zephor-worker.js'],
    languageOptions: { sourceType: 'script', globals: globals.worker },
  },
  {
    files: ['src/web/zephor-output.js'],
    languageOptions: { globals: globals.audioWorklet },
  },
  // The end screen's colours come as escape sequences: its patterns match control characters.
  {
    files: ['src/web/zephor-text.js'],
    rules: { 'no-control-regex': 'off' },
  },
  // The tests run under Node and hand functions to the page, which run in the browser.
  {
    files: ['tests/**/*.mjs'],
    languageOptions: { ecmaVersion: 2022, sourceType: 'module', globals: { ...globals.node, ...globals.browser } },
  },
];
