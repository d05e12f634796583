// The style sheets take colours and type sizes from tokens.css only: a raw
// colour or pixel size anywhere else fails here, naming the sheet and line.
import { readdirSync, readFileSync } from 'node:fs';
import { join, relative } from 'node:path';
import { fileURLToPath } from 'node:url';
import { describe, expect, it } from 'vitest';

const kSourceDir = fileURLToPath(new URL('..', import.meta.url));
const kTokensFile = fileURLToPath(new URL('./tokens.css', import.meta.url));

function styleSheets(dir: string): string[] {
  return readdirSync(dir, { withFileTypes: true }).flatMap((entry) => {
    const path = join(dir, entry.name);
    if (entry.isDirectory()) return styleSheets(path);
    return entry.name.endsWith('.css') ? [path] : [];
  });
}

// Comments blanked out, line breaks kept so that line numbers still match.
function withoutComments(css: string): string {
  return css.replace(/\/\*[\s\S]*?\*\//g, (comment) => comment.replace(/[^\n]/g, ' '));
}

interface Rule {
  what: string;
  pattern: RegExp;
}

const kRawValueRules: Rule[] = [
  { what: 'a hex colour', pattern: /#[0-9a-fA-F]{3,8}\b/ },
  { what: 'a colour function', pattern: /\b(?:rgba?|hsla?|hwb|lab|lch|oklab|oklch|color)\(/i },
  {
    what: 'a font size that is not a token',
    pattern: /font-size\s*:(?!\s*(?:var\(--font-size-[a-z0-9]+\)|inherit)\s*[;}])/,
  },
  { what: 'the font shorthand (its size bypasses the type scale)', pattern: /(?<![-\w])font\s*:(?!\s*inherit\s*[;}])/ },
];

// "sheet:line: what: text" for every line that breaks one of the rules.
function rawValues(css: string, sheet: string): string[] {
  const found: string[] = [];
  withoutComments(css)
    .split('\n')
    .forEach((line, index) => {
      for (const rule of kRawValueRules) {
        if (rule.pattern.test(line)) found.push(`${sheet}:${index + 1}: ${rule.what}: ${line.trim()}`);
      }
    });
  return found;
}

function definedTokens(css: string): Set<string> {
  return new Set([...withoutComments(css).matchAll(/(--[\w-]+)\s*:/g)].map((m) => m[1] ?? ''));
}

function unknownTokens(css: string, sheet: string, defined: Set<string>): string[] {
  return [...withoutComments(css).matchAll(/var\(\s*(--[\w-]+)/g)]
    .map((m) => m[1] ?? '')
    .filter((name) => !defined.has(name))
    .map((name) => `${sheet}: ${name} is not defined in styles/tokens.css`);
}

describe('rawValues', () => {
  const cases: { name: string; css: string; found: number }[] = [
    {
      name: 'token colour and size',
      css: '.a {\n  color: var(--muted);\n  font-size: var(--font-size-sm);\n}',
      found: 0,
    },
    { name: 'inherited font', css: '.a {\n  font: inherit;\n  font-size: inherit;\n}', found: 0 },
    { name: 'colour in a comment', css: '/* was #ffffff */\n.a {\n  color: var(--text);\n}', found: 0 },
    { name: 'hex colour', css: '.a {\n  color: #fff;\n}', found: 1 },
    { name: 'hex in a gradient', css: '.a {\n  background: linear-gradient(var(--bg), #eaf1fc);\n}', found: 1 },
    { name: 'rgba shadow', css: '.a {\n  box-shadow: 0 0 0 3px rgba(45, 107, 214, 0.15);\n}', found: 1 },
    { name: 'hsl colour', css: '.a {\n  color: hsl(210 20% 30%);\n}', found: 1 },
    { name: 'pixel font size', css: '.a {\n  font-size: 12.5px;\n}', found: 1 },
    { name: 'em font size', css: '.a {\n  font-size: 0.9em;\n}', found: 1 },
    { name: 'font shorthand with a size', css: '.a {\n  font: 600 10.5px/1.4 sans-serif;\n}', found: 1 },
  ];
  it.each(cases)('$name', ({ css, found }) => {
    expect(rawValues(css, 'x.css')).toHaveLength(found);
  });
});

describe('style sheets', () => {
  const tokens = readFileSync(kTokensFile, 'utf8');
  const defined = definedTokens(tokens);
  const sheets = styleSheets(kSourceDir).filter((path) => path !== kTokensFile);

  it('are found beside the components', () => {
    expect(sheets.length).toBeGreaterThan(0);
  });

  it.each(sheets.map((path) => ({ sheet: relative(kSourceDir, path), path })))(
    '$sheet takes colours and type sizes from the tokens',
    ({ sheet, path }) => {
      const css = readFileSync(path, 'utf8');
      expect(rawValues(css, sheet)).toEqual([]);
      expect(unknownTokens(css, sheet, defined)).toEqual([]);
    },
  );
});
