// SPDX-License-Identifier: MIT
// qvkstudio in headless Chromium: the page against the native build of the
// same core (or qvkprep, with QVKPREP set). QVK_WEB_DIR is the built page
// (default build-web); QVK_WEB_SCREENSHOT, when set, is where the README's
// screenshot is written.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { after, before, describe, test } from 'node:test';
import { fileURLToPath } from 'node:url';

import { launch } from './support/browser.mjs';
import { expectedFiles, expectedOutputs, readsFiles } from './support/expected.mjs';
import { afterUpdate, applySettings, browserEncoded, chooseFile, download, downloadLinks, message, open, previewPixels,
  settled, updates } from './support/page.mjs';
import { encodePng, encodePng16 } from './support/png.mjs';
import { cutShortBmp, encodeBmp, ramps16, scene, sprite, walkingGif } from './support/pictures.mjs';
import { serve } from './support/server.mjs';

const root = resolve(dirname(fileURLToPath(import.meta.url)), '../..');
const webDir = resolve(process.env.QVK_WEB_DIR || join(root, 'build-web'));

let server;
let chromium;
let work;

before(async () => {
  work = mkdtempSync(join(tmpdir(), 'qvkstudio-test-'));
  server = await serve(webDir);
  chromium = await launch();
});

after(async () => {
  await chromium?.close();
  await server?.close();
  if (work) rmSync(work, { recursive: true, force: true });
});

// Loads picture as NAME.png with settings, waits for its preview.
async function loadPicture(picture, name, settings) {
  const opened = await open(chromium.browser, server.origin);
  await applySettings(opened.page, settings);
  const png = encodePng(picture.width, picture.height, picture.rgba);
  await afterUpdate(opened.page, () => chooseFile(opened.page, work, `${name}.png`, png));
  return { ...opened, png };
}

// Every download of the page equals the expected bytes, and the packed size shown is theirs.
async function expectDownloads(page, expected) {
  const extensions = { qvk: '.QVK', bmp: '.BMP', h: '.h', png: '.png' };
  for (const [kind, id] of Object.entries(downloadLinks)) {
    const offered = await download(page, id);
    assert.ok(offered, `${kind}: no download offered (message: ${await message(page)})`);
    assert.ok(offered.name.endsWith(extensions[kind]), `${kind}: ${offered.name}`);
    assert.ok(offered.bytes.equals(expected[kind]), `${kind}: the page's ${offered.bytes.length} bytes ` +
              `differ from the ${expected[kind].length} expected`);
  }
  const packedSize = await page.$eval('#packed-size', (e) => e.textContent);
  assert.equal(packedSize, `${expected.qvk.length} bytes`);
}

describe('downloads equal the native outputs for the same PNG and options', () => {
  const cases = [
    { name: 'defaults', picture: scene(), settings: {} },
    { name: 'ordered, own greys', picture: scene(), settings: { dither: 'ordered', greys: [10, 70, 130, 190, 250], zoom: 2 } },
    { name: 'cover, rotated, nearest, atkinson', picture: scene(),
      settings: { width: 64, height: 60, fit: 'cover', rotate: 90, kernel: 'nearest', dither: 'atkinson', background: 0, zoom: 1 } },
    { name: 'letterboxed on level 1', picture: scene(120, 90),
      settings: { width: 100, height: 160, fit: 'contain', background: 1, dither: 'floyd-steinberg', kernel: 'linear' } },
    { name: 'fixed colours', picture: scene(), settings: { dither: 'none', map: '#ff0000=0, #ffdc3c=4', kernel: 'box' } },
    { name: 'classic', picture: scene(), settings: { classic: true, zoom: 4 } },
    { name: 'strict pixel art', picture: sprite(), settings: { strict: true, map: '#ff0000=1', dither: 'none', kernel: 'nearest' } },
  ];
  for (const [index, c] of cases.entries()) {
    test(c.name, async () => {
      const base = `picture${index}`;
      const { page, png, requests, errors } = await loadPicture(c.picture, base, c.settings);
      const pngPath = join(work, `${base}.png`);
      const caseDir = mkdtempSync(join(work, 'expected-'));
      const expected = expectedOutputs({ dir: caseDir, base, pngPath, picture: c.picture, settings: c.settings });
      await expectDownloads(page, expected);
      assert.deepEqual(errors, []);
      assert.deepEqual(requests.filter((url) => !url.startsWith(server.origin) && !url.startsWith('blob:')), []);
      assert.ok(png.length > 0);
      await page.close();
    });
  }
});

// Files only qvkprep itself can be the reference for: the page decodes them
// with qvkprep's decoders (a JPEG scaled in the decoder as qvkprep scales it,
// a 16-bit PNG rounded as qvkprep rounds it).
describe('downloads equal qvkprep\'s for the same file and options', () => {
  const skip = process.env.QVKPREP ? false : 'needs QVKPREP (the native helper reads RGBA, not files)';
  const jpeg = (width, height) => async (page) => browserEncoded(page, scene(), width, height, 'image/jpeg');
  const png16 = (withAlpha) => async () => {
    const { width, height, rgba16 } = ramps16();
    return encodePng16(width, height, rgba16, withAlpha);
  };
  const cases = [
    { name: 'JPEG 800 x 1000, defaults', file: 'photo.jpg', make: jpeg(800, 1000), settings: {} },
    { name: 'JPEG 800 x 1000, cover, rotated, atkinson', file: 'photo.jpg', make: jpeg(800, 1000),
      settings: { width: 64, height: 60, fit: 'cover', rotate: 90, dither: 'atkinson', background: 0 } },
    { name: 'JPEG of 24 megapixels', file: 'large.jpg', make: jpeg(6000, 4000), settings: { dither: 'ordered' } },
    { name: '16-bit RGB PNG', file: 'ramps.png', make: png16(false), settings: { dither: 'floyd-steinberg' } },
    { name: '16-bit RGBA PNG on level 1', file: 'ramps.png', make: png16(true), settings: { background: 1, kernel: 'linear' } },
    { name: '24-bit BMP of an odd width', file: 'scene.bmp', make: async () => encodeBmp(scene(75, 50)), settings: {} },
  ];
  for (const c of cases) {
    test(c.name, { skip }, async () => {
      const { page, errors } = await open(chromium.browser, server.origin);
      const dir = mkdtempSync(join(work, 'file-'));
      const bytes = await c.make(page);
      await applySettings(page, c.settings);
      await afterUpdate(page, () => chooseFile(page, dir, c.file, bytes));
      const expected = expectedOutputs({ dir, base: c.file.replace(/\.[^.]*$/, ''), pngPath: join(dir, c.file),
        settings: c.settings });
      await expectDownloads(page, expected);
      assert.equal(await page.$eval('#status', (e) => e.textContent), `Showing ${c.file}.`);
      assert.deepEqual(errors, []);
      await page.close();
    });
  }

  test('a new size decodes the JPEG again, at the scale qvkprep picks for it', { skip }, async () => {
    const { page } = await open(chromium.browser, server.origin);
    const dir = mkdtempSync(join(work, 'rescale-'));
    const bytes = await browserEncoded(page, scene(), 1600, 1200, 'image/jpeg');
    await afterUpdate(page, () => chooseFile(page, dir, 'wide.jpg', bytes));
    const large = { width: 100, height: 160, fit: 'cover', rotate: 270, dither: 'none' };
    await afterUpdate(page, () => applySettings(page, large));
    await expectDownloads(page, expectedOutputs({ dir, base: 'wide', pngPath: join(dir, 'wide.jpg'), settings: large }));
    await page.close();
  });
});

// Every file the page offers, its zip's every entry, against the native
// conversion of the same file: after a change of settings, and for each
// frame of an animation.
describe('every file equals the native conversion\'s for the same file, after any change', () => {
  const skip = readsFiles() ? false : 'the native helper was built without the decoders';
  const names = (base) => [`${base}.QVK`, `${base}.QVR`, `${base}.BMP`, `${base}.h`, `${base}-preview.png`];

  async function expectAllFiles(page, dir, file, settings) {
    const base = file.replace(/\.[^.]*$/, '');
    const expectedDir = mkdtempSync(join(work, 'all-'));
    writeFileSync(join(expectedDir, file), readFileSync(join(dir, file)));
    const expected = expectedFiles({ dir: expectedDir, path: join(expectedDir, file), settings, names: names(base) });
    const zip = await download(page, 'download-zip');
    assert.ok(zip, `no zip offered (message: ${await message(page)})`);
    const zipPath = join(dir, 'all.zip');
    writeFileSync(zipPath, zip.bytes);
    const held = execFileSync('unzip', ['-Z1', zipPath]).toString().trim().split('\n');
    assert.deepEqual([...held].sort(), Object.keys(expected).sort());
    for (const name of held) {
      assert.ok(execFileSync('unzip', ['-p', zipPath, name]).equals(expected[name]), `${name} differs`);
    }
    for (const [kind, id] of Object.entries(downloadLinks)) {
      const offered = await download(page, id);
      assert.ok(offered.bytes.equals(expected[offered.name]), `${kind}: ${offered.name} differs`);
    }
    return held;
  }

  async function chosen(dir, file, bytes, settings) {
    const opened = await open(chromium.browser, server.origin);
    await applySettings(opened.page, settings);
    await afterUpdate(opened.page, () => chooseFile(opened.page, dir, file, bytes));
    return opened;
  }

  test('a JPEG given a new size and fit after it was loaded', { skip }, async () => {
    const dir = mkdtempSync(join(work, 'resized-'));
    const probe = await open(chromium.browser, server.origin);
    const bytes = await browserEncoded(probe.page, scene(), 1600, 1200, 'image/jpeg');
    await probe.page.close();
    const { page, errors } = await chosen(dir, 'wide.jpg', bytes, {});
    await expectAllFiles(page, dir, 'wide.jpg', {});
    for (const settings of [{ width: 100, height: 160, fit: 'cover' }, { width: 30, height: 40, fit: 'stretch', kernel: 'box' }]) {
      await afterUpdate(page, () => applySettings(page, settings));
      await expectAllFiles(page, dir, 'wide.jpg', settings);
    }
    assert.deepEqual(errors, []);
    await page.close();
  });

  test('an animated GIF: every frame', { skip }, async () => {
    const dir = mkdtempSync(join(work, 'gif-'));
    const { page, errors } = await chosen(dir, 'walk.gif', walkingGif(), { zoom: 2 });
    const frames = (ext) => [0, 1, 2].map((i) => `walk-00${i}.${ext}`);
    assert.deepEqual(await expectAllFiles(page, dir, 'walk.gif', { zoom: 2 }),
      [...frames('QVK'), ...frames('QVR'), ...frames('BMP'), 'walk.h', 'walk-preview.png']);
    const settings = { width: 40, height: 30, fit: 'contain', background: 1, dither: 'ordered', zoom: 2 };
    await afterUpdate(page, () => applySettings(page, settings));
    await expectAllFiles(page, dir, 'walk.gif', settings);
    assert.deepEqual(errors, []);
    await page.close();
  });

  test('a cut-short bitmap under classic', { skip }, async () => {
    const dir = mkdtempSync(join(work, 'cut-'));
    const { page, errors } = await chosen(dir, 'cut.bmp', cutShortBmp(), { classic: true, zoom: 2 });
    await expectAllFiles(page, dir, 'cut.bmp', { classic: true, zoom: 2 });
    assert.equal(await page.$eval('#kind-used', (e) => e.textContent), 'classic');
    assert.deepEqual(errors, []);
    await page.close();
  });
});

test('a WebP is decoded by the browser, and the page says its result can differ from qvkprep\'s', async () => {
  const { page, errors } = await open(chromium.browser, server.origin);
  const bytes = await browserEncoded(page, scene(), 90, 120, 'image/webp');
  await afterUpdate(page, () => chooseFile(page, work, 'scene.webp', bytes));
  assert.equal(await page.$eval('#status', (e) => e.textContent),
    'Showing scene.webp, decoded by the browser: qvkprep does not read this format, and the result can differ from what it would give.');
  assert.equal(await page.$eval('#source-size', (e) => e.textContent), '(of 90 × 120)');
  assert.ok(await download(page, downloadLinks.qvk));
  assert.deepEqual(errors, []);
  await page.close();
});

test('a change of dither or greys changes the preview, without resampling again', async () => {
  const { page } = await loadPicture(scene(), 'scene', { dither: 'floyd-steinberg' });
  const first = await previewPixels(page);
  const firstPacked = await download(page, downloadLinks.qvk);

  await afterUpdate(page, () => page.select('#dither', 'ordered'));
  const ordered = await previewPixels(page);
  assert.notEqual(ordered, first);
  assert.ok(!(await download(page, downloadLinks.qvk)).bytes.equals(firstPacked.bytes));
  assert.doesNotMatch(await page.$eval('#timing', (e) => e.textContent), /resampled/);

  // A slider moved from the keyboard, as without a mouse.
  await page.focus('#grey2');
  await afterUpdate(page, async () => {
    for (let i = 0; i < 20; ++i) await page.keyboard.press('ArrowRight');
  });
  assert.equal(await page.$eval('#grey2-value', (e) => e.textContent), '148');
  assert.notEqual(await previewPixels(page), ordered);
  await page.close();
});

test('a picture dropped on the page is converted', async () => {
  const { page } = await open(chromium.browser, server.origin);
  const picture = sprite();
  const png = encodePng(picture.width, picture.height, picture.rgba);
  await afterUpdate(page, () => page.evaluate((base64) => {
    const bytes = Uint8Array.from(atob(base64), (c) => c.charCodeAt(0));
    const transfer = new DataTransfer();
    transfer.items.add(new File([bytes], 'dropped.png', { type: 'image/png' }));
    document.getElementById('preview').dispatchEvent(new DragEvent('drop', { bubbles: true, cancelable: true, dataTransfer: transfer }));
  }, png.toString('base64')));
  assert.equal(await page.$eval('#picture-size', (e) => e.textContent), '12 × 16 pixels');
  assert.equal((await download(page, downloadLinks.qvk)).name, 'dropped.QVK');
  await page.close();
});

test('a file that is not a picture gives a message; the last preview stays', async () => {
  const opened = await open(chromium.browser, server.origin);
  const { page } = opened;
  await chooseFile(page, work, 'notes.png', 'these are notes, not a picture\n');
  await page.waitForSelector('#message:not([hidden])');
  await settled(page);
  assert.match(await message(page), /"notes\.png" cannot be read as a picture/);
  assert.equal(await page.$eval('#placeholder', (e) => e.hidden), false);

  const png = encodePng(scene().width, scene().height, scene().rgba);
  await afterUpdate(page, () => chooseFile(page, work, 'scene.png', png));
  assert.equal(await message(page), '');
  const shown = await previewPixels(page);
  const count = await updates(page);
  await chooseFile(page, work, 'broken.jpg', Buffer.from([0xff, 0xd8, 0xff, 0xe0, 0, 0x10, 0x4a]));
  await page.waitForSelector('#message:not([hidden])');
  await settled(page);
  assert.match(await message(page), /"broken\.jpg" cannot be read as a picture/);
  assert.equal(await updates(page), count);
  assert.equal(await previewPixels(page), shown);
  await page.close();
});

test('strict: an unmapped colour is named, with its count and first place; the preview stays', async () => {
  const picture = sprite();
  const { page } = await loadPicture(picture, 'sprite', { strict: true, dither: 'none', kernel: 'nearest' });
  assert.equal(await message(page),
    'Strict: the colour #ff0000 is not mapped (8 pixels, first at 2,3). Add it to the fixed colours, or turn strict off.');
  assert.equal(await page.$eval('#download-qvk', (e) => e.hasAttribute('href')), false);
  const preview = await page.$eval('#preview', (e) => ({ width: e.width, height: e.height }));
  assert.deepEqual(preview, { width: picture.width, height: picture.height });
  assert.equal(await page.evaluate(() => document.body.classList.contains('stale')), true);

  await afterUpdate(page, async () => {
    await page.click('#map');
    await page.keyboard.type('#ff0000=1');
  });
  assert.equal(await message(page), '');
  assert.equal(await page.$eval('#download-qvk', (e) => e.hasAttribute('href')), true);
  assert.equal(await page.evaluate(() => document.body.classList.contains('stale')), false);
  await page.close();
});

test('a malformed fixed colour list is named, in qvkprep\'s words', async () => {
  const { page } = await loadPicture(sprite(), 'sprite', {});
  await afterUpdate(page, async () => {
    await page.click('#map');
    await page.keyboard.type('#ff00=9');
  });
  assert.equal(await message(page), "--map: '#ff00=9' is no #rrggbb=LEVEL.");
  assert.equal(await page.$eval('#map', (e) => e.getAttribute('aria-invalid')), 'true');
  await page.close();
});

test('every control and download is labelled and reached with the Tab key', async () => {
  // Cut into tiles, so that playback and the frame strip are there too.
  const { page } = await loadPicture(sprite(), 'sprite', { tile: '6x8' });
  await afterUpdate(page, () => page.select('#size-mode', 'custom'));
  // Cover, so that the crop sliders are in use too.
  await afterUpdate(page, () => page.select('#fit', 'cover'));
  const controls = await page.$$eval('input, select, button, textarea, a.download', (elements) =>
    elements.map((e) => ({
      id: e.id,
      label: (e.labels?.length ? e.labels[0].textContent : e.getAttribute('aria-label') ||
              (['A', 'BUTTON'].includes(e.tagName) ? e.textContent : '')).trim(),
    })));
  for (const control of controls) assert.ok(control.label, `#${control.id} has no label`);

  await page.evaluate(() => document.activeElement?.blur());
  const reached = new Set();
  for (let i = 0; i < controls.length + 10; ++i) {
    await page.keyboard.press('Tab');
    reached.add(await page.evaluate(() => document.activeElement?.id));
  }
  for (const control of controls) assert.ok(reached.has(control.id), `#${control.id} is not reached by Tab`);
  await page.close();
});

test('screenshot', async () => {
  const { page } = await loadPicture(scene(), 'scene', { dither: 'floyd-steinberg', zoom: 'fit' });
  // The desktop size the page is laid out for: everything but the options in view.
  await afterUpdate(page, () => page.setViewport({ width: 1280, height: 800 }));
  const path = process.env.QVK_WEB_SCREENSHOT || join(work, 'qvkstudio.png');
  const shot = await page.screenshot();
  writeFileSync(path, shot);
  assert.deepEqual([...shot.subarray(0, 4)], [0x89, 0x50, 0x4e, 0x47]);
  await page.close();
});
