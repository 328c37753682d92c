// Peer of js_property_get_put: a read of an own property, a read of a
// property two prototypes up and a write of the own property, per round.
// Prints nanoseconds per operation.
'use strict';
const rounds = 2000000;
const far = { far: 1 };
const middle = Object.create(far);
const o = Object.create(middle);
o.near = 1;
let sum = 0;
const start = process.hrtime.bigint();
for (let i = 0; i < rounds; i++) {
    sum += o.near;
    sum += o.far;
    o.near = i;
}
const spent = Number(process.hrtime.bigint() - start);
if (sum < 0) console.log(sum);
console.log((spent / (3 * rounds)).toFixed(3));
