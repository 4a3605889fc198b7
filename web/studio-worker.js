// SPDX-License-Identifier: MIT
// qvkstudio's worker: decodes the picture and runs the core (qvkcore.js), so
// that the page never waits on either. PNG, JPEG, GIF and BMP are decoded by
// qvkprep's own decoders in the core, so that the downloads are qvkprep's
// bytes; anything else (WebP, AVIF) the browser decodes, whose pixels can
// differ from what qvkprep would read. The page sends
//   { type: 'picture', id, file, job }   a new picture, then converted by job
//   { type: 'convert', id, job }         new settings for the last picture
// and gets back { type: 'ready' }, { type: 'source', id, width, height, byBrowser, classicOnly },
// { type: 'result', id, ... } or { type: 'failed', id, reason, ... }. Only the
// newest message is worked on: an older one still waiting, or a picture
// overtaken by another between two steps, is dropped without an answer.
'use strict';

importScripts('qvkcore.js');

const maxZoom = 8;
const fitGap = 16;  // the page's gap between the source and the preview, in CSS pixels

let studio = null;
let picture = false;      // a picture is in the studio
let nextPicture = null;   // the newest picture message not yet taken
let nextJob = null;       // the newest conversion not yet done
let running = false;

// A macrotask, so that messages that came meanwhile are seen.
const breathe = () => new Promise((resolve) => setTimeout(resolve, 0));
const overtaken = () => nextPicture !== null || nextJob !== null;

// What a file's first bytes say it is, for the message when it cannot be decoded.
function formatOf(head) {
  const starts = (...bytes) => bytes.every((b, i) => head[i] === b);
  if (starts(0x89, 0x50, 0x4e, 0x47)) return 'PNG';
  if (starts(0xff, 0xd8, 0xff)) return 'JPEG';
  if (starts(0x47, 0x49, 0x46, 0x38)) return 'GIF';
  if (starts(0x42, 0x4d)) return 'BMP';
  if (starts(0x52, 0x49, 0x46, 0x46) && String.fromCharCode(...head.subarray(8, 12)) === 'WEBP') return 'WebP';
  return '';
}

async function decode(file) {
  let bitmap;
  try {
    bitmap = await createImageBitmap(file, { colorSpaceConversion: 'none', premultiplyAlpha: 'none' });
  } catch {
    const head = new Uint8Array(await file.slice(0, 12).arrayBuffer());
    return { failed: 'undecodable', format: formatOf(head) };
  }
  try {
    const canvas = new OffscreenCanvas(bitmap.width, bitmap.height);
    const context = canvas.getContext('2d', { willReadFrequently: true });
    context.drawImage(bitmap, 0, 0);
    return { width: bitmap.width, height: bitmap.height,
             rgba: context.getImageData(0, 0, bitmap.width, bitmap.height).data };
  } finally {
    bitmap.close();
  }
}

// The largest whole zoom at which the source and the preview fit side by
// side in the page's stage (at least 1).
function fitZoom(width, height, stage) {
  const across = Math.floor((stage.width - fitGap) / (2 * width));
  const down = Math.floor(stage.height / height);
  return Math.max(1, Math.min(maxZoom, across, down));
}

// The kinds of output, in the order the page offers them and its zip holds them.
const outputKinds = ['qvk', 'qvr', 'bmp', 'h', 'png'];

function convert(id, job) {
  const result = studio.update(job.options);
  const answer = { type: 'result', id, ...result, name: job.name };
  if (result.width > 0 && result.height > 0) {
    answer.levels = studio.levels(0);
    answer.fitted = studio.fitted(0);
    answer.zoom = job.zoom === 'fit' ? fitZoom(result.width, result.height, job.stage) : job.zoom;
  }
  if (result.frames > 1) {
    answer.frameLevels = [];
    answer.frameFitted = [];
    for (let i = 0; i < result.frames; ++i) {
      answer.frameLevels.push(studio.levels(i));
      answer.frameFitted.push(studio.fitted(i));
    }
  }
  if (result.ok) {
    // As qvkprep writes them for the names the page gives: with frames a
    // .QVK, .QVR and .BMP for each (NAME-000.QVK, ...), one header of them
    // all, and the preview as a sheet of the frames.
    answer.identifier = createQvkCore.core.identifier(job.names.h);
    answer.files = Object.fromEntries(outputKinds.map((kind) => [kind, studio.outputs(kind, job.names[kind], answer.zoom)]));
  }
  return answer;
}

async function run() {
  running = true;
  try {
    while (overtaken()) {
      if (nextPicture) {
        const { id, file } = nextPicture;
        nextPicture = null;
        const job = nextJob?.id === id ? nextJob.job : null;
        const bytes = new Uint8Array(await file.arrayBuffer());
        if (nextPicture) continue;
        let decoded;
        try {
          // Decoded for the job's size, so that a JPEG is scaled as qvkprep scales it;
          // at the defaults' scale when its options are refused (the job then says why).
          decoded = studio.setFile(bytes, job && !createQvkCore.core.optionError(job.options) ? job.options : null);
        } catch {
          picture = false;
          postMessage({ type: 'failed', id, reason: 'memory', name: file.name });
          continue;
        }
        const byBrowser = decoded.format === 'unknown';
        if (byBrowser) {
          decoded = await decode(file);
          if (nextPicture) continue;
        } else if (!decoded.ok) {
          decoded = { failed: 'undecodable', format: decoded.format, detail: decoded.reason };
        } else {
          // A bitmap that only the classic option reads (cut short): the decoders' reason goes with it.
          decoded = { width: decoded.storedWidth, height: decoded.storedHeight, classicOnly: decoded.reason };
        }
        if (decoded.failed) {
          if (nextJob?.id === id) nextJob = null;
          postMessage({ type: 'failed', id, reason: decoded.failed, format: decoded.format, detail: decoded.detail,
                        name: file.name });
          continue;
        }
        if (byBrowser) {
          try {
            studio.setSource(decoded.width, decoded.height, decoded.rgba);
          } catch {
            picture = false;
            postMessage({ type: 'failed', id, reason: 'memory', name: file.name, width: decoded.width, height: decoded.height });
            continue;
          }
        }
        picture = true;
        postMessage({ type: 'source', id, name: file.name, width: decoded.width, height: decoded.height, byBrowser,
                      classicOnly: decoded.classicOnly || '' });
        await breathe();
      }
      if (!nextJob || nextPicture) continue;
      const { id, job } = nextJob;
      nextJob = null;
      if (!picture) continue;
      let answer;
      try {
        answer = convert(id, job);
      } catch (error) {
        // Settings the core refuses come back in qvkprep's words; anything else is memory.
        answer = error?.name === 'OptionError' ? { type: 'failed', id, reason: 'options', message: error.message }
          : { type: 'failed', id, reason: 'memory', message: String(error?.message || error) };
      }
      // Newer settings for the same picture: this answer still goes, as a
      // preview on the way (the page offers no downloads from it).
      if (!nextPicture) postMessage(answer);
      await breathe();
    }
  } finally {
    running = false;
  }
}

onmessage = (event) => {
  const message = event.data;
  if (message.type === 'picture') {
    nextPicture = message;
    // No job: the page's settings are in error, the picture is only taken.
    nextJob = message.job ? { id: message.id, job: message.job } : null;
  } else if (message.type === 'convert') {
    nextJob = message;
  }
  if (studio && !running) run();
};

createQvkCore().then((core) => {
  createQvkCore.core = core;
  studio = new core.Studio();
  postMessage({ type: 'ready' });
  if (overtaken()) run();
}, (error) => postMessage({ type: 'unavailable', message: String(error) }));
