// Loads the web page of the period's figures from a file in headless
// Chromium, driven through the DevTools protocol, and checks what only a
// browser shows: no request leaves the page and no console message is an
// error; the DOM's tables hold exactly the figures of the JSON document;
// every element and attribute is one the page's own code makes (none from
// a ticket); the screenshot is not blank and its charts have drawn pixels.
//   node page_check.mjs PAGE.html TABLES.json [SCREENSHOT.png]
// Exit status 0 when every check holds, 1 with the first failure said.
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import puppeteer from 'puppeteer-core';

const [pagePath, jsonPath, shotPath] = process.argv.slice(2);
const doc = JSON.parse(fs.readFileSync(jsonPath, 'ascii'));
const pageUrl = 'file://' + path.resolve(pagePath);

// The elements and attributes the page's own code writes.
const OWN_TAGS = new Set(['html', 'head', 'meta', 'title', 'style', 'body', 'header', 'h1', 'p', 'b', 'time',
  'main', 'section', 'h2', 'table', 'caption', 'thead', 'tr', 'th', 'tbody', 'td', 'figure', 'svg', 'defs',
  'pattern', 'rect', 'path', 'text', 'line', 'g', 'figcaption', 'div', 'details', 'summary']);
const OWN_ATTRIBUTES = new Set(['lang', 'charset', 'http-equiv', 'content', 'name', 'id', 'scope', 'data-key',
  'class', 'datetime', 'xmlns', 'width', 'height', 'viewBox', 'role', 'aria-labelledby', 'patternUnits', 'fill',
  'd', 'stroke', 'stroke-width', 'x', 'y', 'x1', 'x2', 'y1', 'y2', 'text-anchor']);

const failures = [];
const fail = (what) => failures.push(what);

const userDataDir = fs.mkdtempSync(path.join(os.tmpdir(), 'fennick-chromium-'));
const args = ['--headless', '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
  '--disable-component-update', '--disable-sync', '--window-size=1200,900'];
if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');
const browser = await puppeteer.launch({
  executablePath: process.env.CHROMIUM || '/usr/bin/chromium',
  headless: true,
  args,
  userDataDir,
  ignoreDefaultArgs: ['--enable-automation'],
});
try {
  const page = await browser.newPage();
  const requests = [];
  page.on('request', (r) => requests.push(r.url()));
  page.on('console', (m) => { if (m.type() === 'error' || m.type() === 'warn') fail(`console ${m.type()}: ${m.text()}`); });
  page.on('pageerror', (e) => fail(`page error: ${e.message}`));
  await page.goto(pageUrl, { waitUntil: 'load' });
  for (const url of requests) if (url !== pageUrl) fail(`a request left the page: ${url}`);

  // The tables, as the DOM holds them: each row a record keyed by the
  // data-key of its column's heading.
  const dom = await page.evaluate(() => {
    const read = (id) => {
      const table = document.getElementById(id);
      if (!table) return null;
      const keys = [...table.querySelectorAll('thead th')].map((th) => th.dataset.key || th.textContent);
      return [...table.querySelectorAll('tbody tr')].map((tr) =>
        Object.fromEntries([...tr.children].map((cell, i) => [keys[i], cell.textContent])));
    };
    const out = { totals: read('totals'), days: read('table-days') };
    for (const kind of ['areas', 'links', 'origins', 'downlinks']) out[kind] = read('table-' + kind);
    return out;
  });
  const same = (what, domValue, jsonValue) => {
    const ok = typeof jsonValue === 'number' ? Number(domValue) === jsonValue && domValue.trim() !== ''
      : domValue === jsonValue;
    if (!ok) fail(`${what}: the page shows ${JSON.stringify(domValue)}, the JSON ${JSON.stringify(jsonValue)}`);
  };
  for (const kind of ['areas', 'links', 'origins', 'downlinks']) {
    const rows = dom[kind];
    if (!rows) { fail(`no table of ${kind}`); continue; }
    if (rows.length !== doc[kind].length) fail(`${kind}: ${rows.length} rows, the JSON has ${doc[kind].length}`);
    doc[kind].forEach((entry, i) => {
      if (!rows[i]) return;
      for (const [key, value] of Object.entries(entry)) same(`${kind}[${i}].${key}`, rows[i][key], value);
      for (const key of Object.keys(rows[i])) if (!(key in entry)) fail(`${kind}[${i}]: column ${key} not in the JSON`);
    });
  }
  const totals = Object.fromEntries((dom.totals || []).map((r) => [r.Direction, r]));
  for (const [dir, suffix] of [['In', 'In'], ['Out', 'Out'], ['All', '']]) {
    if (!totals[dir]) { fail(`no totals row ${dir}`); continue; }
    same(`totals ${dir} files`, totals[dir].files, doc.totals['files' + suffix]);
    same(`totals ${dir} bytes`, totals[dir].bytes, doc.totals['bytes' + suffix]);
  }
  if (!dom.days || dom.days.length !== doc.days.length) fail('the days table does not hold the JSON days');
  else doc.days.forEach((d, i) => { for (const k of ['date', 'files', 'bytes']) same(`days[${i}].${k}`, dom.days[i][k], d[k]); });

  // Nothing but the page's own markup.
  const markup = await page.evaluate(() => {
    const tags = new Set();
    const attributes = new Set();
    for (const el of document.querySelectorAll('*')) {
      tags.add(el.localName);
      for (const a of el.attributes) attributes.add(a.name);
    }
    return { tags: [...tags], attributes: [...attributes], scripts: document.scripts.length,
      svgs: document.querySelectorAll('svg').length, title: document.title };
  });
  for (const t of markup.tags) if (!OWN_TAGS.has(t)) fail(`an element the page does not make: <${t}>`);
  for (const a of markup.attributes) if (!OWN_ATTRIBUTES.has(a)) fail(`an attribute the page does not make: ${a}`);
  if (markup.scripts !== 0) fail(`${markup.scripts} script(s) in the page`);
  if (markup.svgs !== 5) fail(`${markup.svgs} charts, not 5`);
  if (!markup.title.startsWith('File echo figures ')) fail(`the title became ${markup.title}`);

  // Pixels: the whole page is not blank, and each chart has drawn some.
  const shot = await page.screenshot({ fullPage: true, encoding: 'base64' });
  if (shotPath) fs.writeFileSync(shotPath, Buffer.from(shot, 'base64'));
  const charts = {};
  for (const id of ['chart-days', 'chart-areas-files', 'chart-areas-bytes', 'chart-links-files', 'chart-links-bytes']) {
    const el = await page.$('#' + id + ' svg');
    if (!el) { fail(`no chart ${id}`); continue; }
    charts[id] = await el.screenshot({ encoding: 'base64' });
  }
  const counter = await browser.newPage();  // a page of its own: its loads are not the page's
  const inked = await counter.evaluate(async (images) => {
    const out = {};
    for (const [id, data] of Object.entries(images)) {
      const img = new Image();
      img.src = 'data:image/png;base64,' + data;
      await img.decode();
      const canvas = document.createElement('canvas');
      canvas.width = img.width;
      canvas.height = img.height;
      const ctx = canvas.getContext('2d');
      ctx.drawImage(img, 0, 0);
      const px = ctx.getImageData(0, 0, img.width, img.height).data;
      let coloured = 0;
      let dark = 0;
      for (let i = 0; i < px.length; i += 4) {
        if (px[i] < 250 || px[i + 1] < 250 || px[i + 2] < 250) coloured++;
        if (px[i] + px[i + 1] + px[i + 2] < 200) dark++;
      }
      out[id] = { coloured, dark, total: px.length / 4 };
    }
    return out;
  }, { page: shot, ...charts });
  if (inked.page.coloured < inked.page.total / 100) fail('the screenshot is blank');
  for (const id of Object.keys(charts)) {
    // Bars are patterns of fill and dark strokes: both must be there.
    if (inked[id].coloured < 200 || inked[id].dark < 50) fail(`chart ${id} drew too little: ${JSON.stringify(inked[id])}`);
  }
} finally {
  await browser.close();
  fs.rmSync(userDataDir, { recursive: true, force: true });
}
if (failures.length) {
  for (const f of failures.slice(0, 20)) console.error('page_check: ' + f);
  process.exit(1);
}
console.log('page_check: no request, no console error, the tables match the JSON, only own markup, charts drawn');
