// Where the system's programs are, for the page's tests and its benchmark:
// the browsers and their drivers, on the PATH.
'use strict';

const fs = require('node:fs');
const path = require('node:path');

// The first of the programs `names` on the PATH; the error says what to
// install for it.
function findProgram(names, install) {
  for (const dir of (process.env.PATH || '').split(path.delimiter)) {
    for (const name of names) {
      const candidate = path.join(dir, name);
      try {
        fs.accessSync(candidate, fs.constants.X_OK);
        return candidate;
      } catch {}
    }
  }
  throw new Error(`no ${names[0]} on the PATH (${install})`);
}

// $ZYK_CHROMIUM, else chromium on the PATH.
function findChromium() {
  return process.env.ZYK_CHROMIUM || findProgram(['chromium', 'chromium-browser'], 'apt-get install chromium');
}

module.exports = { findProgram, findChromium };
