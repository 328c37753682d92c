// Peer of js_object_literal_keys: an object literal of eight properties,
// then Object.keys of it. Prints nanoseconds per object.
'use strict';
const objects = 200000;
let count = 0;
const start = process.hrtime.bigint();
for (let i = 0; i < objects; i++) {
    const o = { a: i, b: i, c: i, d: i, e: i, f: i, g: i, h: i };
    count += Object.keys(o).length;
}
const spent = Number(process.hrtime.bigint() - start);
if (count < 0) console.log(count);
console.log((spent / objects).toFixed(3));
