// ESLint's checks of our JavaScript (scripts/check-format.sh runs it, Prettier
// checks the layout): its recommended rules, with the globals each kind of
// script runs among.
import js from '@eslint/js';
import globals from 'globals';

// What the page's scripts share: the Emscripten runtime's Module and heap, and
// the names the page's classic scripts give one another (each declares at its
// top level what the later ones use).
const page = {
  Module: 'writable',
  HEAPU8: 'readonly',
  TessarineAudio: 'readonly',
  TessarineAudioStart: 'readonly',
  TessarineAudioStatus: 'readonly',
  TessarineDownload: 'readonly',
  TessarinePlayer: 'readonly',
  tessarineTestHooks: 'writable',
};

export default [
  {ignores: ['build/**', 'build-*/**', '**/node_modules/**']},
  js.configs.recommended,
  {
    // An unused argument often names what a caller passes, as a signature says;
    // a caught error is often dropped on purpose.
    rules: {'no-unused-vars': ['error', {args: 'none', caughtErrors: 'none'}]},
  },
  {
    files: ['web/**/*.js', 'music/**/*.js'],
    languageOptions: {sourceType: 'script', globals: {...globals.browser, ...page}},
    // A top-level name of a classic script is there for the scripts after it,
    // which know it as a global.
    rules: {
      'no-unused-vars': ['error', {vars: 'local', args: 'none', caughtErrors: 'none'}],
      'no-redeclare': ['error', {builtinGlobals: false}],
    },
  },
  {
    // Emscripten wraps the player's script around its own runtime, which it names.
    files: ['music/worklet-processor.js'],
    languageOptions: {globals: {...globals.audioWorklet, TessarineWorklet: 'readonly'}},
  },
  {
    files: ['**/*.mjs'],
    languageOptions: {sourceType: 'module', globals: {...globals.node}},
  },
  {
    // The page's tests and benchmarks hand functions to the browser, which runs
    // them in the page.
    files: ['tests/web/**/*.mjs', 'bench/**/*.mjs'],
    languageOptions: {globals: {...globals.browser, ...page, canvasHash: 'readonly'}},
  },
];
