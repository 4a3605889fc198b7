// SPDX-License-Identifier: MIT
// qvkstudio as a tool kept open: never frozen by a large photo, everything in
// view at desktop and phone sizes, readable in both themes, every control
// checked, and every download what the qvkprep command it prints writes.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readdirSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { describe, test } from 'node:test';

import { afterUpdate, applySettings, browserEncoded, chooseFile, download, downloadLinks, message, open, settled, updates }
  from './support/page.mjs';
import { referenceTool } from './support/expected.mjs';
import { encodePng } from './support/png.mjs';
import { antialiased, cutShortBmp, scene, sheet, sprite, walkingGif } from './support/pictures.mjs';
import { session } from './support/session.mjs';

const s = session();
const allLinks = { ...downloadLinks, qvr: 'download-qvr', zip: 'download-zip' };
const desktop = { width: 1280, height: 800 };
const phone = { width: 390, height: 844 };

const png = (picture) => encodePng(picture.width, picture.height, picture.rgba);

// What every page must end with: no console message at all (the worker's
// included), no uncaught error, no request off the machine.
async function closeClean(opened) {
  assert.deepEqual(opened.console, []);
  assert.deepEqual(opened.errors, []);
  assert.deepEqual(opened.requests.filter((url) => !url.startsWith(s.origin) && !url.startsWith('blob:') &&
                                                   !url.startsWith('data:')), []);
  await opened.page.close();
}

async function loaded(picture, fileName, settings = {}, how = {}) {
  const opened = await open(s.browser, s.origin, how);
  await applySettings(opened.page, settings);
  await afterUpdate(opened.page, () => chooseFile(opened.page, s.work, fileName, png(picture)));
  return opened;
}

const text = (page, selector) => page.$eval(selector, (e) => e.textContent);
const box = (page, selector) => page.$eval(selector, (e) => {
  const r = e.getBoundingClientRect();
  return { left: r.left, top: r.top, right: r.right, bottom: r.bottom };
});

async function setValue(page, id, value) {
  await afterUpdate(page, () => page.evaluate((i, v) => {
    const element = document.getElementById(i);
    if (element.type === 'checkbox') element.checked = v;
    else element.value = v;
    element.dispatchEvent(new Event('input', { bubbles: true }));
    element.dispatchEvent(new Event('change', { bubbles: true }));
  }, id, value));
}

function inView(rect, viewport) {
  // A pixel's rounding allowed for.
  return rect.left >= 0 && rect.top >= -1 && rect.right <= viewport.width + 1 && rect.bottom <= viewport.height + 1;
}

// A 6000 x 4000 photo (24 MP) drawn by the browser in a page of its own, as
// a WebP: the browser decodes it at its full size, which takes long enough
// for the busy sign (a JPEG is decoded by qvkprep's decoder at the scale
// the screen needs, which can be quicker than the sign's delay).
async function largePhoto() {
  const context = await s.browser.createBrowserContext();
  const page = await context.newPage();
  const base64 = await page.evaluate(async () => {
    const canvas = new OffscreenCanvas(6000, 4000);
    const g = canvas.getContext('2d');
    const sky = g.createLinearGradient(0, 0, 0, 4000);
    sky.addColorStop(0, '#2050c0');
    sky.addColorStop(1, '#f0d0a0');
    g.fillStyle = sky;
    g.fillRect(0, 0, 6000, 4000);
    g.fillStyle = '#ffdc3c';
    g.beginPath();
    g.arc(4200, 1000, 600, 0, 2 * Math.PI);
    g.fill();
    g.fillStyle = '#306028';
    g.fillRect(0, 2600, 6000, 1400);
    const blob = await canvas.convertToBlob({ type: 'image/webp', quality: 0.9 });
    return new Promise((resolve) => {
      const reader = new FileReader();
      reader.onload = () => resolve(reader.result.slice(reader.result.indexOf(',') + 1));
      reader.readAsDataURL(blob);
    });
  });
  await context.close();
  return Buffer.from(base64, 'base64');
}

describe('a 24 MP photo', () => {
  let photo;
  test('converts without a long task on the page, with a busy sign meanwhile', async () => {
    photo = await largePhoto();
    // A task the page makes long shows in every run; one that other programs
    // on a loaded machine stretch past 50 ms does not: a second run decides.
    let longTasks;
    for (let run = 0; run < 2; ++run) {
      const opened = await open(s.browser, s.origin, { viewport: desktop });
      const { page } = opened;
      await page.evaluate(() => {
        window.longTasks = [];
        new PerformanceObserver((list) => {
          for (const entry of list.getEntries()) window.longTasks.push(Math.round(entry.duration));
        }).observe({ type: 'longtask' });
      });
      await chooseFile(page, s.work, 'photo.webp', photo);
      await page.waitForSelector('#busy:not([hidden])', { timeout: 20000 });
      await page.waitForFunction(() => Number(document.body.dataset.updates || 0) > 0 && !document.body.dataset.busy,
        { timeout: 60000 });
      longTasks = await page.evaluate(() => window.longTasks);
      // 67 rows of picture and one of background: the device stores rows four at a time.
      assert.equal(await text(page, '#picture-size'), '100 × 68 pixels');
      assert.equal(await text(page, '#source-size'), '(of 6000 × 4000)');
      assert.equal(await page.$eval('#busy', (e) => e.hidden), true);
      assert.equal(await message(page), '');
      await closeClean(opened);
      if (longTasks.length === 0) break;
    }
    assert.deepEqual(longTasks, []);
  });

  test('is given up for a newer picture', async () => {
    const opened = await open(s.browser, s.origin);
    const { page } = opened;
    await chooseFile(page, s.work, 'photo.webp', photo);
    await page.waitForFunction(() => document.body.dataset.busy);
    await chooseFile(page, s.work, 'sprite.png', png(sprite()));
    await settled(page);
    await page.waitForFunction(() => Number(document.body.dataset.updates || 0) > 0 && !document.body.dataset.busy,
      { timeout: 60000 });
    assert.equal(await updates(page), 1);
    assert.equal(await text(page, '#picture-size'), '12 × 16 pixels');
    assert.equal((await download(page, downloadLinks.qvk)).name, 'sprite.QVK');
    assert.equal(await text(page, '#status'), 'Showing sprite.png.');
    await closeClean(opened);
  });
});

describe('layout', () => {
  const zooms = ['fit', '1', '2', '3', '4', '5', '6', '7', '8'];
  const sideways = (page) => page.evaluate(() => document.documentElement.scrollWidth > document.documentElement.clientWidth);

  test('1280 x 800: source, preview and downloads in view, the options beside them', async () => {
    const opened = await loaded(scene(), 'scene.png', { zoom: 'fit' }, { viewport: desktop });
    const { page } = opened;
    for (const selector of ['#source', '#preview-large', ...Object.values(allLinks).map((id) => `#${id}`), '#command']) {
      assert.ok(inView(await box(page, selector), desktop), `${selector} is out of view: ${JSON.stringify(await box(page, selector))}`);
    }
    const preview = await box(page, '#preview-large');
    const source = await box(page, '#source');
    assert.equal(source.top, preview.top);
    assert.equal(source.right - source.left, preview.right - preview.left);
    assert.ok((await box(page, '#controls')).left >= preview.right);
    // One font size for every control and label.
    assert.deepEqual(await page.$$eval('button, select, input, label, a.download, legend',
      (elements) => [...new Set(elements.map((e) => getComputedStyle(e).fontSize))]), ['15px']);
    // The options scroll; the pictures and downloads stay.
    await page.evaluate(() => window.scrollTo(0, document.body.scrollHeight));
    assert.ok(inView(await box(page, '#preview-large'), desktop));
    assert.ok(inView(await box(page, '#download-zip'), desktop));
    for (const zoom of zooms) {
      await setValue(page, 'zoom', zoom);
      assert.equal(await sideways(page), false, `zoom ${zoom}`);
    }
    await closeClean(opened);
  });

  test('390 x 844: the preview stays in view while the options scroll; nothing scrolls sideways', async () => {
    const opened = await loaded(scene(), 'scene.png', { zoom: 'fit' }, { viewport: phone });
    const { page } = opened;
    for (const selector of ['#grey4', '#strict', '#copy-code']) {
      await page.$eval(selector, (e) => e.scrollIntoView({ block: 'end' }));
      assert.ok(inView(await box(page, '#preview-large'), phone), `the preview with ${selector} in view`);
      assert.ok(inView(await box(page, '#source'), phone), `the source with ${selector} in view`);
      assert.ok(inView(await box(page, selector), phone));
    }
    for (const zoom of zooms) {
      await setValue(page, 'zoom', zoom);
      assert.equal(await sideways(page), false, `zoom ${zoom}`);
    }
    await closeClean(opened);
  });

  test('every text has a contrast of at least 4.5:1, in the light and the dark theme', async () => {
    for (const theme of ['light', 'dark']) {
      const opened = await open(s.browser, s.origin, { viewport: desktop,
        setup: (page) => page.emulateMediaFeatures([{ name: 'prefers-color-scheme', value: theme }]) });
      const { page } = opened;
      await applySettings(page, { width: 100, height: 160 });
      await afterUpdate(page, () => chooseFile(page, s.work, 'scene.png', png(scene())));
      const measure = () => page.evaluate(() => {
        const parse = (colour) => {
          const [r, g, b, a = 1] = colour.match(/[\d.]+/g).map(Number);
          return [r, g, b, a];
        };
        const over = (top, under) => [0, 1, 2].map((i) => top[i] * top[3] + under[i] * (1 - top[3])).concat(1);
        const backdrop = (element) => {
          const layers = [];
          for (let e = element; e; e = e.parentElement) {
            const colour = parse(getComputedStyle(e).backgroundColor);
            if (colour[3] > 0) layers.push(colour);
            if (colour[3] >= 1) break;
          }
          return layers.reverse().reduce((under, layer) => over(layer, under), [255, 255, 255, 1]);
        };
        const luminance = (rgb) => rgb.slice(0, 3).map((v) => v / 255)
          .map((v) => (v <= 0.04045 ? v / 12.92 : ((v + 0.055) / 1.055) ** 2.4))
          .reduce((sum, v, i) => sum + v * [0.2126, 0.7152, 0.0722][i], 0);
        const low = [];
        const controls = ['SELECT', 'BUTTON', 'TEXTAREA'];
        for (const element of document.querySelectorAll('body *')) {
          if (!element.getClientRects().length || element.closest('[hidden]')) continue;
          const hasText = [...element.childNodes].some((n) => n.nodeType === Node.TEXT_NODE && n.textContent.trim()) ||
            controls.includes(element.tagName) || (element.tagName === 'INPUT' && ['text', 'number'].includes(element.type));
          if (!hasText) continue;
          const back = backdrop(element);
          const fore = over(parse(getComputedStyle(element).color), back);
          const [light, dark] = [luminance(fore), luminance(back)].sort((a, b) => b - a);
          const ratio = (light + 0.05) / (dark + 0.05);
          if (ratio < 4.5) low.push(`${element.tagName}#${element.id} "${element.textContent.trim().slice(0, 30)}": ${ratio.toFixed(2)}`);
        }
        return low;
      });
      assert.deepEqual(await measure(), [], theme);
      // With a message and a note showing, and controls disabled.
      await setValue(page, 'width', '500');
      await setValue(page, 'classic', true);
      assert.notEqual(await message(page), '');
      assert.deepEqual(await measure(), [], `${theme}, with a message`);
      await closeClean(opened);
    }
  });
});

describe('preview', () => {
  test('zoom 1x to 8x and fit, a pixel grid from 4x, the same scale for source and preview, a hover readout', async () => {
    const opened = await loaded(sprite(), 'sprite.png', { zoom: 'fit', map: '#ff0000=1', dither: 'none', kernel: 'nearest' });
    const { page } = opened;
    const shown = () => page.evaluate(() => ({
      source: document.getElementById('source').style.width,
      preview: document.getElementById('preview-large').style.width,
      grid: document.getElementById('stage').classList.contains('gridded'),
    }));
    // fit: the largest zoom at which both fit, 8x at most, for a 12 x 16 sprite.
    assert.deepEqual(await shown(), { source: '96px', preview: '96px', grid: true });
    assert.equal(await text(page, '#zoom-used'), '(8×)');
    assert.equal(await text(page, '#png-scale'), '8×');
    for (const [zoom, grid] of [['1', false], ['3', false], ['4', true], ['8', true]]) {
      await setValue(page, 'zoom', zoom);
      const width = `${12 * Number(zoom)}px`;
      assert.deepEqual(await shown(), { source: width, preview: width, grid }, `zoom ${zoom}`);
      assert.equal(await text(page, '#zoom-used'), '');
    }
    for (const id of ['preview-large', 'source']) {
      const at = await box(page, `#${id}`);
      await page.mouse.move(at.left + 2 * 8 + 4, at.top + 3 * 8 + 4);
      assert.equal(await text(page, '#readout'), 'x 2, y 3: level 1 (grey 64), source #ff0000');
      await page.mouse.move(at.left + 11 * 8 + 1, at.top + 15 * 8 + 1);
      assert.equal(await text(page, '#readout'), 'x 11, y 15: level 1 (grey 64), source #404040');
    }
    await closeClean(opened);
  });
});

describe('controls', () => {
  test('a grey slider stops at its neighbours, and says so', async () => {
    const opened = await loaded(scene(), 'scene.png', {});
    const { page } = opened;
    const cases = [
      { level: 0, key: 'End', value: '63', greys: '63,64,128,191,255', note: 'Level 0 stays between 0 and 63' },
      { level: 4, key: 'Home', value: '192', greys: '0,64,128,191,192', note: 'Level 4 stays between 192 and 255' },
      { level: 2, key: 'End', value: '190', greys: '0,64,190,191,255', note: 'Level 2 stays between 65 and 190' },
      { level: 2, key: 'Home', value: '65', greys: '0,64,65,191,255', note: 'Level 2 stays between 65 and 190' },
    ];
    for (const c of cases) {
      await afterUpdate(page, () => page.click('#greys-reset'));
      await page.focus(`#grey${c.level}`);
      await afterUpdate(page, () => page.keyboard.press(c.key));
      assert.equal(await page.$eval(`#grey${c.level}`, (e) => e.value), c.value);
      assert.equal(await text(page, `#grey${c.level}-value`), c.value);
      assert.equal(await text(page, '#greys-note'), `${c.note}: each level's grey is lighter than the one below ` +
                   'it and darker than the one above.');
      assert.equal(await message(page), '');
      assert.match(await text(page, '#command'), new RegExp(` --greys ${c.greys} `));
      assert.ok(await download(page, downloadLinks.qvk));
    }
    await closeClean(opened);
  });

  test('a width or height out of range is named beside the field, and nothing is offered', async () => {
    const opened = await loaded(scene(), 'scene.png', { width: 64, height: 80 });
    const { page } = opened;
    const cases = [
      ['width', '0', 'Width: 0 is out of range; give a number from 1 to 100.'],
      ['width', '500', 'Width: 500 is out of range; give a number from 1 to 100.'],
      ['width', '', 'Width: give a whole number from 1 to 100.'],
      ['width', '2.5', 'Width: 2.5 is not a whole number; give one from 1 to 100.'],
      ['height', '161', 'Height: 161 is out of range; give a number from 1 to 160.'],
    ];
    for (const [id, value, words] of cases) {
      await setValue(page, id, value);
      assert.equal(await text(page, `#${id}-note`), words);
      assert.equal(await page.$eval(`#${id}-note`, (e) => e.hidden), false);
      assert.equal(await page.$eval(`#${id}`, (e) => e.getAttribute('aria-invalid')), 'true');
      assert.equal(await message(page), words);
      assert.equal(await download(page, downloadLinks.qvk), null);
      assert.equal(await text(page, '#command'), '–');
      await setValue(page, id, id === 'width' ? '64' : '80');
      assert.equal(await message(page), '');
      assert.equal(await page.$eval(`#${id}-note`, (e) => e.hidden), true);
      assert.equal(await text(page, '#picture-size'), '64 × 80 pixels');
    }
    await closeClean(opened);
  });

  test('classic disables what it ignores', async () => {
    const opened = await loaded(scene(), 'scene.png', { dither: 'ordered', map: '#ff0000=1', strict: true });
    const { page } = opened;
    const ignored = ['dither', 'map', 'strict', 'greys-reset', 'grey0', 'grey1', 'grey2', 'grey3', 'grey4'];
    const disabled = () => page.evaluate((ids) => ids.filter((id) => document.getElementById(id).disabled), ignored);
    assert.deepEqual(await disabled(), []);
    await setValue(page, 'classic', true);
    assert.deepEqual(await disabled(), ignored);
    assert.equal(await text(page, '#command'),
      'qvkprep --classic --scale 3 scene.png -o scene.QVK -o scene.QVR -o scene.BMP -o scene.h -o scene-preview.png');
    await setValue(page, 'classic', false);
    assert.deepEqual(await disabled(), []);
    await closeClean(opened);
  });

  test('classic disables the kind, levels, tone and tiles too; a gamma out of range is named', async () => {
    const opened = await loaded(scene(), 'scene.png', {});
    const { page } = opened;
    const ignored = ['tile', 'kind', 'dither-strength', 'levels', 'use-mapping', 'auto-level', 'brightness', 'contrast',
                     'gamma', 'sharpen', 'invert'];
    const disabled = () => page.evaluate((ids) => ids.filter((id) => document.getElementById(id).disabled), ignored);
    assert.deepEqual(await disabled(), []);
    // In qvkprep's words: the core reads the gamma as qvkprep does.
    for (const [value, words] of [
      ['5', "--gamma: '5' is no number from 0.25 to 4."],
      ['', "--gamma: '' is no number from 0.25 to 4."],
      ['0.2', "--gamma: '0.2' is no number from 0.25 to 4."],
    ]) {
      await setValue(page, 'gamma', value);
      assert.equal(await text(page, '#gamma-note'), words);
      assert.equal(await message(page), words);
      assert.equal(await download(page, downloadLinks.qvk), null);
    }
    // Classic ignores the gamma, so its error goes with it.
    await setValue(page, 'classic', true);
    assert.deepEqual(await disabled(), ignored);
    assert.equal(await message(page), '');
    assert.equal(await text(page, '#command'),
      'qvkprep --classic --scale 3 scene.png -o scene.QVK -o scene.QVR -o scene.BMP -o scene.h -o scene-preview.png');
    await closeClean(opened);
  });

  test('the core refuses a bad option for qvkprep\'s reason, in qvkprep\'s words', async () => {
    // Settings objects as the page gives the core: qvkprep's options by name
    // and words (true for a flag).
    const cases = [
      [{ size: '0x60' }, "--size: '0x60' is no size WxH from 1x1 to 100x160"],
      [{ size: '64' }, "--size: '64' is no size WxH from 1x1 to 100x160"],
      [{ fit: 'cover' }, '--fit requires --size'],
      [{ size: '40x40', fit: 'fill' }, "--fit: 'fill' is none of contain, cover, stretch"],
      [{ rotate: '45' }, "--rotate: '45' is none of 0, 90, 180, 270"],
      [{ flip: 'x' }, "--flip: 'x' is none of h, v, hv"],
      [{ size: '40x40', crop: '1.5,0' }, "--crop: '1.5,0' is no X,Y of two numbers from 0 to 1"],
      [{ crop: '0,0' }, '--crop requires --size'],
      [{ kernel: 'cubic' }, "--kernel: 'cubic' is none of auto, box, lanczos3, linear, nearest"],
      [{ background: '5' }, "--background: '5' is no level from 0 to 4"],
      [{ greys: '0,64,64,191,255' }, "--greys: '0,64,64,191,255' are not five rising values from 0 to 255"],
      [{ dither: 'floyd' }, "--dither: 'floyd' is none of atkinson, auto, blue-noise, floyd-steinberg, jarvis, none, ordered, sierra, sierra-lite, stucki"],
      [{ 'dither-strength': '101' }, "--dither-strength: '101' is no percent from 0 to 100"],
      [{ kind: 'drawing' }, "--kind: 'drawing' is none of art, auto, photo"],
      [{ levels: 'even' }, "--levels: 'even' is none of auto, nearest, spread"],
      [{ brightness: '+5' }, "--brightness: '+5' is no whole number from -100 to 100"],
      [{ contrast: '-101' }, "--contrast: '-101' is no whole number from -100 to 100"],
      [{ gamma: '4.5' }, "--gamma: '4.5' is no number from 0.25 to 4"],
      [{ sharpen: '301' }, "--sharpen: '301' is no percent from 0 to 300"],
      [{ tile: '8x' }, "--tile: '8x' is no tile size WxH"],
      [{ frames: 'last' }, "--frames: 'last' is none of all, first, N, N-M"],
      [{ frames: '1', tile: '4x4' }, '--tile excludes --frames'],
      [{ map: '#fff=1' }, "--map: '#fff=1' is no #rrggbb=LEVEL"],
      [{ map: '#ffffff=4,#FFFFFF=1' }, "--map: '#FFFFFF' is given two levels"],
      [{ map: '#000000=1,background=2', background: '3' }, '--map gives background=2, but --background 3'],
      [{ classic: true, dither: 'none' }, '--dither excludes --classic'],
      [{ classic: true, invert: true, strict: true }, '--invert excludes --classic'],
    ];
    const opened = await open(s.browser, s.origin);
    const { page } = opened;
    const refusals = await page.evaluate(async (settings) => {
      await new Promise((resolve, reject) => {
        const script = document.createElement('script');
        script.src = 'qvkcore.js';
        script.onload = resolve;
        script.onerror = reject;
        document.head.append(script);
      });
      const core = await createQvkCore();
      const studio = new core.Studio();
      studio.setSource(1, 1, new Uint8Array(4));
      return settings.map((options) => {
        const said = core.optionError(options);
        try {
          studio.update(options);
          return [said, ''];
        } catch (error) {
          return [said, `${error.name}: ${error.message}`];
        }
      });
    }, cases.map(([options]) => options));
    const tool = referenceTool();
    cases.forEach(([options, words], i) => {
      assert.deepEqual(refusals[i], [words, `OptionError: ${words}`], JSON.stringify(options));
      if (tool.kind !== 'qvkprep') return;
      // The same options on qvkprep's command line, as the page prints them.
      const args = Object.entries(options).flatMap(([name, value]) => (value === true ? [`--${name}`] : [`--${name}`, value]));
      let error = '';
      try {
        execFileSync(tool.path, [...args, '--check', 'none.png'], { cwd: s.work, stdio: 'pipe' });
      } catch (failure) {
        error = failure.stderr.toString();
      }
      assert.equal(error, `qvkprep: ${words}\nTry 'qvkprep --help'.\n`, JSON.stringify(options));
    });
    // A good settings object is taken.
    assert.equal(await page.evaluate(() => createQvkCore().then((core) => core.optionError({ size: '40x40', fit: 'cover', crop: '0,1', invert: true, classic: false }))), '');
    await closeClean(opened);
  });

  test('an array name that is no C name is named', async () => {
    const opened = await loaded(sprite(), 'sprite.png', {});
    const { page } = opened;
    await setValue(page, 'array-name', '9 lives');
    const words = 'Array name: "9 lives" is not a C name (letters, digits and _, not starting with a digit).';
    assert.equal(await text(page, '#array-name-note'), words);
    assert.equal(await message(page), words);
    assert.equal(await download(page, downloadLinks.h), null);
    await closeClean(opened);
  });

  test('a damaged PNG is told apart from a file that is no picture', async () => {
    const opened = await open(s.browser, s.origin);
    const { page } = opened;
    const damaged = Buffer.concat([png(sprite()).subarray(0, 40), Buffer.from('cut short')]);
    for (const [name, bytes, words] of [
      // Read by qvkprep's decoder, in its words.
      ['damaged.png', damaged, '"damaged.png" cannot be read as a picture: damaged (PNG: file cut short).'],
      ['notes.png', 'these are notes\n', '"notes.png" cannot be read as a picture: it is none of PNG, JPEG, GIF, WebP or BMP.'],
    ]) {
      await chooseFile(page, s.work, name, bytes);
      await page.waitForFunction((w) => document.getElementById('message').textContent === w, {}, words);
      await settled(page);
    }
    await closeClean(opened);
  });

  test('a picture pasted from the clipboard: Ctrl+V, and the Paste button', async () => {
    const opened = await open(s.browser, s.origin, {
      setup: (page, context) => context.overridePermissions(s.origin, ['clipboard-read', 'clipboard-write', 'clipboard-sanitized-write']),
    });
    const { page } = opened;
    await afterUpdate(page, () => page.evaluate((base64) => {
      const bytes = Uint8Array.from(atob(base64), (c) => c.charCodeAt(0));
      const transfer = new DataTransfer();
      transfer.items.add(new File([bytes], 'image.png', { type: 'image/png' }));
      document.body.dispatchEvent(new ClipboardEvent('paste', { clipboardData: transfer, bubbles: true, cancelable: true }));
    }, png(sprite()).toString('base64')));
    assert.equal(await text(page, '#picture-size'), '12 × 16 pixels');
    assert.equal((await download(page, downloadLinks.qvk)).name, 'pasted.QVK');

    await page.evaluate(async (base64) => {
      const bytes = Uint8Array.from(atob(base64), (c) => c.charCodeAt(0));
      await navigator.clipboard.write([new ClipboardItem({ 'image/png': new Blob([bytes], { type: 'image/png' }) })]);
    }, png(scene(60, 40)).toString('base64'));
    await afterUpdate(page, () => page.click('#paste'));
    assert.equal(await text(page, '#picture-size'), '60 × 40 pixels');
    assert.equal(await text(page, '#status'), 'Showing pasted.png.');

    // Copy gives the command and the code as shown.
    await page.click('#copy-command');
    await page.waitForFunction(() => document.getElementById('status').textContent === 'Copied the command.');
    assert.equal(await page.evaluate(() => navigator.clipboard.readText()), await text(page, '#command'));
    await page.click('#copy-code');
    await page.waitForFunction(() => document.getElementById('status').textContent === 'Copied the code.');
    assert.equal(await page.evaluate(() => navigator.clipboard.readText()), (await download(page, downloadLinks.h)).bytes.toString());
    await closeClean(opened);
  });
});

describe('settings are kept', () => {
  test('a shared link restores them', async () => {
    const hash = '#size=custom&width=64&height=60&fit=cover&rotate=90&kernel=nearest&dither=atkinson&background=0' +
                 '&grey2=120&map=%23FF0000%3D0&name=art&zoom=2';
    const opened = await open(s.browser, s.origin, { hash });
    const { page } = opened;
    const values = await page.evaluate(() => ['size-mode', 'width', 'height', 'fit', 'rotate', 'kernel', 'dither',
      'background', 'grey2', 'map', 'zoom', 'array-name'].map((id) => document.getElementById(id).value));
    assert.deepEqual(values, ['custom', '64', '60', 'cover', '90', 'nearest', 'atkinson', '0', '120', '#FF0000=0', '2', 'art']);
    await afterUpdate(page, () => chooseFile(page, s.work, 'scene.png', png(scene())));
    assert.equal(await text(page, '#command'), 'qvkprep --size 64x60 --fit cover --rotate 90 --kernel nearest ' +
      '--background 0 --greys 0,64,120,191,255 --dither atkinson --map \'#FF0000=0\' --scale 2 scene.png ' +
      '-o scene.QVK -o scene.QVR -o scene.BMP -o art.h -o scene-preview.png');
    assert.equal(await page.evaluate(() => location.hash), hash);
    await closeClean(opened);
  });

  test('a link with greys that do not rise is refused in qvkprep\'s words, and nothing is offered', async () => {
    const opened = await open(s.browser, s.origin, { hash: '#grey2=50' });
    const { page } = opened;
    await afterUpdate(page, () => chooseFile(page, s.work, 'scene.png', png(scene())));
    assert.equal(await message(page), "--greys: '0,64,50,191,255' are not five rising values from 0 to 255.");
    assert.equal(await download(page, downloadLinks.qvk), null);
    assert.equal(await text(page, '#command'), '–');
    await closeClean(opened);
  });

  test('a link restores the options of kind, levels, tone, flip, crop and tiles', async () => {
    const hash = '#size=custom&width=20&height=20&fit=cover&cropx=0&cropy=75&flip=v&kind=photo&dither=jarvis&strength=40' +
                 '&levels=nearest&autolevel=1&brightness=-20&contrast=15&gamma=2.5&sharpen=120&invert=1&tile=6x8';
    const opened = await open(s.browser, s.origin, { hash });
    const { page } = opened;
    await afterUpdate(page, () => chooseFile(page, s.work, 'sprite.png', png(sprite())));
    assert.equal(await text(page, '#command'), 'qvkprep --size 20x20 --fit cover --crop 0,0.75 --flip v --kind photo ' +
      '--dither jarvis --dither-strength 40 --levels nearest --auto-level --brightness -20 --contrast 15 --sharpen 120 ' +
      '--gamma 2.5 --invert --tile 6x8 --scale 8 sprite.png -o sprite.QVK -o sprite.QVR -o sprite.BMP -o sprite.h -o sprite-preview.png');
    assert.equal(await page.evaluate(() => location.hash), hash);
    assert.equal(await page.$$eval('#frames button', (b) => b.length), 4);
    await closeClean(opened);
  });

  test('a link with values the page has no place for gives the defaults for them', async () => {
    const opened = await open(s.browser, s.origin, { hash: '#rotate=45&dither=bogus&grey1=dark&grey3=300&kernel=nearest' });
    const { page } = opened;
    const values = await page.evaluate(() => ['rotate', 'dither', 'grey1', 'grey3', 'kernel']
      .map((id) => document.getElementById(id).value));
    assert.deepEqual(values, ['0', 'auto', '64', '191', 'nearest']);
    await afterUpdate(page, () => chooseFile(page, s.work, 'sprite.png', png(sprite())));
    assert.equal(await text(page, '#command'), 'qvkprep --kernel nearest --scale 8 sprite.png ' +
      '-o sprite.QVK -o sprite.QVR -o sprite.BMP -o sprite.h -o sprite-preview.png');
    await closeClean(opened);
  });

  test('local storage keeps them between visits; reset returns to the defaults', async () => {
    const opened = await open(s.browser, s.origin);
    const { page, context } = opened;
    // No picture: the settings are kept as soon as they change.
    await page.select('#dither', 'ordered');
    await page.click('#classic');
    await page.waitForFunction(() => location.hash === '#dither=ordered&classic=1');
    const again = await context.newPage();
    await again.goto(`${s.origin}/index.html`);
    await again.waitForSelector('body[data-ready="true"]');
    assert.deepEqual(await again.evaluate(() => [document.getElementById('dither').value, document.getElementById('classic').checked]),
      ['ordered', true]);
    await again.click('#reset');
    await again.waitForFunction(() => location.hash === '');
    assert.deepEqual(await again.evaluate(() => [document.getElementById('dither').value, document.getElementById('classic').checked,
      location.hash]), ['auto', false, '']);
    await again.close();
    const third = await context.newPage();
    await third.goto(`${s.origin}/index.html`);
    await third.waitForSelector('body[data-ready="true"]');
    assert.equal(await third.evaluate(() => document.getElementById('dither').value), 'auto');
    await third.close();
    await closeClean(opened);
  });

  test('two tabs: a tab left open never writes its settings back; a new tab opens with the last ones chosen', async () => {
    const first = await loaded(sprite(), 'sprite.png', { dither: 'ordered', zoom: 'fit' });
    const { context } = first;
    const tab = async () => {
      const page = await context.newPage();
      await page.goto(`${s.origin}/index.html`);
      await page.waitForSelector('body[data-ready="true"]');
      return page;
    };
    const dither = (page) => page.evaluate(() => [document.getElementById('dither').value, location.hash]);
    const second = await tab();
    assert.equal((await dither(second))[0], 'ordered');
    await second.select('#dither', 'atkinson');
    await second.waitForFunction(() => location.hash === '#dither=atkinson');
    // The first tab comes to the front, is resized (a new fit zoom, a new
    // conversion) and hidden again: its settings and link stay its own.
    await afterUpdate(first.page, async () => {
      await first.page.bringToFront();
      await first.page.setViewport({ width: 1000, height: 700 });
    });
    await second.bringToFront();
    assert.deepEqual(await dither(first.page), ['ordered', '#dither=ordered']);
    const third = await tab();
    assert.equal((await dither(third))[0], 'atkinson');
    await third.close();
    await second.close();
    await closeClean(first);
  });
});

describe('the downloads are what the printed qvkprep command writes', { skip: !process.env.QVKPREP && 'QVKPREP is not set' }, () => {
  const shell = (word) => `'${word.replace(/'/g, `'\\''`)}'`;
  const cases = [
    { name: 'defaults, zoom fit', settings: { zoom: 'fit' }, kindUsed: 'photo' },
    { name: 'cover', settings: { width: 64, height: 60, fit: 'cover', zoom: 5 } },
    { name: 'stretch, box, rotate 270', settings: { width: 90, height: 150, fit: 'stretch', kernel: 'box', rotate: 270 } },
    { name: 'contain on level 1, linear, rotate 180', settings: { width: 100, height: 100, fit: 'contain', background: 1, kernel: 'linear', rotate: 180 } },
    { name: 'nearest, ordered, rotate 90, 8x', settings: { rotate: 90, kernel: 'nearest', dither: 'ordered', zoom: 8 } },
    { name: 'no dither, own greys, background 0', settings: { dither: 'none', greys: [10, 70, 130, 190, 250], background: 0 } },
    { name: 'atkinson, fixed colours', settings: { dither: 'atkinson', map: '#FF0000=0, #ffdc3c=4' } },
    { name: 'floyd-steinberg, 1x, array name', settings: { dither: 'floyd-steinberg', zoom: 1, name: 'title_art' } },
    { name: 'strict pixel art', picture: sprite(), settings: { strict: true, map: '#ff0000=1', kernel: 'nearest', dither: 'none' } },
    { name: 'classic on level 2', settings: { classic: true, background: 2, zoom: 2 } },
    { name: 'a file name with a space and a quote', file: "my 'pic' 1.png", settings: {} },
    { name: 'art by default: nearest, spread, no dither', picture: sprite(), settings: { width: 30, height: 37, zoom: 2 } },
    { name: 'an anti-aliased drawing is art by default, made smaller', picture: antialiased(), settings: {}, kindUsed: 'art' },
    { name: 'art as a photo, blue-noise at half strength', picture: sprite(), settings: { kind: 'photo', dither: 'blue-noise', strength: 50 } },
    { name: 'a photo as art, levels nearest', settings: { kind: 'art', levels: 'nearest' } },
    { name: 'a photo without dither, levels spread', settings: { dither: 'none', levels: 'spread' } },
    { name: 'jarvis, auto level, brightness 30', settings: { dither: 'jarvis', autoLevel: true, brightness: 30 } },
    { name: 'stucki, contrast -40, gamma 1.6', settings: { dither: 'stucki', contrast: -40, gamma: 1.6 } },
    { name: 'sierra, sharpen 150', settings: { dither: 'sierra', sharpen: 150 } },
    { name: 'sierra-lite at 30%, inverted', settings: { dither: 'sierra-lite', strength: 30, invert: true } },
    { name: 'flip left to right', settings: { flip: 'h' } },
    { name: 'rotate 90, flip both ways', settings: { rotate: 90, flip: 'hv' } },
    { name: 'cover cropped from the left edge and low down', settings: { width: 60, height: 60, fit: 'cover', cropX: 0, cropY: 80 } },
    { name: 'cover cropped from the right edge, flipped top to bottom', settings: { width: 100, height: 40, fit: 'cover', cropX: 100, cropY: 7, flip: 'v' } },
    { name: 'inverted art, gamma 0.5', picture: sprite(), settings: { invert: true, gamma: 0.5 } },
  ];
  // Runs the page's command beside a copy of the picture; compares every
  // download, and what the zip holds, with the files it writes: the zip
  // holds every one of them (each frame's too), by kind, in qvkprep's names.
  async function assertCommandGives(page, file) {
    const command = await text(page, '#command');
    assert.match(command, /^qvkprep /);
    const dir = mkdtempSync(join(s.work, 'command-'));
    writeFileSync(join(dir, file), readFileSync(join(s.work, file)));
    execFileSync('bash', ['-c', `${shell(process.env.QVKPREP)} ${command.slice('qvkprep '.length)}`], { cwd: dir, stdio: 'pipe' });
    const offered = {};
    for (const [kind, id] of Object.entries(allLinks)) {
      offered[kind] = await download(page, id);
      assert.ok(offered[kind], `${kind}: nothing offered (${await message(page)})`);
      if (kind === 'zip') continue;
      assert.ok(offered[kind].bytes.equals(readFileSync(join(dir, offered[kind].name))), `${kind}: ${offered[kind].name} differs`);
    }
    const zip = join(dir, offered.zip.name);
    writeFileSync(zip, offered.zip.bytes);
    execFileSync('unzip', ['-tq', zip]);
    const order = ['.QVK', '.QVR', '.BMP', '.h', '.png'];
    const kindOf = (name) => order.indexOf(name.slice(name.lastIndexOf('.')));
    const written = readdirSync(dir).filter((name) => name !== file && name !== offered.zip.name)
      .sort((a, b) => kindOf(a) - kindOf(b) || (a < b ? -1 : 1));
    assert.deepEqual(execFileSync('unzip', ['-Z1', zip]).toString().trim().split('\n'), written);
    for (const name of written) {
      assert.ok(execFileSync('unzip', ['-p', zip, name]).equals(readFileSync(join(dir, name))), `${name} in the zip`);
    }
    return written;
  }

  for (const c of cases) {
    test(c.name, async () => {
      const file = c.file || 'picture.png';
      const opened = await loaded(c.picture || scene(), file, c.settings);
      if (c.kindUsed) assert.equal(await text(opened.page, '#kind-used'), c.kindUsed);
      await assertCommandGives(opened.page, file);
      await closeClean(opened);
    });
  }

  test('the levels used are what --print-map writes, and go back as fixed colours', async () => {
    const opened = await loaded(sprite(), 'sprite.png', { invert: true });
    const { page } = opened;
    const shown = await text(page, '#mapping');
    const printed = execFileSync(process.env.QVKPREP, ['-q', '--print-map', '--invert', join(s.work, 'sprite.png'),
      '-o', join(mkdtempSync(join(s.work, 'map-')), 'sprite.QVK')]).toString();
    assert.equal(`${shown}\n`, printed);
    // Inverted, red and mid grey have one lightness but are clearly different:
    // the two closest colours, white and light grey, share instead.
    assert.equal(shown, '#ffffff=0,#bfbfbf=0,#808080=1,#ff0000=2,#404040=3,#000000=4');
    await afterUpdate(page, () => page.click('#use-mapping'));
    assert.equal(await page.$eval('#map', (e) => e.value), shown);
    assert.match(await text(page, '#command'), new RegExp(` --map '${shown}' `));
    await assertCommandGives(page, 'sprite.png');
    await closeClean(opened);
  });

  test('dragging the source under cover moves the crop', async () => {
    const opened = await loaded(scene(), 'drag.png', { width: 100, height: 50, fit: 'cover', zoom: 2 });
    const { page } = opened;
    const at = await box(page, '#source');
    await afterUpdate(page, async () => {
      await page.mouse.move(at.left + 50, at.top + 40);
      await page.mouse.down();
      await page.mouse.move(at.left + 50, at.top + 40 + (at.bottom - at.top) / 4);
      await page.mouse.up();
    });
    await settled(page);
    // Down by a quarter of the view: a quarter less is cut from the top.
    assert.deepEqual(await page.evaluate(() => [document.getElementById('crop-x').value, document.getElementById('crop-y').value]),
      ['50', '25']);
    assert.match(await text(page, '#command'), / --crop 0\.5,0\.25 /);
    await assertCommandGives(page, 'drag.png');
    await closeClean(opened);
  });

  test('tiles: a frame strip, playback, each frame as qvkprep names it, all of them in the zip', async () => {
    const opened = await loaded(sheet(), 'walk.png', { tile: '12x16', zoom: 8 });
    const { page } = opened;
    const command = await text(page, '#command');
    assert.equal(command, 'qvkprep --tile 12x16 --scale 8 walk.png -o walk.QVK -o walk.QVR -o walk.BMP -o walk.h -o walk-preview.png');
    assert.equal(await page.$$eval('#frames button', (b) => b.length), 6);
    assert.equal(await text(page, '#frame-count'), 'frame 1 of 6');
    const dir = mkdtempSync(join(s.work, 'tiles-'));
    writeFileSync(join(dir, 'walk.png'), readFileSync(join(s.work, 'walk.png')));
    execFileSync('bash', ['-c', `${shell(process.env.QVKPREP)} ${command.slice('qvkprep '.length)}`], { cwd: dir, stdio: 'pipe' });
    const frameNames = (ext) => [0, 1, 2, 3, 4, 5].map((i) => `walk-00${i}.${ext}`);
    const names = [...frameNames('QVK'), ...frameNames('QVR'), ...frameNames('BMP'), 'walk.h', 'walk-preview.png'];
    // Each frame picked in the strip is offered under its own name.
    for (const frame of [0, 4]) {
      await page.click(`#frames button:nth-child(${frame + 1})`);
      assert.equal(await text(page, '#frame-count'), `frame ${frame + 1} of 6`);
      // The views show that frame: its red block starts at x 2 + frame.
      const at = await box(page, '#source');
      await page.mouse.move(at.left + (2 + frame) * 8 + 4, at.top + 3 * 8 + 4);
      assert.match(await text(page, '#readout'), new RegExp(`^x ${2 + frame}, y 3: level \\d \\(grey \\d+\\), source #ff0000$`));
      await page.mouse.move(at.left + (1 + frame) * 8 + 4, at.top + 3 * 8 + 4);
      assert.doesNotMatch(await text(page, '#readout'), /#ff0000$/);
      for (const kind of ['qvk', 'qvr', 'bmp']) {
        const offered = await download(page, `download-${kind}`);
        assert.equal(offered.name, `walk-00${frame}.${kind.toUpperCase()}`);
        assert.ok(offered.bytes.equals(readFileSync(join(dir, offered.name))), offered.name);
      }
    }
    for (const kind of ['h', 'png']) {
      const offered = await download(page, `download-${kind}`);
      assert.ok(offered.bytes.equals(readFileSync(join(dir, offered.name))), offered.name);
    }
    const zip = join(dir, 'all.zip');
    writeFileSync(zip, (await download(page, 'download-zip')).bytes);
    assert.deepEqual(execFileSync('unzip', ['-Z1', zip]).toString().trim().split('\n'), names);
    for (const name of names) {
      assert.ok(execFileSync('unzip', ['-p', zip, name]).equals(readFileSync(join(dir, name))), `${name} in the zip`);
    }
    // Playback steps through the frames and stops where it is.
    await page.click('#play');
    await page.waitForFunction(() => document.body.dataset.frame === '0');
    await page.waitForFunction(() => document.body.dataset.frame === '1');
    await page.click('#play');
    assert.equal(await text(page, '#play'), 'Play');
    // A tile larger than the picture is named.
    await setValue(page, 'tile', '40x40');
    assert.equal(await message(page), 'Tiles: the picture holds no whole tile of 40 x 40.');
    assert.equal(await download(page, downloadLinks.qvk), null);
    await setValue(page, 'tile', '12by16');
    assert.equal(await message(page), "--tile: '12by16' is no tile size WxH.");
    assert.equal(await text(page, '#tile-note'), "--tile: '12by16' is no tile size WxH.");
    assert.equal(await download(page, downloadLinks.qvk), null);
    await closeClean(opened);
  });

  // A file the test made, chosen as a user chooses it.
  async function opened(fileName, bytes, settings = {}) {
    const page = await open(s.browser, s.origin);
    await applySettings(page.page, settings);
    await afterUpdate(page.page, () => chooseFile(page.page, s.work, fileName, bytes));
    return page;
  }

  test('a JPEG resized after it was loaded is decoded again at the scale qvkprep decodes it at', async () => {
    const probe = await open(s.browser, s.origin);
    const jpeg = await browserEncoded(probe.page, scene(), 1600, 1200, 'image/jpeg');
    await probe.page.close();
    const page = await opened('wide.jpg', jpeg);
    await assertCommandGives(page.page, 'wide.jpg');
    // Each a DCT scale of its own (1/8, 2/8, 1/8 again, the stored size for tiles).
    for (const [settings, words] of [
      [{ width: 100, height: 160, fit: 'cover' }, '--size 100x160 --fit cover'],
      [{ width: 40, height: 30, fit: 'stretch' }, '--size 40x30 --fit stretch'],
      [{ width: 100, height: 160, fit: 'contain', tile: '400x300' }, '--tile 400x300'],
    ]) {
      await afterUpdate(page.page, () => applySettings(page.page, settings));
      assert.match(await text(page.page, '#command'), new RegExp(` ${words} `));
      await assertCommandGives(page.page, 'wide.jpg');
    }
    await closeClean(page);
  });

  test('an animated GIF: every frame as qvkprep writes it, after a change of settings too', async () => {
    const page = await opened('walk.gif', walkingGif(), { zoom: 4 });
    assert.equal(await text(page.page, '#frame-count'), 'frame 1 of 3');
    assert.equal(await page.page.$$eval('#frames button', (b) => b.length), 3);
    const frames = (ext) => [0, 1, 2].map((i) => `walk-00${i}.${ext}`);
    assert.deepEqual(await assertCommandGives(page.page, 'walk.gif'),
      [...frames('QVK'), ...frames('QVR'), ...frames('BMP'), 'walk.h', 'walk-preview.png']);
    assert.match((await download(page.page, downloadLinks.h)).bytes.toString(), /walk_frame_delays_ms\[3\] = \{\s*100, 200, 350/);
    await page.page.click('#frames button:nth-child(3)');
    assert.equal((await download(page.page, downloadLinks.qvk)).name, 'walk-002.QVK');
    await afterUpdate(page.page, () => applySettings(page.page, { width: 10, height: 12, kernel: 'box', dither: 'ordered', zoom: 8 }));
    assert.equal(await text(page.page, '#frame-count'), 'frame 3 of 3');
    await assertCommandGives(page.page, 'walk.gif');
    await closeClean(page);
  });

  test('a cut-short bitmap: converted under classic as qvkprep --classic does, refused without it', async () => {
    const page = await opened('cut.bmp', cutShortBmp(), { classic: true });
    assert.match(await text(page.page, '#status'), /^Showing cut\.bmp, which only classic reads, as qvkconv does: damaged \(BMP: /);
    assert.equal(await message(page.page), '');
    await assertCommandGives(page.page, 'cut.bmp');
    await setValue(page.page, 'classic', false);
    assert.match(await message(page.page), /^The picture cannot be converted: damaged \(BMP: pixel data cut short/);
    assert.equal(await download(page.page, downloadLinks.qvk), null);
    await setValue(page.page, 'classic', true);
    assert.equal(await message(page.page), '');
    await assertCommandGives(page.page, 'cut.bmp');
    await closeClean(page);
  });

  test('after a burst of changes, the last one counts', async () => {
    const opened = await loaded(scene(), 'burst.png', { width: 80, height: 120 });
    const { page } = opened;
    await afterUpdate(page, () => page.evaluate(async () => {
      const dithers = ['ordered', 'none', 'floyd-steinberg', 'atkinson'];
      for (let i = 0; i < 14; ++i) {
        const select = document.getElementById(i % 2 ? 'dither' : 'kernel');
        select.value = i % 2 ? dithers[(i >> 1) % 4] : ['box', 'linear', 'nearest'][(i >> 1) % 3];
        select.dispatchEvent(new Event('change', { bubbles: true }));
        await new Promise(requestAnimationFrame);
      }
    }));
    assert.match(await text(page, '#command'), / --kernel box --dither floyd-steinberg /);
    await assertCommandGives(page, 'burst.png');
    await closeClean(opened);
  });
});
