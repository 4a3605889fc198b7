// SPDX-License-Identifier: MIT
// qvkstudio: the page around the core. The worker (studio-worker.js) decodes
// the picture (with qvkprep's decoders where they read it) and runs the core; this file reads and checks the settings,
// keeps them in the URL and in local storage, shows the source and the
// preview, and offers the core's bytes as downloads, with the qvkprep
// command that gives the same files.
'use strict';

(() => {
  const $ = (id) => document.getElementById(id);
  const levelCount = 5;
  const maxLevel = levelCount - 1;
  const defaultGreys = [0, 64, 128, 191, 255];
  const screen = { width: 100, height: 160 };
  const busyDelay = 150;         // ms before the busy sign shows: a quick update never flickers it
  const gridFrom = 4;            // the pixel grid shows from this zoom on
  const captionSpace = 32;       // CSS pixels under each picture for its caption and outline
  const storageKey = 'qvkstudio.settings';
  const cNameRule = 'letters, digits and _, not starting with a digit';

  // Settings ------------------------------------------------------------------
  // One row per setting: its key (in the URL fragment too), its control and
  // its default. A new qvkprep option is a row here, a row in index.html, and
  // its words in optionPairs().
  const fields = [
    { key: 'size', id: 'size-mode', value: 'auto' },
    { key: 'width', id: 'width', value: String(screen.width) },
    { key: 'height', id: 'height', value: String(screen.height) },
    { key: 'fit', id: 'fit', value: 'contain' },
    { key: 'rotate', id: 'rotate', value: '0' },
    { key: 'flip', id: 'flip', value: '' },
    { key: 'cropx', id: 'crop-x', value: '50' },
    { key: 'cropy', id: 'crop-y', value: '50' },
    { key: 'kernel', id: 'kernel', value: 'auto' },
    { key: 'kind', id: 'kind', value: 'auto' },
    { key: 'dither', id: 'dither', value: 'auto' },
    { key: 'strength', id: 'dither-strength', value: '100' },
    { key: 'levels', id: 'levels', value: 'auto' },
    { key: 'background', id: 'background', value: '4' },
    { key: 'classic', id: 'classic', value: false },
    ...defaultGreys.map((grey, level) => ({ key: `grey${level}`, id: `grey${level}`, value: String(grey) })),
    { key: 'tile', id: 'tile', value: '' },
    { key: 'map', id: 'map', value: '' },
    { key: 'strict', id: 'strict', value: false },
    { key: 'autolevel', id: 'auto-level', value: false },
    { key: 'brightness', id: 'brightness', value: '0' },
    { key: 'contrast', id: 'contrast', value: '0' },
    { key: 'gamma', id: 'gamma', value: '1' },
    { key: 'sharpen', id: 'sharpen', value: '0' },
    { key: 'invert', id: 'invert', value: false },
    { key: 'name', id: 'array-name', value: '' },
    { key: 'zoom', id: 'zoom', value: 'fit' },
  ];
  // What classic ignores, and qvkprep refuses beside --classic.
  const toneIds = ['auto-level', 'brightness', 'contrast', 'gamma', 'sharpen', 'invert'];
  const playStep = 250;          // ms per frame in the preview's playback
  const classicIgnores = ['tile', 'kind', 'dither', 'dither-strength', 'levels', 'map', 'use-mapping', 'strict', 'greys-reset',
                          ...defaultGreys.map((_, level) => `grey${level}`), ...toneIds];
  // The sliders whose value shows beside them.
  const shownValues = ['dither-strength', 'brightness', 'contrast', 'sharpen', 'crop-x', 'crop-y'];

  function readSettings() {
    const settings = {};
    for (const field of fields) {
      const element = $(field.id);
      settings[field.key] = typeof field.value === 'boolean' ? element.checked : element.value;
    }
    return settings;
  }

  function writeSettings(settings) {
    for (const field of fields) {
      const element = $(field.id);
      const value = settings[field.key] ?? field.value;
      if (typeof field.value === 'boolean') element.checked = Boolean(value);
      else element.value = String(value);
      // A value a link or storage holds that the control has no place for
      // (a choice it does not offer, a grey that is no number) is the default.
      if (element.tagName === 'SELECT' && element.value === '') element.value = field.value;
      if (element.type === 'range' && element.value !== String(Number(value))) element.value = field.value;
    }
    showGreys();
    showValues();
    enableControls();
  }

  function greysOf(settings) {
    return defaultGreys.map((_, level) => Number(settings[`grey${level}`]));
  }

  // The URL fragment holds the settings that differ from the defaults.
  function fragmentOf(settings) {
    const params = new URLSearchParams();
    for (const field of fields) {
      const value = settings[field.key];
      if (value === field.value) continue;
      params.set(field.key, typeof value === 'boolean' ? '1' : value);
    }
    return params.toString();
  }

  function settingsOfFragment(text) {
    const params = new URLSearchParams(text);
    const settings = {};
    for (const field of fields) {
      if (!params.has(field.key)) continue;
      settings[field.key] = typeof field.value === 'boolean' ? params.get(field.key) === '1' : params.get(field.key);
    }
    return settings;
  }

  // The URL is the tab's own and follows its settings at each conversion.
  // Local storage is shared by every tab: a tab writes it only at its own
  // user's change, at once, never later on its own (a conversion that comes
  // when a hidden tab is shown again or resized), so that a tab left open
  // cannot undo what the user chose in another since.
  function keepLink(settings) {
    const fragment = fragmentOf(settings);
    history.replaceState(null, '', fragment ? `#${fragment}` : location.pathname + location.search);
  }

  function storeSettings(settings) {
    const fragment = fragmentOf(settings);
    try {
      if (fragment) localStorage.setItem(storageKey, fragment);
      else localStorage.removeItem(storageKey);
    } catch { /* storage refused (a private window): the URL still holds them */ }
  }

  function restoredSettings() {
    if (location.hash.length > 1) return settingsOfFragment(location.hash.slice(1));
    try {
      return settingsOfFragment(localStorage.getItem(storageKey) || '');
    } catch {
      return {};
    }
  }

  // Checking ------------------------------------------------------------------

  // The fixed colours as qvkprep's --map words: the list as typed, without
  // its spaces and empty entries (the core reads the entries themselves).
  function mapWords(text) {
    return text.split(',').map((entry) => entry.replace(/\s+/g, '')).filter(Boolean).join(',');
  }

  function sizeProblem(label, text, max) {
    if (text.trim() === '') return `${label}: give a whole number from 1 to ${max}.`;
    const value = Number(text);
    if (!Number.isInteger(value)) return `${label}: ${text} is not a whole number; give one from 1 to ${max}.`;
    if (value < 1 || value > max) return `${label}: ${text} is out of range; give a number from 1 to ${max}.`;
    return '';
  }

  // The problems of the settings, each with the control it belongs to, and
  // the options the worker gets (classic's ignored ones at their defaults).
  function check(settings) {
    const problems = [];
    const custom = settings.size === 'custom';
    if (custom) {
      const width = sizeProblem('Width', settings.width, screen.width);
      const height = sizeProblem('Height', settings.height, screen.height);
      if (width) problems.push({ id: 'width', note: 'width-note', text: width });
      if (height) problems.push({ id: 'height', note: 'height-note', text: height });
    }
    const greys = greysOf(settings);
    // The greys, the gamma, the tiles and the fixed colours are checked by
    // the core, in qvkprep's words (refused(), below).
    const name = settings.name.trim();
    if (name && !/^[A-Za-z_][A-Za-z0-9_]*$/.test(name)) {
      problems.push({ id: 'array-name', note: 'array-name-note',
                      text: `Array name: "${name}" is not a C name (${cNameRule}).` });
    }
    const pairs = optionPairs(settings);
    // The core's settings: qvkprep's options by their names and words, read
    // by qvkprep's own table of them.
    return { problems, options: Object.fromEntries(pairs), pairs, greys: settings.classic ? defaultGreys : greys };
  }

  // The crop counts only where cover cuts the picture.
  function covered(settings) {
    return settings.size === 'custom' && settings.fit === 'cover';
  }

  function showProblems(problems) {
    for (const element of document.querySelectorAll('[aria-invalid]')) element.removeAttribute('aria-invalid');
    for (const note of document.querySelectorAll('.note')) {
      note.textContent = '';
      note.hidden = true;
    }
    for (const problem of problems) {
      $(problem.id).setAttribute('aria-invalid', 'true');
      if (problem.note) {
        $(problem.note).textContent = problem.text;
        $(problem.note).hidden = false;
      }
    }
    if (problems.length) showMessage(problems.map((p) => p.text).join(' '));
    else clearMessage();
  }

  // The command --------------------------------------------------------------

  function baseName(name) {
    const dot = name.lastIndexOf('.');
    const base = dot > 0 ? name.slice(0, dot) : name;
    return base === '' ? 'picture' : base;
  }

  function shellWord(word) {
    if (/^[A-Za-z0-9_@%+=:,./-]+$/.test(word)) return word;
    return `'${word.replace(/'/g, `'\\''`)}'`;
  }

  // The names of the files the command writes for the picture name; with
  // frames, the core numbers the .QVK, .QVR and .BMP (NAME-000.QVK, ...) as qvkprep does.
  function fileNames(settings, name = page.name) {
    const base = baseName(name);
    const header = settings.name.trim() || base;
    return { qvk: `${base}.QVK`, qvr: `${base}.QVR`, bmp: `${base}.BMP`, h: `${header}.h`, png: `${base}-preview.png`,
             zip: `${base}.zip` };
  }

  // qvkprep's picture options for the settings, the defaults left out, as
  // [name, words] pairs (true for a flag): the command the page prints and
  // the settings the core reads are these.
  function optionPairs(settings) {
    const pairs = [];
    if (settings.size === 'custom') pairs.push(['size', `${Number(settings.width)}x${Number(settings.height)}`], ['fit', settings.fit]);
    if (covered(settings) && (settings.cropx !== '50' || settings.cropy !== '50')) {
      pairs.push(['crop', `${Number(settings.cropx) / 100},${Number(settings.cropy) / 100}`]);
    }
    if (settings.rotate !== '0') pairs.push(['rotate', settings.rotate]);
    if (settings.flip) pairs.push(['flip', settings.flip]);
    if (settings.kernel !== 'auto') pairs.push(['kernel', settings.kernel]);
    if (settings.background !== '4') pairs.push(['background', settings.background]);
    if (settings.classic) {
      pairs.push(['classic', true]);
    } else {
      if (settings.kind !== 'auto') pairs.push(['kind', settings.kind]);
      const greys = greysOf(settings);
      if (greys.some((grey, level) => grey !== defaultGreys[level])) pairs.push(['greys', greys.join(',')]);
      if (settings.dither !== 'auto') pairs.push(['dither', settings.dither]);
      if (settings.strength !== '100') pairs.push(['dither-strength', settings.strength]);
      if (settings.levels !== 'auto') pairs.push(['levels', settings.levels]);
      if (settings.autolevel) pairs.push(['auto-level', true]);
      for (const tone of ['brightness', 'contrast', 'sharpen']) {
        if (settings[tone] !== '0') pairs.push([tone, settings[tone]]);
      }
      if (settings.gamma.trim() === '' || Number(settings.gamma) !== 1) pairs.push(['gamma', settings.gamma.trim()]);
      if (settings.invert) pairs.push(['invert', true]);
      if (settings.tile.trim()) pairs.push(['tile', settings.tile.trim()]);
      if (mapWords(settings.map)) pairs.push(['map', mapWords(settings.map)]);
      if (settings.strict) pairs.push(['strict', true]);
    }
    return pairs;
  }

  // The qvkprep command for the settings.
  function commandWords(settings, zoom) {
    const words = ['qvkprep'];
    for (const [name, value] of check(settings).pairs) words.push(`--${name}`, ...(value === true ? [] : [value]));
    words.push('--scale', String(zoom));
    const names = fileNames(settings);
    words.push(page.name.startsWith('-') ? `./${page.name}` : page.name);
    for (const kind of ['qvk', 'qvr', 'bmp', 'h', 'png']) words.push('-o', names[kind]);
    return words;
  }

  // Messages ------------------------------------------------------------------

  function showMessage(text) {
    $('message').textContent = text;
    $('message').hidden = false;
  }

  function clearMessage() {
    $('message').textContent = '';
    $('message').hidden = true;
  }

  const hex = (rgb) => '#' + rgb.toString(16).padStart(6, '0');

  function failureText(result) {
    if (result.status === 'unmapped_colour') {
      const u = result.unmapped;
      return `Strict: the colour ${hex(u.rgb)} is not mapped (${u.count} pixel${u.count === 1 ? '' : 's'}, ` +
             `first at ${u.x},${u.y}). Add it to the fixed colours, or turn strict off.`;
    }
    if (result.status === 'ok') return 'The picture cannot be packed.';
    if (result.status === 'no_tile') return `Tiles: ${result.message}.`;
    return `The picture cannot be converted: ${result.message}.`;
  }

  // The worker ------------------------------------------------------------------

  const page = {
    worker: null,
    ready: false,
    name: '',            // the picture's file name
    file: null,          // the last picture the worker took
    picture: false,      // a picture is loaded
    sent: 0,             // the id of the newest message to the worker
    answered: 0,         // the id of the newest job the worker has finished
    sentAt: 0,
    pending: false,      // a conversion is due at the next frame
    busyTimer: 0,
    urls: [],
    result: null,        // the last result that matches the settings
    shown: null,         // what the views show: levels, fitted, size, zoom
    frames: null,        // with tiles or an animation: each frame's levels, fitted picture and download URLs
    frame: 0,            // the frame in view
    playing: 0,          // the playback's interval
    command: '',
    code: '',
  };

  function startWorker() {
    page.worker?.terminate();
    page.ready = false;
    page.worker = new Worker('studio-worker.js');
    page.worker.onmessage = (event) => answer(event.data);
    page.worker.onerror = (event) => {
      event.preventDefault();
      showMessage(`The converter stopped: ${event.message || 'an error in its worker'}.`);
      finish();
    };
  }

  function busy() {
    document.body.dataset.busy = 'true';
    if (!page.busyTimer) page.busyTimer = setTimeout(() => { $('busy').hidden = false; }, busyDelay);
  }

  function finish() {
    delete document.body.dataset.busy;
    clearTimeout(page.busyTimer);
    page.busyTimer = 0;
    $('busy').hidden = true;
  }

  function stageBox() {
    const stage = $('stage');
    const most = parseFloat(getComputedStyle(stage).maxHeight);
    return { width: stage.clientWidth - 2, height: (Number.isFinite(most) ? most : stage.clientHeight) - captionSpace };
  }

  function jobFor(settings, options) {
    return { options, zoom: settings.zoom === 'fit' ? 'fit' : Number(settings.zoom), stage: stageBox(),
             name: page.name, names: fileNames(settings) };
  }

  // A new picture: a worker still busy with an older one is stopped, since
  // what it does can no longer be used.
  function sendPicture(file) {
    if (page.answered < page.sent) startWorker();
    page.pendingFile = file;
    page.pendingName = file.name || 'pasted.png';
    busy();
    $('status').textContent = `Reading ${page.pendingName}…`;
    if (page.ready) post();
  }

  function post() {
    const file = page.pendingFile;
    const name = page.pendingName;
    page.pendingFile = null;
    page.postedFile = file;
    const settings = readSettings();
    const { problems, options } = check(settings);
    page.sent += 1;
    page.sentAt = performance.now();
    page.worker.postMessage({ type: 'picture', id: page.sent, file,
                              job: problems.length ? null : { ...jobFor(settings, options), name,
                                                                names: fileNames(settings, name) } });
  }

  function answer(message) {
    if (message.type === 'ready') {
      page.ready = true;
      document.body.dataset.ready = 'true';
      if (!page.picture && !page.pendingFile) $('status').textContent = 'Ready: choose, paste or drop a picture.';
      if (page.pendingFile) post();
      else if (page.file) {
        // A fresh worker after a failure: it gets the last good picture back.
        page.pendingFile = page.file;
        page.pendingName = page.name;
        post();
      }
      return;
    }
    if (message.type === 'unavailable') {
      showMessage(`The converter could not be loaded: ${message.message}.`);
      return;
    }
    if (message.type === 'source') {
      page.name = message.name;
      page.picture = true;
      page.file = page.postedFile;
      $('source-size').textContent = `(of ${message.width} × ${message.height})`;
      $('status').textContent = message.byBrowser
        ? `Showing ${message.name}, decoded by the browser: qvkprep does not read this format, and the result can differ from what it would give.`
        : message.classicOnly
          ? `Showing ${message.name}, which only classic reads, as qvkconv does: ${message.classicOnly}.`
          : `Showing ${message.name}.`;
      if (message.id === page.sent) {
        // The settings were in error when it was sent: nothing more comes.
        const { problems } = check(readSettings());
        if (problems.length) {
          page.answered = message.id;
          refresh();
        }
      }
      return;
    }
    if (message.id < page.answered) return;
    if (message.type === 'failed') {
      if (message.id === page.sent) page.answered = message.id;
      failed(message);
      if (message.id === page.sent) finish();
      return;
    }
    if (message.type === 'result') {
      const final = message.id === page.sent;
      if (final) page.answered = message.id;
      show(message, final);
      if (final) finish();
    }
  }

  // The controls of the options whose values only the core checks.
  const controlOf = { gamma: { id: 'gamma', note: 'gamma-note' }, tile: { id: 'tile', note: 'tile-note' }, map: { id: 'map' } };

  // The core refused the settings, in qvkprep's words for the same options
  // ("--gamma: '5' is no number from 0.25 to 4"), shown beside the option's
  // control; nothing is offered.
  function refused(words) {
    const control = controlOf[/^--([a-z-]+)/.exec(words)?.[1]];
    const text = `${words}.`;
    if (control) showProblems([{ ...control, text }]);
    else showMessage(text);
    page.result = null;
    markStale(true);
    document.body.dataset.updates = String(Number(document.body.dataset.updates || 0) + 1);
  }

  function failed(message) {
    const still = page.picture ? ' The preview still shows the last picture.' : '';
    if (message.reason === 'options') {
      refused(message.message);
      return;
    }
    if (message.reason === 'undecodable') {
      // detail: what qvkprep's decoders found wrong; else the browser failed.
      const what = message.detail || (message.format
        ? `it begins as a ${message.format} file, but the browser could not decode it (damaged or cut short?)`
        : 'it is none of PNG, JPEG, GIF, WebP or BMP');
      showMessage(`"${message.name}" cannot be read as a picture: ${what}.${still}`);
      $('status').textContent = page.picture ? `Showing ${page.name}.` : 'No picture loaded.';
      return;
    }
    // Out of memory: a fresh worker, which gets back the last picture that
    // was taken (a new one that was too large), or none (the last one was
    // too large for these settings).
    const size = message.width ? ` (${message.width} × ${message.height} pixels)` : '';
    showMessage(`"${message.name || page.name}" is too large for this browser's memory${size}.${still}`);
    if (!message.width) page.file = null;
    page.picture = Boolean(page.file);
    markStale(true);
    startWorker();
  }

  // Showing ------------------------------------------------------------------------

  function draw(canvas, width, height, rgba, zoom) {
    canvas.width = width;
    canvas.height = height;
    canvas.style.width = `${width * zoom}px`;
    canvas.style.height = `${height * zoom}px`;
    canvas.getContext('2d').putImageData(new ImageData(new Uint8ClampedArray(rgba.buffer, rgba.byteOffset, rgba.length), width, height), 0, 0);
  }

  function levelsRgba(levels, greys) {
    const rgba = new Uint8ClampedArray(levels.length * 4);
    for (let i = 0; i < levels.length; ++i) {
      const grey = greys[levels[i]];
      rgba[i * 4] = rgba[i * 4 + 1] = rgba[i * 4 + 2] = grey;
      rgba[i * 4 + 3] = 255;
    }
    return rgba;
  }

  function show(result, final) {
    const settings = readSettings();
    const { problems, greys } = check(settings);
    stopPlaying();
    page.frames = result.frameLevels ? { levels: result.frameLevels, fitted: result.frameFitted, urls: null } : null;
    if (page.frames) {
      page.frame = Math.min(page.frame, page.frames.levels.length - 1);
      result.levels = page.frames.levels[page.frame];
      result.fitted = page.frames.fitted[page.frame];
    } else {
      page.frame = 0;
    }
    showStrip(result, greys);
    if (result.width > 0 && result.height > 0) {
      const rgba = levelsRgba(result.levels, greys);
      draw($('source'), result.width, result.height, result.fitted, result.zoom);
      draw($('preview-large'), result.width, result.height, rgba, result.zoom);
      draw($('preview'), result.width, result.height, rgba, 1);
      document.body.classList.add('loaded');
      page.shown = { levels: result.levels, fitted: result.fitted, width: result.width, height: result.height,
                     zoom: result.zoom, greys };
      $('stage').classList.toggle('gridded', result.zoom >= gridFrom);
      $('stage').style.setProperty('--zoom', `${result.zoom}px`);
      $('zoom-used').textContent = settings.zoom === 'fit' ? `(${result.zoom}×)` : '';
      $('picture-size').textContent = `${result.width} × ${result.height} pixels`;
    }
    if (!final) {
      markStale(true);
      return;
    }
    const failure = problems.length ? '' : result.ok ? '' : failureText(result);
    page.result = result.ok && !problems.length ? result : null;
    if (failure) showMessage(failure);
    else if (!problems.length) clearMessage();
    markStale(!page.result);
    offerDownloads(settings);
    $('packed-size').textContent = page.result ? `${result.packedSize} bytes` : '–';
    $('dither-used').textContent = result.ditherUsed;
    $('kind-used').textContent = result.kindUsed;
    page.mapping = page.result ? result.mapping : '';
    $('mapping').textContent = page.mapping || '–';
    $('timing').textContent = `${(performance.now() - page.sentAt).toFixed(0)} ms${result.resampled ? ' (resampled)' : ''}`;
    $('array-name').placeholder = result.identifier || '';
    document.body.dataset.updates = String(Number(document.body.dataset.updates || 0) + 1);
  }

  function markStale(stale) {
    document.body.classList.toggle('stale', stale);
    if (stale) clearDownloads();
  }

  function clearDownloads() {
    for (const url of page.urls) URL.revokeObjectURL(url);
    page.urls = [];
    for (const link of document.querySelectorAll('a.download')) {
      link.removeAttribute('href');
      link.removeAttribute('download');
      link.setAttribute('aria-disabled', 'true');
    }
    page.command = '';
    page.code = '';
    $('command').textContent = '–';
    $('code-text').textContent = '';
  }

  function offer(id, bytes, fileName, type) {
    const url = URL.createObjectURL(new Blob([bytes], { type }));
    page.urls.push(url);
    const link = $(id);
    link.href = url;
    link.download = fileName;
    link.removeAttribute('aria-disabled');
  }

  function offerDownloads(settings) {
    const result = page.result;
    if (!result) {
      // Strict's refusal: the command that gives the same refusal still shows.
      if (page.picture && !check(settings).problems.length && page.shown) {
        page.command = commandWords(settings, page.shown.zoom).map(shellWord).join(' ');
        $('command').textContent = page.command;
      }
      return;
    }
    const files = result.files;
    const types = { qvk: 'application/octet-stream', qvr: 'application/octet-stream', bmp: 'image/bmp', h: 'text/x-c',
                    png: 'image/png' };
    // Frames: every file made once; the .QVK, .QVR and .BMP links offer the
    // frame in view, the zip holds them all.
    if (page.frames) {
      page.frames.urls = files.qvk.map((_, frame) => Object.fromEntries(['qvk', 'qvr', 'bmp'].map((kind) => {
        const url = URL.createObjectURL(new Blob([files[kind][frame].bytes], { type: types[kind] }));
        page.urls.push(url);
        return [kind, { url, name: files[kind][frame].name }];
      })));
    }
    for (const kind of page.frames ? ['h', 'png'] : Object.keys(types)) {
      offer(`download-${kind}`, files[kind][0].bytes, files[kind][0].name, types[kind]);
    }
    offerFrame();
    offer('download-zip', storeZip(Object.keys(types).flatMap((kind) => files[kind])), fileNames(settings).zip,
          'application/zip');
    $('png-scale').textContent = `${result.zoom}×`;
    page.command = commandWords(settings, result.zoom).map(shellWord).join(' ');
    $('command').textContent = page.command;
    page.code = new TextDecoder().decode(files.h[0].bytes);
    $('code-text').textContent = page.code;
  }

  function offerFrame() {
    const urls = page.frames?.urls;
    if (!urls) return;
    for (const [kind, { url, name }] of Object.entries(urls[page.frame])) {
      const link = $(`download-${kind}`);
      link.href = url;
      link.download = name;
      link.removeAttribute('aria-disabled');
    }
  }

  // The strip: one small picture per frame, the one in view marked.
  function showStrip(result, greys) {
    const strip = $('frames');
    strip.replaceChildren();
    const frames = page.frames;
    $('frame-bar').hidden = !frames;
    if (!frames) return;
    frames.levels.forEach((levels, frame) => {
      const button = document.createElement('button');
      button.type = 'button';
      button.className = 'frame-pick';
      button.setAttribute('aria-label', `Frame ${frame}`);
      button.setAttribute('aria-pressed', String(frame === page.frame));
      const canvas = document.createElement('canvas');
      draw(canvas, result.width, result.height, levelsRgba(levels, greys), 1);
      button.append(canvas);
      button.addEventListener('click', () => {
        stopPlaying();
        showFrame(frame);
      });
      strip.append(button);
    });
    $('frame-count').textContent = `frame ${page.frame + 1} of ${frames.levels.length}`;
  }

  function showFrame(frame) {
    const frames = page.frames;
    const shown = page.shown;
    if (!frames || !shown) return;
    page.frame = frame;
    shown.levels = frames.levels[frame];
    shown.fitted = frames.fitted[frame];
    draw($('source'), shown.width, shown.height, shown.fitted, shown.zoom);
    const rgba = levelsRgba(shown.levels, shown.greys);
    draw($('preview-large'), shown.width, shown.height, rgba, shown.zoom);
    draw($('preview'), shown.width, shown.height, rgba, 1);
    for (const [i, button] of [...$('frames').children].entries()) button.setAttribute('aria-pressed', String(i === frame));
    $('frame-count').textContent = `frame ${frame + 1} of ${frames.levels.length}`;
    document.body.dataset.frame = String(frame);
    if (!document.body.classList.contains('stale')) offerFrame();
  }

  function stopPlaying() {
    clearInterval(page.playing);
    page.playing = 0;
    $('play').textContent = 'Play';
    $('play').setAttribute('aria-pressed', 'false');
  }

  function play() {
    if (page.playing) {
      stopPlaying();
      return;
    }
    $('play').textContent = 'Pause';
    $('play').setAttribute('aria-pressed', 'true');
    page.playing = setInterval(() => {
      if (page.frames) showFrame((page.frame + 1) % page.frames.levels.length);
    }, playStep);
  }

  // The preview's hover readout: the pixel under the pointer, in either view.
  function readout(event) {
    const shown = page.shown;
    if (!shown) return;
    const x = Math.floor(event.offsetX / shown.zoom);
    const y = Math.floor(event.offsetY / shown.zoom);
    if (x < 0 || y < 0 || x >= shown.width || y >= shown.height) return;
    const at = y * shown.width + x;
    const level = shown.levels[at];
    const [r, g, b] = shown.fitted.subarray(at * 4, at * 4 + 3);
    $('readout').textContent = `x ${x}, y ${y}: level ${level} (grey ${shown.greys[level]}), ` +
                               `source ${hex((r << 16) | (g << 8) | b)}`;
  }

  // Converting ------------------------------------------------------------------

  // A conversion at the next frame; chosen: the user changed a setting.
  function schedule(chosen = true) {
    if (chosen) storeSettings(readSettings());
    busy();
    if (page.pending) return;
    page.pending = true;
    requestAnimationFrame(convert);
  }

  function convert() {
    page.pending = false;
    const settings = readSettings();
    keepLink(settings);
    enableControls();
    const { problems, options } = check(settings);
    showProblems(problems);
    if (!page.picture || !page.ready) {
      if (!page.pendingFile && page.answered === page.sent) finish();
      return;
    }
    if (problems.length) {
      refresh();
      return;
    }
    page.sent += 1;
    page.sentAt = performance.now();
    page.worker.postMessage({ type: 'convert', id: page.sent, job: jobFor(settings, options) });
  }

  // Settings in error: the preview stays, marked out of date, with nothing
  // to download that does not match them.
  function refresh() {
    page.answered = page.sent;
    page.result = null;
    if (page.picture && !page.shown) $('placeholder').textContent = 'The preview waits for the settings named above.';
    markStale(true);
    finish();
    document.body.dataset.updates = String(Number(document.body.dataset.updates || 0) + 1);
  }

  function enableControls() {
    const custom = $('size-mode').value === 'custom';
    for (const id of ['width', 'height', 'fit']) $(id).disabled = !custom;
    const cover = custom && $('fit').value === 'cover';
    for (const id of ['crop-x', 'crop-y']) $(id).disabled = !cover;
    $('source').classList.toggle('draggable', cover);
    const classic = $('classic').checked;
    for (const id of classicIgnores) $(id).disabled = classic;
  }

  function showValues() {
    for (const id of shownValues) $(`${id}-value`).textContent = $(id).value;
  }

  function showGreys() {
    for (let level = 0; level < levelCount; ++level) $(`grey${level}-value`).textContent = $(`grey${level}`).value;
  }

  // A grey slider stops short of its neighbours, so the greys always rise.
  function boundGrey(level) {
    const slider = $(`grey${level}`);
    const below = level > 0 ? Number($(`grey${level - 1}`).value) + 1 : 0;
    const above = level < maxLevel ? Number($(`grey${level + 1}`).value) - 1 : 255;
    const value = Number(slider.value);
    const bounded = Math.min(above, Math.max(below, value));
    if (bounded !== value) {
      slider.value = String(bounded);
      $('greys-note').textContent = `Level ${level} stays between ${below} and ${above}: each level's grey is ` +
                                    'lighter than the one below it and darker than the one above.';
    }
    showGreys();
  }

  // Input -------------------------------------------------------------------------

  function load(file) {
    if (file) sendPicture(file);
  }

  function firstPicture(items) {
    for (const item of items || []) {
      if (item.kind === 'file' && item.type.startsWith('image/')) return item.getAsFile();
    }
    return null;
  }

  async function pasteButton() {
    let items;
    try {
      items = await navigator.clipboard.read();
    } catch {
      showMessage('Paste: the browser did not let the page read the clipboard; press Ctrl+V instead.');
      return;
    }
    for (const item of items) {
      const type = item.types.find((t) => t.startsWith('image/'));
      if (type) {
        const blob = await item.getType(type);
        load(new File([blob], `pasted.${type.slice('image/'.length)}`, { type }));
        return;
      }
    }
    showMessage('Paste: the clipboard holds no picture.');
  }

  async function copy(text, what) {
    if (!text) return;
    try {
      await navigator.clipboard.writeText(text);
      $('status').textContent = `Copied the ${what}.`;
    } catch {
      showMessage(`Copy: the browser did not let the page write to the clipboard; select the ${what} and copy it.`);
    }
  }

  // Dragging the source under cover moves the crop: the picture follows the
  // pointer, so dragging right shows more of its left.
  function wireCropDrag() {
    const source = $('source');
    let last = null;
    source.addEventListener('pointerdown', (event) => {
      if (!covered(readSettings())) return;
      last = { x: event.clientX, y: event.clientY };
      source.setPointerCapture(event.pointerId);
    });
    source.addEventListener('pointermove', (event) => {
      if (!last) return;
      const box = source.getBoundingClientRect();
      const moved = [['crop-x', event.clientX - last.x, box.width], ['crop-y', event.clientY - last.y, box.height]];
      let changed = false;
      for (const [id, delta, size] of moved) {
        const share = Math.round(Number($(id).value) - (delta / size) * 100);
        const bounded = String(Math.min(100, Math.max(0, share)));
        if (bounded !== $(id).value && Math.abs(delta) >= size / 100) {
          $(id).value = bounded;
          changed = true;
        }
      }
      if (!changed) return;
      last = { x: event.clientX, y: event.clientY };
      showValues();
      schedule();
    });
    const stop = () => { last = null; };
    source.addEventListener('pointerup', stop);
    source.addEventListener('pointercancel', stop);
  }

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
      load(event.dataTransfer.files[0]);
    });
    document.addEventListener('paste', (event) => {
      const file = firstPicture(event.clipboardData?.items);
      if (!file) return;
      event.preventDefault();
      load(file.name && file.name !== 'image.png' ? file : new File([file], 'pasted.png', { type: file.type }));
    });
    $('paste').addEventListener('click', pasteButton);
    $('copy-command').addEventListener('click', () => copy(page.command, 'command'));
    $('copy-code').addEventListener('click', () => copy(page.code, 'code'));
    $('play').addEventListener('click', play);

    for (let level = 0; level < levelCount; ++level) {
      $(`grey${level}`).addEventListener('input', () => boundGrey(level));
    }
    $('greys-reset').addEventListener('click', () => {
      defaultGreys.forEach((grey, level) => { $(`grey${level}`).value = String(grey); });
      showGreys();
      schedule();
    });
    $('reset').addEventListener('click', () => {
      writeSettings({});
      schedule();
    });
    // The mapping shown, back as fixed colours: to be edited from there.
    $('use-mapping').addEventListener('click', () => {
      if (!page.mapping) return;
      $('map').value = page.mapping;
      schedule();
    });
    const form = $('controls');
    form.addEventListener('input', showValues);
    form.addEventListener('input', () => schedule());
    form.addEventListener('change', () => schedule());
    form.addEventListener('submit', (event) => event.preventDefault());
    $('zoom').addEventListener('change', () => schedule());
    wireCropDrag();
    $('source').addEventListener('mousemove', readout);
    $('preview-large').addEventListener('mousemove', readout);
    let width = window.innerWidth;
    let height = window.innerHeight;
    window.addEventListener('resize', () => {
      if (window.innerWidth === width && window.innerHeight === height) return;
      width = window.innerWidth;
      height = window.innerHeight;
      if (page.picture && $('zoom').value === 'fit') schedule(false);
    });
  }

  writeSettings(restoredSettings());
  wire();
  startWorker();
})();
