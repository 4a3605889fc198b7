// SPDX-License-Identifier: MIT
// Debian's Chromium, headless, driven by puppeteer-core (which never downloads
// a browser). CHROMIUM names another binary.
import { spawnSync } from 'node:child_process';
import { mkdtemp, rm } from 'node:fs/promises';
import { accessSync, constants } from 'node:fs';
import { tmpdir } from 'node:os';
import { delimiter, join } from 'node:path';
import puppeteer from 'puppeteer-core';

function findChromium() {
  if (process.env.CHROMIUM) return process.env.CHROMIUM;
  for (const folder of (process.env.PATH || '').split(delimiter)) {
    for (const name of ['chromium', 'chromium-browser']) {
      const candidate = join(folder, name);
      try {
        accessSync(candidate, constants.X_OK);
        return candidate;
      } catch { /* not here */ }
    }
  }
  throw new Error('Chromium not found: install Debian\'s chromium or set CHROMIUM');
}

// A Chromium that cannot start has a first start slower than a loaded
// machine's, not longer than this.
const probeTimeoutMs = 60_000;

// Chromium's own reason for not starting, in one line: puppeteer reports
// only that its connection closed. Chromium is asked, with the same
// arguments, for the DOM of a blank page; of what it prints, the first fatal
// message, else the first error that is not about the D-Bus it does without
// (a container has none), else its first other line that is not a complaint
// of the shell that runs Debian's wrapper script (NAME: LINE: ...).
function whyNotStarted(executable, args, env) {
  const probe = spawnSync(executable, [...args, '--dump-dom', 'about:blank'],
    { encoding: 'utf8', timeout: probeTimeoutMs, env });
  const lines = (probe.stderr || '').split('\n').map((line) => line.trim()).filter((line) => line !== '');
  const message = (line) => line.replace(/^\[[^\]]*:(ERROR|FATAL):[^\]]*\]\s*/, '');
  const reason = lines.find((line) => /:FATAL:/.test(line)) ??
    lines.find((line) => /:ERROR:/.test(line) && !/:ERROR:(dbus\/|[a-z_]*dbus)/.test(line)) ??
    lines.find((line) => !/:ERROR:/.test(line) && !/^\S+: \d+: /.test(line)) ?? lines[0];
  if (reason) return message(reason);
  // Not started at all (puppeteer says why), or started and silent.
  if (probe.error || probe.status === 0) return undefined;
  return `exit status ${probe.status ?? probe.signal}`;
}

export async function launch() {
  const executable = findChromium();
  const profile = await mkdtemp(join(tmpdir(), 'qvkstudio-chromium-'));
  const args = ['--headless', '--disable-gpu', '--no-first-run', '--disable-background-networking',
    '--disable-component-update', '--disable-sync', `--user-data-dir=${profile}`];
  // Chromium refuses its sandbox to root, as CI runs.
  if (process.getuid?.() === 0) args.push('--no-sandbox');
  // Its crash reports' folder and the settings cache of GLib go into the
  // home folder whatever the profile is: the profile is its home.
  const env = { ...process.env, HOME: profile, XDG_CONFIG_HOME: join(profile, '.config'),
    XDG_CACHE_HOME: join(profile, '.cache') };
  let browser;
  try {
    browser = await puppeteer.launch({ executablePath: executable, headless: true, args, pipe: true, env });
  } catch (error) {
    const reason = whyNotStarted(executable, args, env) ?? error.message;
    await rm(profile, { recursive: true, force: true });
    throw new Error(`Chromium (${executable}) cannot start: ${reason}`, { cause: error });
  }
  return {
    browser,
    close: async () => {
      await browser.close();
      await rm(profile, { recursive: true, force: true });
    },
  };
}
