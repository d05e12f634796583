// Lint of the interface: ESLint's and typescript-eslint's recommended rules
// and React's hooks rules (the React Compiler's checks included). Run with
// `npm run lint`; scripts/check-style.sh runs it beside the formatters.
import js from '@eslint/js';
import { defineConfig } from 'eslint/config';
import reactHooks from 'eslint-plugin-react-hooks';
import globals from 'globals';
import tseslint from 'typescript-eslint';

export default defineConfig(
  { ignores: ['dist/', 'placeholder/', 'test-results/'] },
  js.configs.recommended,
  tseslint.configs.recommended,
  {
    // `const { [key]: _gone, ...rest } = record` drops a key on purpose.
    rules: { '@typescript-eslint/no-unused-vars': ['error', { ignoreRestSiblings: true }] },
  },
  {
    files: ['src/**/*.{ts,tsx}'],
    extends: [reactHooks.configs.flat['recommended-latest']],
    languageOptions: { globals: globals.browser },
  },
  {
    files: ['e2e/**/*.mjs', 'scripts/**/*.{js,mjs}', '*.{js,ts}'],
    // The end-to-end scripts also run functions inside the page.
    languageOptions: { globals: { ...globals.node, ...globals.browser } },
  },
);
