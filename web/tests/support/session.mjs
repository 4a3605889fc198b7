// SPDX-License-Identifier: MIT
// One Chromium, one static server and one temporary folder for a test file;
// session() registers their start and end with node:test.
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { after, before } from 'node:test';
import { fileURLToPath } from 'node:url';

import { launch } from './browser.mjs';
import { serve } from './server.mjs';

const root = resolve(dirname(fileURLToPath(import.meta.url)), '../../..');

export function session() {
  const state = {};
  before(async () => {
    state.work = mkdtempSync(join(tmpdir(), 'qvkstudio-test-'));
    state.server = await serve(resolve(process.env.QVK_WEB_DIR || join(root, 'build-web')));
    state.chromium = await launch();
    state.browser = state.chromium.browser;
    state.origin = state.server.origin;
  });
  after(async () => {
    await state.chromium?.close();
    await state.server?.close();
    if (state.work) rmSync(state.work, { recursive: true, force: true });
  });
  return state;
}
