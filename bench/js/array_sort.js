// Peer of js_array_sort: the default-order sort of 100,000 random ASCII
// texts (the same generator as JSTextBench.cpp). Prints milliseconds per
// sort, best of 5, each on a fresh copy.
'use strict';
let seed = 12345;
const next = () => {
    seed = (Math.imul(seed, 1103515245) + 12345) >>> 0;
    return seed >>> 8;
};
const texts = [];
for (let i = 0; i < 100000; i++) {
    let t = '';
    const length = 6 + (next() % 11);
    for (let k = 0; k < length; k++) t += String.fromCharCode(97 + (next() % 26));
    texts.push(t);
}
let best = Infinity;
let copy = [];
for (let round = 0; round < 5; round++) {
    copy = texts.slice();
    const start = process.hrtime.bigint();
    copy.sort();
    best = Math.min(best, Number(process.hrtime.bigint() - start) / 1e6);
}
if (copy[0] > copy[1]) console.log('wrong');
console.log(best.toFixed(3));
