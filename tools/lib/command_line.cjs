// Required by the project's node scripts for what every command line of
// theirs does alike: --help, --version, usage errors and whole writes.
'use strict';

const fs = require('node:fs');
const path = require('node:path');

// All of `text` to a descriptor; throws when it cannot be written.
function writeAll(fd, text) {
  const bytes = Buffer.from(text);
  for (let done = 0; done < bytes.length;) {
    try {
      done += fs.writeSync(fd, bytes, done);
    } catch (error) {
      if (error.code !== 'EAGAIN') throw error;  // a non-blocking pipe that is full: again
    }
  }
}

// For --help and --version: prints `text` and ends, with code 1 when the
// write fails (a full disk, a closed pipe).
function answer(name, text) {
  try {
    writeAll(1, text);
  } catch (error) {
    process.stderr.write(`${name}: standard output: ${error.message}\n`);
    process.exit(1);
  }
  process.exit(0);
}

// The script's usage error: usageError(name)(message) says what is wrong,
// on one line, and where the usage is, and ends with code 2.
function usageError(name) {
  return (message) => {
    process.stderr.write(`${name}: ${message}\nTry '${name} --help'.\n`);
    process.exit(2);
  };
}

// What a script says of an argument it does not take: an option when it
// starts with a dash, else an argument.
function unknown(arg) {
  return /^-./.test(arg) ? `unknown option '${arg}'` : `unknown argument '${arg}'`;
}

// For --version: answers "NAME 1.0.0" from the one version number, in
// project() in CMakeLists.txt at `root`, or says why not and ends with 1.
function version(name, root) {
  let project = null;
  try {
    project = fs.readFileSync(path.join(root, 'CMakeLists.txt'), 'utf8').match(/^project\(zyk VERSION ([0-9.]+)/m);
  } catch (error) {
    process.stderr.write(`${name}: ${error.message}\n`);
    process.exit(1);
  }
  if (!project) {
    process.stderr.write(`${name}: no version in CMakeLists.txt\n`);
    process.exit(1);
  }
  answer(name, `${name} ${project[1]}\n`);
}

// Numbers are read as the C++ programs read them (platform/command_line/strict_numbers.h):
// decimal digits only, no sign, space, base or exponent, within the range;
// null for anything else.
function wholeNumber(text, low, high) {
  if (typeof text !== 'string' || !/^[0-9]+$/.test(text)) return null;
  const value = Number(text);
  return value >= low && value <= high ? value : null;
}

// Seconds: digits with at most one point between digits, up to `most`.
function seconds(text, most) {
  if (typeof text !== 'string' || !/^[0-9]+(\.[0-9]+)?$/.test(text) || text.length > 16) return null;
  const value = Number(text);
  return value <= most ? value : null;
}

// once(option) the first time an option comes; the second is a usage error
// rather than a value silently replaced.
function optionsSeen(usageError) {
  const seen = new Set();
  return (option) => {
    if (seen.has(option)) usageError(`${option} given twice`);
    seen.add(option);
  };
}

module.exports = { writeAll, answer, usageError, unknown, version, wholeNumber, seconds, optionsSeen };
