// SPDX-License-Identifier: MIT
// The bytes the page must offer, from a native program built from the same
// core. QVKPREP names qvkprep (e.g. build/qvkprep): then the reference is
// qvkprep's own output for the PNG; otherwise QVKSTUDIO_EXPECT names the
// native helper (web/tests/support/expect_outputs.cpp), which gets the RGBA.
import { execFileSync, spawnSync } from 'node:child_process';
import { readdirSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';

// The page's settings as qvkprep's options.
export function optionsAsArguments(settings) {
  const args = [];
  if (settings.width) args.push('--size', `${settings.width}x${settings.height}`, '--fit', settings.fit || 'contain');
  if (settings.rotate) args.push('--rotate', String(settings.rotate));
  if (settings.kernel) args.push('--kernel', settings.kernel);
  if (settings.dither) args.push('--dither', settings.dither);
  if (settings.greys) args.push('--greys', settings.greys.join(','));
  if (settings.background !== undefined) args.push('--background', String(settings.background));
  if (settings.map) args.push('--map', settings.map.replace(/\s+/g, ''));
  if (settings.strict) args.push('--strict');
  if (settings.classic) args.push('--classic');
  if (settings.tile) args.push('--tile', settings.tile);
  args.push('--scale', String(settings.zoom || 3));
  return args;
}

export function referenceTool() {
  if (process.env.QVKPREP) return { kind: 'qvkprep', path: process.env.QVKPREP };
  if (process.env.QVKSTUDIO_EXPECT) return { kind: 'helper', path: process.env.QVKSTUDIO_EXPECT };
  throw new Error('set QVKPREP (build/qvkprep) or QVKSTUDIO_EXPECT (the native helper) for the reference bytes');
}

// Writes the reference outputs into dir and returns them by kind.
export function expectedOutputs({ dir, base, pngPath, picture, settings }) {
  const names = { qvk: `${base}.QVK`, bmp: `${base}.BMP`, h: `${base}.h`, png: `${base}-preview.png` };
  // Bare names, written in dir: the header's name is then the file's name
  // however the program derives it from the output path.
  const outputs = Object.values(names).flatMap((name) => ['-o', name]);
  const tool = referenceTool();
  if (tool.kind === 'qvkprep') {
    execFileSync(tool.path, ['-q', ...optionsAsArguments(settings), pngPath, ...outputs], { cwd: dir });
  } else {
    const raw = join(dir, `${base}.rgba`);
    writeFileSync(raw, picture.rgba);
    execFileSync(tool.path, ['--rgba', String(picture.width), String(picture.height), raw,
      ...optionsAsArguments(settings), ...outputs], { cwd: dir });
  }
  return Object.fromEntries(Object.entries(names).map(([kind, name]) => [kind, readFileSync(join(dir, name))]));
}

// Whether the reference reads picture files (qvkprep does; the native helper
// where it was built with the decoders).
export function readsFiles() {
  const tool = referenceTool();
  if (tool.kind === 'qvkprep') return true;
  const probe = spawnSync(tool.path, ['--file', ''], { encoding: 'utf8' });
  return !probe.stderr.includes('built without the decoders');
}

// Every file the reference writes for the picture file at path (in dir)
// with settings, for the outputs named as the page names them (numbered
// for frames): { name: bytes }.
export function expectedFiles({ dir, path, settings, names }) {
  const outputs = names.flatMap((name) => ['-o', name]);
  const tool = referenceTool();
  const input = tool.kind === 'qvkprep' ? [path] : ['--file', path];
  execFileSync(tool.path, [...(tool.kind === 'qvkprep' ? ['-q'] : []), ...optionsAsArguments(settings), ...input, ...outputs],
    { cwd: dir });
  const files = {};
  for (const name of readdirSync(dir)) {
    if (join(dir, name) !== path) files[name] = readFileSync(join(dir, name));
  }
  return files;
}
