// SPDX-License-Identifier: MIT
// Starts Chromium as the tests do, and closes it. web/test.sh runs this
// first, so that a browser that cannot start ends the run with one line that
// says why, where every test would fail with the same message.
import { launch } from './browser.mjs';

try {
  await (await launch()).close();
} catch (error) {
  console.error(`qvkstudio's browser tests: ${error.message}`);
  process.exit(1);
}
