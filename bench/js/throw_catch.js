// Peer of js_throw_catch: a native's TypeError thrown in a function and
// caught by its caller. Prints microseconds per throw.
'use strict';
const rounds = 200000;
function inner() {
    Object.defineProperty(1, 'x', {});
}
let caught = 0;
const start = process.hrtime.bigint();
for (let i = 0; i < rounds; i++) {
    try {
        inner();
    } catch (e) {
        if (e instanceof TypeError) caught++;
    }
}
const spent = Number(process.hrtime.bigint() - start);
if (caught !== rounds) console.log('missed');
console.log((spent / rounds / 1000).toFixed(4));
