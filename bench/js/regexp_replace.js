// Peer of js_regexp_replace: a global replace of /(\w+)@(\w+)/ by
// "$2 at $1" over 1 MiB of ASCII holding 20,000 matches (the same text
// JSTextBench.cpp builds). Prints milliseconds per replace, best of 5.
'use strict';
const chunk = (i) => {
    const filler = ' lorem ipsum, dolor sit amet. ';
    let piece = 'user' + String(i).padStart(5, '0') + '@host' + String(i % 97) + filler;
    return piece;
};
let text = '';
for (let i = 0; i < 20000; i++) text += chunk(i);
while (text.length < 1 << 20) text += '.';
const pattern = /(\w+)@(\w+)/g;
let best = Infinity;
let out = '';
for (let round = 0; round < 5; round++) {
    const start = process.hrtime.bigint();
    out = text.replace(pattern, '$2 at $1');
    best = Math.min(best, Number(process.hrtime.bigint() - start) / 1e6);
}
if (!out.startsWith('host0 at user00000')) console.log('wrong');
console.log(best.toFixed(3));
