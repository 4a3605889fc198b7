// SPDX-License-Identifier: MIT
// qvkstudio: the page around the core (qvkcore.js / qvkcore.wasm). The core
// decodes PNG, JPEG, GIF and BMP with qvkprep's decoders and does every step
// to bytes; this file has the browser decode any other format, collects the
// options, shows the levels in the panel's greys and
// offers the core's bytes as downloads.
'use strict';

(() => {
  const $ = (id) => document.getElementById(id);
  const levelCount = 5;
  const defaultGreys = [0, 64, 128, 191, 255];
  const maxLevel = levelCount - 1;

  const page = {
    studio: null,        // the core's Studio: picture, resampled picture, levels
    name: '',            // the source file's name
    picture: false,      // a picture is loaded
    urls: [],            // object URLs behind the download links
    pending: false,      // a conversion is due at the next frame
    loading: false,      // a picture is being decoded
  };

  // Messages ------------------------------------------------------------------

  function showMessage(text) {
    const message = $('message');
    message.textContent = text;
    message.hidden = false;
  }

  function clearMessage() {
    const message = $('message');
    message.textContent = '';
    message.hidden = true;
  }

  function hex(rgb) {
    return '#' + rgb.toString(16).padStart(6, '0');
  }

  // Options -------------------------------------------------------------------

  // "#rrggbb=LEVEL, ..." to [{rgb, level}]; a message names the first bad
  // entry, and the preview meanwhile uses the entries that are good.
  function parseMap(text) {
    const map = [];
    let error;
    for (const raw of text.split(',')) {
      const entry = raw.trim();
      if (entry === '') continue;
      const match = /^#([0-9a-fA-F]{6})\s*=\s*([0-9]+)$/.exec(entry);
      if (!match || Number(match[2]) > maxLevel) {
        error ??= `Fixed colours: "${entry}" is not #rrggbb=LEVEL with a level from 0 to ${maxLevel}.`;
        continue;
      }
      map.push({ rgb: parseInt(match[1], 16), level: Number(match[2]) });
    }
    return { map, error };
  }

  function clampedNumber(input) {
    const value = Math.round(Number(input.value));
    const min = Number(input.min);
    const max = Number(input.max);
    return Number.isFinite(value) ? Math.min(max, Math.max(min, value)) : max;
  }

  function readOptions() {
    const custom = $('size-mode').value === 'custom';
    const greys = [];
    for (let level = 0; level < levelCount; ++level) greys.push(Number($(`grey${level}`).value));
    const parsed = parseMap($('map').value);
    return {
      error: parsed.error,
      options: {
        width: custom ? clampedNumber($('width')) : 0,
        height: custom ? clampedNumber($('height')) : 0,
        fit: $('fit').value,
        rotate: Number($('rotate').value),
        kernel: $('kernel').value,
        background: Number($('background').value),
        greys,
        dither: $('dither').value,
        map: parsed.map,
        strict: $('strict').checked,
        classic: $('classic').checked,
      },
    };
  }

  // Drawing -------------------------------------------------------------------

  function drawLevels(canvas, levels, width, height, greys, scale) {
    canvas.width = width * scale;
    canvas.height = height * scale;
    canvas.style.width = `${width * scale}px`;
    canvas.style.height = `${height * scale}px`;
    const context = canvas.getContext('2d');
    const image = context.createImageData(width * scale, height * scale);
    const data = image.data;
    for (let y = 0; y < height * scale; ++y) {
      const row = Math.floor(y / scale) * width;
      for (let x = 0; x < width * scale; ++x) {
        const grey = greys[levels[row + Math.floor(x / scale)]];
        const at = (y * width * scale + x) * 4;
        data[at] = data[at + 1] = data[at + 2] = grey;
        data[at + 3] = 255;
      }
    }
    context.putImageData(image, 0, 0);
  }

  // Downloads -----------------------------------------------------------------

  function baseName(name) {
    const dot = name.lastIndexOf('.');
    const base = dot > 0 ? name.slice(0, dot) : name;
    return base === '' ? 'picture' : base;
  }

  function clearDownloads() {
    for (const url of page.urls) URL.revokeObjectURL(url);
    page.urls = [];
    for (const link of document.querySelectorAll('a.download')) {
      link.removeAttribute('href');
      link.removeAttribute('download');
      link.setAttribute('aria-disabled', 'true');
      delete link.dataset.size;
    }
  }

  function offer(link, bytes, fileName, type) {
    const url = URL.createObjectURL(new Blob([bytes], { type }));
    page.urls.push(url);
    link.href = url;
    link.download = fileName;
    link.dataset.size = String(bytes.length);
    link.removeAttribute('aria-disabled');
  }

  function offerDownloads(scale) {
    const base = baseName(page.name);
    const studio = page.studio;
    offer($('download-qvk'), studio.packed(), `${base}.QVK`, 'application/octet-stream');
    offer($('download-bmp'), studio.bitmap(), `${base}.BMP`, 'image/bmp');
    offer($('download-h'), new TextEncoder().encode(studio.cHeader(page.name)), `${base}.h`, 'text/x-c');
    offer($('download-png'), studio.previewPng(scale), `${base}-preview.png`, 'image/png');
    $('png-scale').textContent = `${scale}×`;
  }

  // The conversion ----------------------------------------------------------------

  // body[data-busy] while a conversion is due: for anyone (a test) who
  // waits for the page to settle.
  function convert() {
    try {
      convertNow();
    } finally {
      if (!page.pending && !page.loading) delete document.body.dataset.busy;
    }
  }

  function convertNow() {
    page.pending = false;
    if (!page.studio || !page.picture) return;
    const { error, options } = readOptions();
    const started = performance.now();
    let result;
    try {
      result = page.studio.update(options);
    } catch (e) {
      showMessage(`The picture cannot be converted here: ${e.message || e} (too large for this browser's memory?).`);
      markStale(true);
      return;
    }
    if (result.width > 0 && result.height > 0) {
      const scale = Number($('zoom').value);
      const levels = page.studio.levels();
      drawLevels($('preview'), levels, result.width, result.height, options.greys, 1);
      drawLevels($('preview-large'), levels, result.width, result.height, options.greys, scale);
    }
    const failure = error || (result.ok ? '' : failureText(result));
    clearDownloads();
    if (failure) {
      showMessage(failure);
      markStale(true);
    } else {
      clearMessage();
      markStale(false);
      offerDownloads(Number($('zoom').value));
    }
    const elapsed = performance.now() - started;
    $('picture-size').textContent = `${result.width} × ${result.height} pixels`;
    $('packed-size').textContent = failure ? '–' : `${result.packedSize} bytes`;
    $('dither-used').textContent = result.ditherUsed;
    $('timing').textContent = `${elapsed.toFixed(1)} ms${result.resampled ? ' (resampled)' : ''}`;
    document.body.dataset.updates = String(Number(document.body.dataset.updates || 0) + 1);
  }

  function failureText(result) {
    if (result.status === 'unmapped_colour') {
      const u = result.unmapped;
      return `Strict: the colour ${hex(u.rgb)} is not mapped (${u.count} pixel${u.count === 1 ? '' : 's'}, ` +
             `first at ${u.x},${u.y}). Add it to the fixed colours, or turn strict off.`;
    }
    if (result.status === 'ok') return 'The picture cannot be packed.';
    return `The picture cannot be converted: ${result.message}.`;
  }

  // The preview stays (marked as out of date) while the options are in error,
  // and nothing that does not match the options can be downloaded.
  function markStale(stale) {
    document.body.classList.toggle('stale', stale);
    if (stale) clearDownloads();
  }

  function schedule() {
    document.body.dataset.busy = 'true';
    if (page.pending) return;
    page.pending = true;
    requestAnimationFrame(convert);
  }

  // Input -------------------------------------------------------------------------

  async function decode(file) {
    const bitmap = await createImageBitmap(file, { colorSpaceConversion: 'none', premultiplyAlpha: 'none' });
    try {
      const canvas = document.createElement('canvas');
      canvas.width = bitmap.width;
      canvas.height = bitmap.height;
      const context = canvas.getContext('2d', { willReadFrequently: true });
      context.drawImage(bitmap, 0, 0);
      return { width: bitmap.width, height: bitmap.height, canvas,
               rgba: context.getImageData(0, 0, bitmap.width, bitmap.height).data };
    } finally {
      bitmap.close();
    }
  }

  async function load(file) {
    if (!file) return;
    page.loading = true;
    document.body.dataset.busy = 'true';
    try {
      await loadNow(file);
    } finally {
      page.loading = false;
      if (!page.pending) delete document.body.dataset.busy;
    }
  }

  // PNG, JPEG, GIF and BMP: qvkprep's own decoders in the core, so that the
  // downloads are qvkprep's bytes. Anything else (WebP, AVIF) the browser
  // decodes, whose pixels can differ from what qvkprep would read.
  async function decodeInCore(file) {
    const decoded = page.studio.setFile(new Uint8Array(await file.arrayBuffer()), readOptions().options);
    if (decoded.format === 'unknown') return null;
    if (!decoded.ok) throw new Error(decoded.reason);
    const canvas = document.createElement('canvas');
    canvas.width = decoded.width;
    canvas.height = decoded.height;
    const rgba = new Uint8ClampedArray(page.studio.sourceRgba().buffer);
    canvas.getContext('2d').putImageData(new ImageData(rgba, decoded.width, decoded.height), 0, 0);
    return { width: decoded.storedWidth, height: decoded.storedHeight, canvas, byBrowser: false };
  }

  async function loadNow(file) {
    $('status').textContent = `Reading ${file.name}…`;
    let picture;
    try {
      picture = await decodeInCore(file);
    } catch (e) {
      showMessage(`"${file.name}" cannot be read as a picture: ${e.message || e}.` +
                  (page.picture ? ' The preview still shows the last picture.' : ''));
      $('status').textContent = page.picture ? `Showing ${page.name}.` : 'No picture loaded.';
      return;
    }
    if (!picture) {
      try {
        picture = { ...await decode(file), byBrowser: true };
      } catch (e) {
        showMessage(`"${file.name}" cannot be read as a picture: the browser could not decode it ` +
                    '(PNG, JPEG, GIF, WebP and BMP work).' + (page.picture ? ' The preview still shows the last picture.' : ''));
        $('status').textContent = page.picture ? `Showing ${page.name}.` : 'No picture loaded.';
        return;
      }
      try {
        page.studio.setSource(picture.width, picture.height, picture.rgba);
      } catch (e) {
        showMessage(`"${file.name}" is too large for this browser's memory (${picture.width} × ${picture.height} pixels).`);
        return;
      }
    }
    page.name = file.name;
    page.picture = true;
    const source = $('source');
    source.width = picture.canvas.width;
    source.height = picture.canvas.height;
    source.getContext('2d').drawImage(picture.canvas, 0, 0);
    $('source-size').textContent = `(${picture.width} × ${picture.height})`;
    $('placeholder').hidden = true;
    document.body.classList.add('loaded');
    $('status').textContent = picture.byBrowser
      ? `Showing ${file.name}, decoded by the browser: qvkprep does not read this format, and the result can differ from what it would give.`
      : `Showing ${file.name}.`;
    convert();
  }

  // Wiring ------------------------------------------------------------------------

  function wire() {
    $('file').addEventListener('change', (event) => load(event.target.files[0]));
    // A picture dropped anywhere on the page, so that a near miss never
    // makes the browser leave the page for the file.
    const drop = $('drop');
    window.addEventListener('dragover', (event) => {
      event.preventDefault();
      drop.classList.add('over');
    });
    window.addEventListener('dragleave', (event) => {
      if (!event.relatedTarget) drop.classList.remove('over');
    });
    window.addEventListener('drop', (event) => {
      event.preventDefault();
      drop.classList.remove('over');
      if (page.studio) load(event.dataTransfer.files[0]);
    });

    $('size-mode').addEventListener('change', () => {
      const custom = $('size-mode').value === 'custom';
      for (const id of ['width', 'height', 'fit']) $(id).disabled = !custom;
    });
    for (let level = 0; level < levelCount; ++level) {
      const slider = $(`grey${level}`);
      slider.addEventListener('input', () => { $(`grey${level}-value`).textContent = slider.value; });
    }
    $('greys-reset').addEventListener('click', () => {
      defaultGreys.forEach((grey, level) => {
        $(`grey${level}`).value = String(grey);
        $(`grey${level}-value`).textContent = String(grey);
      });
      schedule();
    });
    const form = $('controls');
    form.addEventListener('input', schedule);
    form.addEventListener('change', schedule);
    form.addEventListener('submit', (event) => event.preventDefault());
    $('zoom').addEventListener('change', schedule);
  }

  wire();
  createQvkCore().then((core) => {
    page.studio = new core.Studio();
    $('status').textContent = 'Ready: choose or drop a picture.';
    document.body.dataset.ready = 'true';
  }, (error) => {
    showMessage(`The converter could not be loaded: ${error}.`);
  });
})();
