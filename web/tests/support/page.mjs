// SPDX-License-Identifier: MIT
// Driving the page: settings as a user makes them, the file input, waiting
// for the preview, reading what the page offers.
import { writeFileSync } from 'node:fs';
import { join } from 'node:path';

export const downloadLinks = { qvk: 'download-qvk', bmp: 'download-bmp', h: 'download-h', png: 'download-png' };

// Each page in a context of its own: the settings one test leaves in local
// storage never reach the next. console: every console message, the worker's too.
export async function open(browser, origin, { viewport = { width: 1280, height: 1000 }, hash = '', setup } = {}) {
  const context = await browser.createBrowserContext();
  const page = await context.newPage();
  page.once('close', () => context.close().catch(() => {}));
  const requests = [];
  const errors = [];
  const console = [];
  page.on('request', (request) => requests.push(request.url()));
  page.on('pageerror', (error) => errors.push(String(error)));
  page.on('console', (entry) => console.push(`${entry.type()}: ${entry.text()}`));
  page.on('workercreated', (worker) => worker.on('console', (entry) => console.push(`worker ${entry.type()}: ${entry.text()}`)));
  await page.setViewport(viewport);
  if (setup) await setup(page, context);
  await page.goto(`${origin}/index.html${hash}`);
  await page.waitForSelector('body[data-ready="true"]');
  return { page, context, requests, errors, console };
}

export function updates(page) {
  return page.evaluate(() => Number(document.body.dataset.updates || 0));
}

// Waits until no conversion or decoding is due.
export function settled(page) {
  return page.waitForFunction(() => !document.body.dataset.busy, { timeout: 10000 });
}

// Runs action, then waits until the page has converted again and settled.
export async function afterUpdate(page, action) {
  const before = await updates(page);
  await action();
  await page.waitForFunction((n) => Number(document.body.dataset.updates || 0) > n && !document.body.dataset.busy,
    { timeout: 10000 }, before);
}

// The page's controls set to settings (see expected.mjs for their meaning).
export async function applySettings(page, settings) {
  await page.evaluate((s) => {
    const set = (id, value) => {
      const element = document.getElementById(id);
      if (element.type === 'checkbox') element.checked = Boolean(value);
      else element.value = String(value);
      element.dispatchEvent(new Event('input', { bubbles: true }));
      element.dispatchEvent(new Event('change', { bubbles: true }));
    };
    if (s.width) {
      set('size-mode', 'custom');
      set('width', s.width);
      set('height', s.height);
      set('fit', s.fit || 'contain');
    }
    if (s.rotate !== undefined) set('rotate', s.rotate);
    if (s.kernel) set('kernel', s.kernel);
    if (s.dither) set('dither', s.dither);
    if (s.greys) s.greys.forEach((grey, level) => set(`grey${level}`, grey));
    if (s.background !== undefined) set('background', s.background);
    if (s.map !== undefined) set('map', s.map);
    if (s.strict !== undefined) set('strict', s.strict);
    if (s.classic !== undefined) set('classic', s.classic);
    if (s.name !== undefined) set('array-name', s.name);
    set('zoom', s.zoom || 3);
  }, settings);
}

// Sets a file on the file input, as a user choosing it.
export async function chooseFile(page, dir, name, bytes) {
  const path = join(dir, name);
  writeFileSync(path, bytes);
  const input = await page.$('#file');
  await input.uploadFile(path);
}

// The bytes and file name behind a download link.
export function download(page, id) {
  return page.evaluate(async (linkId) => {
    const link = document.getElementById(linkId);
    if (!link.href) return null;
    const response = await fetch(link.href);
    const bytes = new Uint8Array(await response.arrayBuffer());
    let binary = '';
    for (const b of bytes) binary += String.fromCharCode(b);
    return { name: link.download, base64: btoa(binary) };
  }, id).then((result) => result && { name: result.name, bytes: Buffer.from(result.base64, 'base64') });
}

// The enlarged preview's pixels, as a data URL.
export function previewPixels(page) {
  return page.evaluate(() => document.getElementById('preview-large').toDataURL());
}

export function message(page) {
  return page.evaluate(() => {
    const element = document.getElementById('message');
    return element.hidden ? '' : element.textContent;
  });
}

// A picture encoded by the browser's own encoder (type 'image/jpeg' or
// 'image/webp'): picture scaled to width x height, with small squares of
// many colours on it so that a large one has detail at every scale.
export function browserEncoded(page, picture, width, height, type) {
  return page.evaluate(async (p, w, h, mime) => {
    const small = document.createElement('canvas');
    small.width = p.width;
    small.height = p.height;
    const rgba = Uint8ClampedArray.from(atob(p.rgba), (c) => c.charCodeAt(0));
    small.getContext('2d').putImageData(new ImageData(rgba, p.width, p.height), 0, 0);
    const canvas = document.createElement('canvas');
    canvas.width = w;
    canvas.height = h;
    const context = canvas.getContext('2d');
    context.drawImage(small, 0, 0, w, h);
    let seed = 12345;
    const next = () => (seed = (seed * 1103515245 + 12345) % 2147483648) / 2147483648;
    const side = Math.max(2, Math.round(w / 200));
    for (let i = 0; i < 3000; ++i) {
      context.fillStyle = `rgb(${Math.floor(next() * 256)},${Math.floor(next() * 256)},${Math.floor(next() * 256)})`;
      context.fillRect(Math.floor(next() * w), Math.floor(next() * h), side, side);
    }
    const blob = await new Promise((done) => canvas.toBlob(done, mime, 0.9));
    const bytes = new Uint8Array(await blob.arrayBuffer());
    let binary = '';
    for (let i = 0; i < bytes.length; i += 0x8000) binary += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
    return btoa(binary);
  }, { width: picture.width, height: picture.height, rgba: Buffer.from(picture.rgba).toString('base64') }, width, height, type)
    .then((base64) => Buffer.from(base64, 'base64'));
}
