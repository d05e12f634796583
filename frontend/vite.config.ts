// Builds the interface into exactly four files with fixed names: index.html,
// assets/app.js, assets/app.css and icon.png (copied from public/). The
// program embeds them by these names, so no hashes and no extra chunks.
import type { Plugin } from 'vite';
import { defineConfig } from 'vitest/config';
import react from '@vitejs/plugin-react';

// The window host serves the page from its own scheme, where module scripts
// and CORS attributes are not dependable; a deferred classic script is.
function classicScript(): Plugin {
  return {
    name: 'kelmira-classic-script',
    apply: 'build',
    transformIndexHtml: {
      order: 'post',
      handler(html) {
        return html
          .replace(/<script type="module" crossorigin src=/g, '<script defer src=')
          .replace(/<link rel="stylesheet" crossorigin href=/g, '<link rel="stylesheet" href=');
      },
    },
  };
}

export default defineConfig({
  base: './',
  plugins: [react(), classicScript()],
  build: {
    target: 'es2022',
    // The window's WebKitGTK needs -webkit-backdrop-filter and Chromium (browser
    // mode) the unprefixed form; naming both engines keeps both in app.css as
    // long as the unprefixed declaration comes last in the source.
    cssTarget: ['chrome110', 'safari16'],
    cssCodeSplit: false,
    modulePreload: false,
    assetsInlineLimit: 0,
    reportCompressedSize: false,
    rolldownOptions: {
      output: {
        format: 'iife',
        entryFileNames: 'assets/app.js',
        chunkFileNames: 'assets/app-[name].js',
        assetFileNames: (info) =>
          info.names.some((n) => n.endsWith('.css')) ? 'assets/app.css' : 'assets/[name][extname]',
      },
    },
  },
  test: {
    include: ['src/**/*.test.ts'],
    environment: 'node',
  },
});
