// Peer of js_json_parse_stringify: JSON.parse then JSON.stringify of the
// text in the file named by the first argument. Prints milliseconds per
// round, the mean of ten rounds after two of warm-up.
'use strict';
const text = require('fs').readFileSync(process.argv[2], 'utf8');
let total = 0;
let written = 0;
for (let round = 0; round < 12; round++) {
    const start = process.hrtime.bigint();
    written += JSON.stringify(JSON.parse(text)).length;
    if (round >= 2) total += Number(process.hrtime.bigint() - start) / 1e6;
}
if (written === 0) console.log('nothing written');
console.log((total / 10).toFixed(4));
