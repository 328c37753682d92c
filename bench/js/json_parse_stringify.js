// Peer of js_json_parse_stringify: JSON.parse then JSON.stringify of the
// text in the file named by the first argument. The second argument is
// "plain", or "arrays-as-objects" to write every array as {} (the way the
// engine's runtime writes a parsed array, as the object of its enumerable
// names). A third argument names a file that gets the written text, for
// the benchmark to compare with its own. Prints milliseconds per round,
// the mean of ten rounds after two of warm-up.
'use strict';
const fs = require('fs');
const text = fs.readFileSync(process.argv[2], 'utf8');
const replacer = process.argv[3] === 'arrays-as-objects' ? (key, value) => (Array.isArray(value) ? {} : value) : undefined;
let total = 0;
let written = '';
for (let round = 0; round < 12; round++) {
    const start = process.hrtime.bigint();
    written = JSON.stringify(JSON.parse(text), replacer);
    if (round >= 2) total += Number(process.hrtime.bigint() - start) / 1e6;
}
if (written.length === 0) console.log('nothing written');
if (process.argv[4]) fs.writeFileSync(process.argv[4], written, 'utf8');
console.log((total / 10).toFixed(4));
