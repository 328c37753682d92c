// Peer of js_array_elements: an array literal of 8, a million
// one-argument pushes, then every element read back. Prints nanoseconds
// per element.
'use strict';
const pushes = 1000000;
const start = process.hrtime.bigint();
const a = [0, 1, 2, 3, 4, 5, 6, 7];
for (let i = 0; i < pushes; i++) a.push(i);
let sum = 0;
for (let i = 0; i < a.length; i++) sum += a[i];
const spent = Number(process.hrtime.bigint() - start);
if (sum < 0) console.log(sum);
console.log((spent / a.length).toFixed(3));
